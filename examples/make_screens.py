#!/usr/bin/env python3
"""Writes the example board: seven greeting screens, a logon screen and YULCFG.DAT.

The pictures are drawn as pixels and packed two pixels to a cell with the
half-block characters of code page 437, the way most BBS ANSI art is made.
Run from anywhere; the files land in examples/board/ beside this script.
The output is the same on every run (the snow uses fixed seeds).

    python3 examples/make_screens.py
"""

import math
import pathlib
import random

WIDTH = 77  # inside the frame; the frame makes 79 columns, one short of 80
HEIGHT = 34  # pixels, so 17 text rows
ESC = "\x1b"

# PC text colour numbers (0-15) to the ANSI colour digit; 8-15 add bold.
ANSI_DIGIT = [0, 4, 2, 6, 1, 5, 3, 7]

(BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, GREY, DARKGREY, LIGHTBLUE, LIGHTGREEN,
 LIGHTCYAN, LIGHTRED, LIGHTMAGENTA, YELLOW, WHITE) = range(16)


def sgr(fg, bg):
    parts = ["0"]
    if fg >= 8:
        parts.append("1")
    parts.append("3%d" % ANSI_DIGIT[fg % 8])
    parts.append("4%d" % ANSI_DIGIT[bg])
    return ESC + "[" + ";".join(parts) + "m"


class Canvas:
    """A grid of pixels, each a PC colour number; 0 is the black sky."""

    def __init__(self):
        self.px = [[BLACK] * WIDTH for _ in range(HEIGHT)]

    def plot(self, x, y, c):
        if 0 <= x < WIDTH and 0 <= y < HEIGHT:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.plot(x, y, c)

    def ellipse(self, cx, cy, rx, ry, c, inner=0.0):
        """Fills an ellipse; with inner > 0 only the ring outside inner*radius."""
        for y in range(math.floor(cy - ry), math.ceil(cy + ry) + 1):
            for x in range(math.floor(cx - rx), math.ceil(cx + rx) + 1):
                d = ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2
                if inner * inner <= d <= 1.0:
                    self.plot(x, y, c)

    def polygon(self, points, c):
        """Fills a polygon by testing each pixel centre (even-odd rule)."""
        xs = [p[0] for p in points]
        ys = [p[1] for p in points]
        for y in range(math.floor(min(ys)), math.ceil(max(ys)) + 1):
            for x in range(math.floor(min(xs)), math.ceil(max(xs)) + 1):
                if inside(points, x + 0.5, y + 0.5):
                    self.plot(x, y, c)

    def line(self, x0, y0, x1, y1, c):
        steps = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(steps + 1):
            self.plot(round(x0 + (x1 - x0) * i / steps), round(y0 + (y1 - y0) * i / steps), c)


def inside(points, px, py):
    result = False
    j = len(points) - 1
    for i, (xi, yi) in enumerate(points):
        xj, yj = points[j]
        if (yi > py) != (yj > py) and px < (xj - xi) * (py - yi) / (yj - yi) + xi:
            result = not result
        j = i
    return result


def cell_of(top, bottom):
    """One text cell (glyph, fg, bg) for two stacked pixels.

    Backgrounds are limited to the eight dark colours, so when both pixels are
    bright the lower one is shown in its dark shade.
    """
    if top == bottom:
        return (" ", GREY, BLACK) if top == BLACK else ("\u2588", top, BLACK)
    if bottom == BLACK:
        return ("\u2580", top, BLACK)
    if top == BLACK:
        return ("\u2584", bottom, BLACK)
    if bottom < 8:
        return ("\u2580", top, bottom)
    if top < 8:
        return ("\u2584", bottom, top)
    return ("\u2580", top, bottom - 8)


def cells_of(canvas):
    return [[cell_of(canvas.px[2 * r][x], canvas.px[2 * r + 1][x]) for x in range(WIDTH)]
            for r in range(HEIGHT // 2)]


def sprinkle_snow(cells, seed, glyphs=("\u00b7", "*", "\u2219", "\u00b7"), density=0.035):
    """Puts snowflakes into empty cells that do not touch the picture."""
    rnd = random.Random(seed)
    rows, cols = len(cells), len(cells[0])

    def clear(r, c):
        for dr in (-1, 0, 1):
            for dc in (-1, 0, 1):
                rr, cc = r + dr, c + dc
                if 0 <= rr < rows and 0 <= cc < cols and cells[rr][cc][0] != " ":
                    return False
        return True

    spots = [(r, c) for r in range(rows) for c in range(cols) if clear(r, c)]
    for r, c in spots:
        if rnd.random() < density:
            glyph = rnd.choice(glyphs)
            cells[r][c] = (glyph, WHITE if glyph == "*" else rnd.choice((GREY, WHITE, LIGHTCYAN)),
                           BLACK)


def put_text(cells, row, col, text, fg, bg=BLACK):
    for i, ch in enumerate(text):
        cells[row][col + i] = (ch, fg, bg)


# --- The seven pictures -------------------------------------------------------


def tree():
    cv = Canvas()
    cx = 38
    for apex, base, half in ((3, 13, 8), (8, 20, 13), (14, 27, 18)):
        cv.polygon([(cx + 0.5, apex), (cx - half, base), (cx + half + 1, base)], GREEN)
        # light falls from the left: a brighter strip along each tier's left edge
        for y in range(apex + 2, base):
            edge = cx + 0.5 - (y - apex) * (half + 0.5) / (base - apex)
            cv.plot(math.ceil(edge), y, LIGHTGREEN)
    rnd = random.Random(1)
    colours = [LIGHTRED, YELLOW, LIGHTCYAN, LIGHTMAGENTA, WHITE]
    placed = 0
    while placed < 30:
        y = rnd.randint(6, 25)
        x = rnd.randint(cx - 16, cx + 16)
        if all(cv.px[y + dy][x + dx] == GREEN for dy in (-1, 0, 1) for dx in (-1, 0, 1)):
            cv.plot(x, y, colours[placed % len(colours)])
            placed += 1
    cv.rect(cx - 2, 27, cx + 2, 29, BROWN)
    cv.polygon([(cx - 6, 30), (cx + 7, 30), (cx + 5, 34), (cx - 4, 34)], RED)
    cv.rect(cx - 6, 30, cx + 6, 30, LIGHTRED)
    for x, y in ((cx, 0), (cx - 1, 1), (cx, 1), (cx + 1, 1), (cx, 2), (cx - 2, 1), (cx + 2, 1)):
        cv.plot(x, y, YELLOW)
    # two small parcels under the tree
    cv.rect(cx - 15, 28, cx - 9, 33, BLUE)
    cv.rect(cx - 12, 28, cx - 12, 33, LIGHTCYAN)
    cv.rect(cx + 10, 30, cx + 16, 33, MAGENTA)
    cv.rect(cx + 10, 31, cx + 16, 31, YELLOW)
    return cv


def snowman():
    cv = Canvas()
    cx = 38
    cv.ellipse(cx, 26, 9, 7.5, WHITE)
    cv.ellipse(cx, 16, 6.5, 5.5, WHITE)
    cv.ellipse(cx, 8, 4.5, 4, WHITE)
    for x, y in ((cx - 2, 7), (cx + 2, 7), (cx - 2, 10), (cx - 1, 11), (cx, 11), (cx + 1, 11),
                 (cx + 2, 10)):
        cv.plot(x, y, BLACK)
    cv.rect(cx, 9, cx + 3, 9, BROWN)
    for y in (14, 17, 20, 24, 27):
        cv.plot(cx, y, BLACK)
    cv.rect(cx - 6, 12, cx + 6, 12, RED)
    cv.rect(cx + 3, 13, cx + 5, 16, RED)
    cv.rect(cx + 3, 16, cx + 5, 16, LIGHTRED)
    cv.rect(cx - 4, 0, cx + 4, 1, DARKGREY)
    cv.rect(cx - 4, 2, cx + 4, 2, RED)
    cv.rect(cx - 6, 3, cx + 6, 3, DARKGREY)
    cv.line(cx - 7, 16, cx - 16, 10, BROWN)
    cv.line(cx - 14, 11, cx - 15, 8, BROWN)
    cv.line(cx + 7, 16, cx + 16, 11, BROWN)
    cv.line(cx + 14, 12, cx + 17, 9, BROWN)
    for x in range(WIDTH):
        ground = 32 + round(math.sin(x / 6.0))
        for y in range(ground, HEIGHT):
            if cv.px[y][x] == BLACK:
                cv.plot(x, y, GREY)
    return cv


def bell(cv, cx, top):
    """A bell 18 pixels high: a round crown, a slim waist and a flared lip."""
    cv.ellipse(cx, top + 3, 4.5, 3, YELLOW)
    cv.rect(cx - 1, top - 1, cx + 1, top, BROWN)
    for y in range(top + 3, top + 16):
        t = (y - top - 3) / 12.0
        half = 4.5 + 1.0 * t + 6.5 * t**4
        cv.rect(round(cx - half), y, round(cx + half), y, YELLOW)
        cv.rect(round(cx + half * 0.55), y, round(cx + half), y, BROWN)
        cv.plot(round(cx - half * 0.6), y, WHITE)
    cv.rect(cx - 12, top + 16, cx + 12, top + 17, YELLOW)
    cv.rect(cx - 1, top + 18, cx + 1, top + 19, WHITE)


def bells():
    cv = Canvas()
    bell(cv, 25, 12)
    bell(cv, 52, 12)
    # a ribbon bow over the bells, with holly under the knot
    cv.ellipse(32, 6, 6, 3.5, RED, inner=0.45)
    cv.ellipse(45, 6, 6, 3.5, RED, inner=0.45)
    cv.ellipse(38.5, 6.5, 2, 2, LIGHTRED)
    cv.line(37, 8, 27, 11, RED)
    cv.line(40, 8, 50, 11, RED)
    cv.ellipse(33, 11, 3.5, 1.5, GREEN)
    cv.ellipse(44, 11, 3.5, 1.5, GREEN)
    for x, y in ((37, 10), (39, 10), (38, 11), (40, 11)):
        cv.plot(x, y, LIGHTRED)
    return cv


def candle():
    cv = Canvas()
    cx = 38
    cv.rect(cx - 5, 14, cx + 5, 29, RED)
    cv.rect(cx - 4, 15, cx - 3, 28, LIGHTRED)
    cv.rect(cx - 5, 13, cx + 5, 14, WHITE)
    for x, length in ((cx - 4, 3), (cx - 1, 6), (cx + 3, 2)):
        cv.rect(x, 15, x, 14 + length, WHITE)
    cv.rect(cx, 11, cx, 12, DARKGREY)
    cv.polygon([(cx + 0.5, 0), (cx - 3, 6), (cx - 2, 10), (cx + 3, 10), (cx + 4, 6)], YELLOW)
    cv.rect(cx, 6, cx + 1, 9, WHITE)
    # holly leaves and berries around the brass dish
    cv.ellipse(cx, 31, 13, 2, BROWN)
    cv.rect(cx - 11, 30, cx + 11, 30, YELLOW)
    for lx in (cx - 16, cx - 10, cx + 10, cx + 16):
        cv.ellipse(lx, 29.5, 4, 1.8, GREEN)
        cv.line(lx - 3, 29, lx + 3, 29, LIGHTGREEN)
    for x in (cx - 7, cx - 6, cx + 6, cx + 7):
        cv.plot(x, 28, LIGHTRED)
    return cv


def star():
    cv = Canvas()
    cx, cy = 38, 11
    points = []
    for i in range(10):
        r = 10.5 if i % 2 == 0 else 4.2
        a = -math.pi / 2 + i * math.pi / 5
        points.append((cx + 0.5 + r * math.cos(a) * 1.1, cy + r * math.sin(a)))
    cv.polygon(points, YELLOW)
    for i in range(8):
        a = i * math.pi / 4 + math.pi / 8
        cv.plot(round(cx + 15 * math.cos(a)), round(cy + 13 * math.sin(a)), YELLOW)
    # a sleeping village under the star
    for x in range(WIDTH):
        hill = 27 + round(2.5 * math.sin(x / 9.0) + 1.5 * math.sin(x / 4.0))
        for y in range(hill, HEIGHT):
            cv.plot(x, y, BLUE)
    for x0, w, h in ((12, 7, 5), (22, 9, 7), (44, 8, 6), (55, 7, 5), (64, 6, 4)):
        base = 30
        cv.rect(x0, base - h, x0 + w, base + 1, GREY)
        cv.polygon([(x0 - 1, base - h), (x0 + w / 2 + 0.5, base - h - 4), (x0 + w + 2, base - h)],
                   RED)
        cv.rect(x0 + 2, base - h + 2, x0 + 3, base - h + 3, YELLOW)
        cv.rect(x0 + w - 2, base - 2, x0 + w - 1, base + 1, BROWN)
    return cv


def wreath():
    cv = Canvas()
    cx, cy = 38, 15
    cv.ellipse(cx, cy, 15, 14, GREEN, inner=0.55)
    rnd = random.Random(6)
    for _ in range(160):
        a = rnd.random() * 2 * math.pi
        r = 0.6 + rnd.random() * 0.38
        x, y = round(cx + 15 * r * math.cos(a)), round(cy + 14 * r * math.sin(a))
        cv.plot(x, y, LIGHTGREEN if rnd.random() < 0.7 else CYAN)
    for i in range(9):
        a = i * 2 * math.pi / 9 + 0.3
        x, y = round(cx + 11.5 * math.cos(a)), round(cy + 10.5 * math.sin(a))
        if y < cy + 7:
            for bx, by in ((x, y), (x + 1, y), (x, y + 1)):
                cv.plot(bx, by, LIGHTRED)
    # the bow at the bottom
    cv.polygon([(cx, 27), (cx - 8, 23), (cx - 8, 31)], RED)
    cv.polygon([(cx + 1, 27), (cx + 9, 23), (cx + 9, 31)], RED)
    cv.polygon([(cx - 1, 28), (cx - 5, 34), (cx - 2, 34), (cx, 29)], RED)
    cv.polygon([(cx + 2, 28), (cx + 6, 34), (cx + 3, 34), (cx + 1, 29)], RED)
    cv.rect(cx - 1, 26, cx + 2, 28, LIGHTRED)
    return cv


def present(cv, x0, y0, x1, y1, box, ribbon):
    cv.rect(x0, y0, x1, y1, box)
    mid = (x0 + x1) // 2
    cv.rect(mid - 1, y0, mid + 1, y1, ribbon)
    cv.rect(x0, (y0 + y1) // 2, x1, (y0 + y1) // 2 + 1, ribbon)
    cv.ellipse(mid - 3, y0 - 2, 3, 2, ribbon, inner=0.4)
    cv.ellipse(mid + 4, y0 - 2, 3, 2, ribbon, inner=0.4)
    cv.rect(mid, y0 - 2, mid + 1, y0 - 1, ribbon)


def presents():
    cv = Canvas()
    present(cv, 9, 16, 29, 33, RED, YELLOW)
    present(cv, 31, 6, 45, 33, BLUE, WHITE)
    present(cv, 47, 20, 67, 33, GREEN, LIGHTRED)
    present(cv, 24, 26, 33, 33, MAGENTA, LIGHTCYAN)
    return cv


PICTURES = [
    (tree, GREEN, "O Christmas Tree - Merry Christmas to every caller!"),
    (snowman, LIGHTCYAN, "Let it snow! Warm greetings from the board."),
    (bells, YELLOW, "Jingle bells - the season is here!"),
    (candle, LIGHTRED, "A candle in the window for every caller."),
    (star, LIGHTBLUE, "Follow the star - Season's Greetings!"),
    (wreath, LIGHTGREEN, "Happy holidays from all of us on the board."),
    (presents, LIGHTMAGENTA, "Presents for all - Merry Christmas and a Happy New Year!"),
]


# --- Writing ------------------------------------------------------------------


def encode(rows):
    """Code page 437 bytes with colour escapes, CR LF line ends, SGR 0 at the end."""
    out = []
    state = None
    for row in rows:
        while row and row[-1][0] == " " and row[-1][2] == BLACK:
            row = row[:-1]
        assert len(row) <= 79, "a line passes column 79"
        line = ""
        for glyph, fg, bg in row:
            # a blank shows only its background, a full block only its foreground
            wanted = (fg, bg)
            if state is not None:
                if glyph == " " and state[1] == bg:
                    wanted = state
                elif glyph == "\u2588" and state[0] == fg:
                    wanted = state
            if wanted != state:
                line += sgr(*wanted)
                state = wanted
            line += glyph
        if state is not None and state[1] != BLACK:
            line += sgr(GREY, BLACK)
            state = (GREY, BLACK)
        out.append(line)
    text = "\r\n".join(out) + ESC + "[0m\r\n"
    return text.encode("cp437")


def framed(inner_rows, title, colour, footer):
    """Puts rows of 77 cells in a double-line frame with a title and a footer."""
    top = [("\u2554", colour, BLACK)] + [("\u2550", colour, BLACK)] * WIDTH + [("\u2557", colour,
                                                                                BLACK)]
    label = " %s " % title
    start = 1 + (WIDTH - len(label)) // 2
    for i, ch in enumerate(label):
        top[start + i] = (ch, WHITE, BLACK)
    rows = [top]
    side = ("\u2551", colour, BLACK)
    for inner in inner_rows:
        rows.append([side] + inner + [side])
    bottom = [("\u255a", colour, BLACK)] + [("\u2550", colour, BLACK)] * WIDTH + [("\u255d", colour,
                                                                                   BLACK)]
    label = " %s " % footer
    start = 1 + (WIDTH - len(label)) // 2
    for i, ch in enumerate(label):
        bottom[start + i] = (ch, GREY, BLACK)
    rows.append(bottom)
    return rows


def blank_row():
    return [(" ", GREY, BLACK)] * WIDTH


def centred_row(text, fg):
    row = blank_row()
    put_text([row], 0, (WIDTH - len(text)) // 2, text, fg)
    return row


def greeting_screen(number):
    draw, colour, greeting = PICTURES[number - 1]
    cells = cells_of(draw())
    sprinkle_snow(cells, seed=number)
    inner = cells + [blank_row(), centred_row(greeting, YELLOW), blank_row()]
    return encode(framed(inner, "Day screen %d" % number, colour, "Christmas 1992"))


def logon_screen():
    inner = [blank_row()] * 2 + [
        centred_row("Welcome to the Example Board", WHITE),
        blank_row(),
        centred_row("Running on the Telegard Bulletin Board System", LIGHTCYAN),
        blank_row(),
        centred_row("Please enter your name or NEW at the prompt.", GREY),
    ] + [blank_row()] * 2
    return encode(framed(inner, "Logon", LIGHTBLUE, "Example Board"))


def main():
    board = pathlib.Path(__file__).resolve().parent / "board"
    (board / "ansi").mkdir(parents=True, exist_ok=True)
    for number in range(1, 8):
        (board / "ansi" / ("greet%d.ans" % number)).write_bytes(greeting_screen(number))
    (board / "logon.ans").write_bytes(logon_screen())
    # paths relative to the board folder; the folder is a prefix, hence the slash
    (board / "YULCFG.DAT").write_bytes(b"ansi/\r\nlogon.ans\r\n")


if __name__ == "__main__":
    main()
