/*
 * Emulates a terminal on top of libvterm and lets tests read its text, colours, cursor and modes.
 * Bytes enter through Feed, which logs them in received_ and passes each to Interpret. Plain bytes
 * gather into a batch for libvterm, while escape sequences are held until complete, since those
 * that blank cells or move the cursor by rows are reworked in EndSequence and Blank. Parser state
 * lives in members, so a sequence may be split over two Feed calls. The Probe methods replay
 * received_ into a second terminal, leaving this screen as it was. Rows and columns count from 1
 * here and from 0 in libvterm.
 */
#include "harness/virtual_terminal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace yg::e2e {

namespace {

// ANSI colour index 0-7 to PC code and back: the two orders swap blue with red
// and cyan with brown (yellow), so the table is its own inverse.
constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The absolute cursor position sequence, 1-based: Cup(2, 1) gives ESC [ 2 ; 1 H.
std::string Cup(int row, int col) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

}  // namespace

// Static functions with the C signatures libvterm expects. The user pointer is the VirtualTerminal
// that Create registered, so that object has to stay at the same address as long as vt_ exists.
struct VirtualTerminalCallbacks {
  static int SetTermProp(VTermProp prop, VTermValue* value, void* user) {
    auto* self = static_cast<VirtualTerminal*>(user);
    // Counted before the switch, so properties not handled below count too.
    ++self->propertiesSet_;
    switch (prop) {
      case VTERM_PROP_CURSORVISIBLE:
        self->cursorVisible_ = value->boolean != 0;
        break;
      case VTERM_PROP_ALTSCREEN:
        self->altScreen_ = value->boolean != 0;
        break;
      case VTERM_PROP_TITLE:
        self->title_ = value->string != nullptr ? value->string : "";
        break;
      case VTERM_PROP_CURSORBLINK:
        self->cursorBlink_ = value->boolean != 0;
        break;
      case VTERM_PROP_CURSORSHAPE:
        self->cursorShape_ =
            value->number == VTERM_PROP_CURSORSHAPE_UNDERLINE  ? TerminalCursorShape::kUnderline
            : value->number == VTERM_PROP_CURSORSHAPE_BAR_LEFT ? TerminalCursorShape::kBar
                                                               : TerminalCursorShape::kBlock;
        break;
      default:
        break;
    }
    return 1;
  }
  static int Bell(void* user) {
    ++static_cast<VirtualTerminal*>(user)->bells_;
    return 1;
  }
  static void Output(const char* bytes, size_t len, void* user) {
    static_cast<VirtualTerminal*>(user)->answers_.append(bytes, len);
  }
};

namespace {

// The screen's contents are read cell by cell on request, so damage and move reports are not
// needed. With no sb_pushline, rows that scroll off the top are not kept.
const VTermScreenCallbacks kScreenCallbacks = {
    .damage = nullptr,
    .moverect = nullptr,
    .movecursor = nullptr,
    .settermprop = &VirtualTerminalCallbacks::SetTermProp,
    .bell = &VirtualTerminalCallbacks::Bell,
    .resize = nullptr,
    .sb_pushline = nullptr,
    .sb_popline = nullptr,
};

}  // namespace

VirtualTerminal::VirtualTerminal(int rows, int cols, BlankColour blanks)
    : rows_(rows), cols_(cols), blanks_(blanks) {
  Create();
}

VirtualTerminal::~VirtualTerminal() {
  vterm_free(vt_);
}

// The callbacks are in place before the hard reset, so the properties it sets reach the members;
// only then is the counter put back to zero. Enabling the alternate screen gives programs that
// switch to it a buffer of its own.
void VirtualTerminal::Create() {
  vt_ = vterm_new(rows_, cols_);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &VirtualTerminalCallbacks::Output, this);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_set_callbacks(screen_, &kScreenCallbacks, this);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
  propertiesSet_ = 0;  // the reset's own
}

// Does what a tty with ONLCR does to output, for bytes that have not passed through a pty: "a\nb"
// is fed as "a\r\nb". Without the carriage return, b would land one column to the right of a's
// column.
void VirtualTerminal::FeedThroughTty(std::string_view bytes) {
  std::string wire;
  wire.reserve(bytes.size());
  for (const char ch : bytes) {
    if (ch == '\n') wire += '\r';
    wire += ch;
  }
  Feed(wire);
}

void VirtualTerminal::Feed(std::string_view bytes) {
  received_.append(bytes);
  std::string plain;
  for (char byte : bytes) Interpret(byte, plain);
  Write(plain);
  vterm_screen_flush_damage(screen_);
}

// Hands the batch over and empties it, so that no byte reaches libvterm twice. Call it before
// asking libvterm for the cursor or pen, which otherwise lag behind the batch.
void VirtualTerminal::Write(std::string& plain) {
  if (plain.empty()) return;
  vterm_input_write(vt_, plain.data(), plain.size());
  plain.clear();
}

void VirtualTerminal::Interpret(char byte, std::string& plain) {
  const auto b = static_cast<unsigned char>(byte);
  switch (parse_) {
    case Parse::kGround:
      if (b == 0x1b) {
        parse_ = Parse::kEscape;
        sequence_.assign(1, byte);
      } else if (b == '\n' || b == '\v' || b == '\f') {
        // A line feed on the bottom margin scrolls in a blank row, so it needs the same treatment
        // as an erase.
        Blank(std::string(1, byte), plain);
      } else {
        plain += byte;
      }
      return;
    case Parse::kEscape:
      sequence_ += byte;
      if (b == '[' && sequence_.size() == 2) {
        parse_ = Parse::kCsi;
      } else if (b >= 0x30 && b <= 0x7e) {
        // Bytes 0x20 to 0x2f match no branch here and are just collected, so ESC ( B ends at the B
        // and not at the parenthesis.
        EndSequence(plain);
      } else if (b < 0x20 || b > 0x7e) {
        plain += sequence_;  // not an escape sequence after all
        parse_ = Parse::kGround;
      }
      return;
    case Parse::kCsi:
      sequence_ += byte;
      if (b >= 0x40 && b <= 0x7e) {
        EndSequence(plain);
      } else if (b < 0x20 || b > 0x7e) {
        plain += sequence_;
        parse_ = Parse::kGround;
      }
      return;
  }
}

// Sorts a complete sequence: passed on as it is, sent through Blank, or replaced by an absolute
// move. The parser is back in the ground state before any of that happens.
void VirtualTerminal::EndSequence(std::string& plain) {
  const std::string seq = std::exchange(sequence_, {});
  const bool csi = parse_ == Parse::kCsi;
  parse_ = Parse::kGround;
  const char final = seq.back();
  if (!csi) {
    if (seq ==
        "\x1b"
        "c")
      marginTop_ = 1, marginBottom_ = 0;
    // These three move the cursor by a line and scroll at a margin, which brings in a blank row.
    const bool blanks = seq.size() == 2 && (final == 'D' || final == 'E' || final == 'M');
    if (blanks) {
      Blank(seq, plain);
    } else {
      plain += seq;
    }
    return;
  }
  // CSI with plain numeric parameters only: the forms the rules are about.
  const std::string params = seq.substr(2, seq.size() - 3);
  // Private forms such as CSI ?25h stop here and go on unchanged.
  if (params.find_first_not_of("0123456789;") != std::string::npos) {
    plain += seq;
    return;
  }
  std::vector<int> args;
  for (std::size_t at = 0;;) {
    std::size_t end = params.find(';', at);
    std::string one = params.substr(at, end == std::string::npos ? end : end - at);
    // An omitted parameter counts as 0, and CSI r without any still yields one entry, so args[0]
    // exists.
    args.push_back(one.empty() ? 0 : std::stoi(one));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  const int count = std::max(1, args[0]);
  // marginBottom_ 0 stands for the last row, whatever the size.
  const int bottom = marginBottom_ == 0 ? rows_ : marginBottom_;
  if (final == 'A' || final == 'B') {
    // The cursor row is only right once the text before this sequence has been written.
    Write(plain);
    const int row = cursorRow();
    int to = 0;
    if (final == 'B') {
      // The move stops at the margin only when it starts on the inner side of it. With margins 1
      // to 24 on 25 rows, 10 down from row 20 ends on 24, while a cursor already on row 25 is
      // limited by the screen.
      to = std::min(row + count, row <= bottom ? bottom : rows_);
    } else {
      to = std::max(row - count, row >= marginTop_ ? marginTop_ : 1);
    }
    plain = Cup(to, cursorCol());
    Write(plain);
    return;
  }
  if (final == 'r') {
    const int top = std::max(1, args[0]);
    int low = args.size() > 1 && args[1] > 0 ? args[1] : rows_;
    if (low > rows_) low = rows_;
    // A region of fewer than two rows leaves the tracked margins alone. On 25 rows, CSI 1;24r
    // stores 1 and 24, and CSI r stores 1 and 0.
    if (top < low) marginTop_ = top, marginBottom_ = low == rows_ ? 0 : low;
  }
  const bool blanks = std::string_view("JKX@PLMST").find(final) != std::string_view::npos;
  if (blanks) {
    Blank(seq, plain);
    return;
  }
  plain += seq;
}

// Runs a sequence that creates blank cells under a temporary pen, then restores the pen. Blanks
// never get the blink attribute, and with kDefault they take the default background as well. With
// blink on and background 4 under kDefault, the sequence is preceded by CSI 25m and CSI 49m and
// followed by CSI 5m and CSI 48;5;4m.
void VirtualTerminal::Blank(const std::string& sequence, std::string& plain) {
  Write(plain);
  VTermState* state = vterm_obtain_state(vt_);
  VTermValue blink;
  vterm_state_get_penattr(state, VTERM_ATTR_BLINK, &blink);
  const bool blinking = blink.boolean != 0;
  if (blanks_ == BlankColour::kBackground && !blinking) {
    vterm_input_write(vt_, sequence.data(), sequence.size());
    return;
  }
  std::string before;
  std::string after;
  if (blinking) {
    before += "\x1b[25m";
    after += "\x1b[5m";
  }
  if (blanks_ == BlankColour::kDefault) {
    VTermValue bg;
    vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &bg);
    std::string restore = "\x1b[49m";
    if (VTERM_COLOR_IS_INDEXED(&bg.color) && !VTERM_COLOR_IS_DEFAULT_BG(&bg.color)) {
      restore = "\x1b[48;5;" + std::to_string(bg.color.indexed.idx) + "m";
    } else if (VTERM_COLOR_IS_RGB(&bg.color) && !VTERM_COLOR_IS_DEFAULT_BG(&bg.color)) {
      restore = "\x1b[48;2;" + std::to_string(bg.color.rgb.red) + ";" +
                std::to_string(bg.color.rgb.green) + ";" + std::to_string(bg.color.rgb.blue) + "m";
    }
    before += "\x1b[49m";
    after += restore;
  }
  const std::string bytes = before + sequence + after;
  vterm_input_write(vt_, bytes.data(), bytes.size());
}

// Empties the store, so each reply is handed out once and the harness does not type it to the
// program again.
std::string VirtualTerminal::TakeAnswers() {
  std::string out;
  out.swap(answers_);
  return out;
}

void VirtualTerminal::Resize(int rows, int cols) {
  marginTop_ = 1;
  marginBottom_ = 0;
  rows_ = rows;
  cols_ = cols;
  vterm_set_size(vt_, rows, cols);
}

// A position outside the screen fails the test and returns a zeroed cell, which CodepointAt reads
// as a space.
VTermScreenCell VirtualTerminal::CellAt(int row, int col) const {
  VTermScreenCell cell;
  std::memset(&cell, 0, sizeof cell);
  if (row < 1 || row > rows_ || col < 1 || col > cols_) {
    ADD_FAILURE() << "cell " << row << "," << col << " is outside the " << rows_ << "x" << cols_
                  << " terminal";
    return cell;
  }
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
  return cell;
}

char32_t VirtualTerminal::CodepointAt(int row, int col) const {
  VTermScreenCell cell = CellAt(row, col);
  // A cell without a character holds 0 and reads as a space; combining characters after the first
  // code point are left out.
  return cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
}

std::string VirtualTerminal::TextAt(int row, int col, int len) const {
  std::string out;
  for (int c = col; c < col + len; ++c) {
    out += Utf8Of(CodepointAt(row, c));
  }
  return out;
}

std::string VirtualTerminal::RowText(int row) const {
  std::string out = TextAt(row, 1, cols_);
  // On an all-blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole string
  // is erased.
  out.erase(out.find_last_not_of(' ') + 1);
  return out;
}

std::string VirtualTerminal::Dump() const {
  std::string out;
  for (int r = 1; r <= rows_; ++r) {
    out += RowText(r);
    out += '\n';
  }
  return out;
}

// Searches row by row at full width: text wrapped onto the next row is not found, but trailing
// spaces in the search text can match.
bool VirtualTerminal::Contains(std::string_view utf8) const {
  for (int r = 1; r <= rows_; ++r) {
    if (TextAt(r, 1, cols_).find(utf8) != std::string::npos) return true;
  }
  return false;
}

std::vector<int> VirtualTerminal::RowsStartingWith(std::string_view utf8) const {
  std::vector<int> rows;
  for (int r = 1; r <= rows_; ++r) {
    if (TextAt(r, 1, cols_).starts_with(utf8)) rows.push_back(r);
  }
  return rows;
}

// The PC colour 0 to 15, or -1 for default colours, RGB colours and indexes above 15. ANSI 9
// becomes kAnsiToPc[1] + 8 = 12.
int VirtualTerminal::PcCodeOf(VTermColor colour) const {
  if (!VTERM_COLOR_IS_INDEXED(&colour) || VTERM_COLOR_IS_DEFAULT_FG(&colour) ||
      VTERM_COLOR_IS_DEFAULT_BG(&colour) || colour.indexed.idx > 15) {
    return -1;
  }
  int idx = colour.indexed.idx;
  return kAnsiToPc[idx % 8] + (idx >= 8 ? 8 : 0);
}

// Works on a copy, because libvterm converts the colour in place.
Rgb VirtualTerminal::RgbOf(VTermColor colour) const {
  vterm_screen_convert_color_to_rgb(screen_, &colour);
  return Rgb{colour.rgb.red, colour.rgb.green, colour.rgb.blue};
}

int VirtualTerminal::ForegroundAt(int row, int col) const {
  return PcCodeOf(CellAt(row, col).fg);
}
int VirtualTerminal::BackgroundAt(int row, int col) const {
  return PcCodeOf(CellAt(row, col).bg);
}
Rgb VirtualTerminal::ForegroundRgbAt(int row, int col) const {
  return RgbOf(CellAt(row, col).fg);
}
Rgb VirtualTerminal::BackgroundRgbAt(int row, int col) const {
  return RgbOf(CellAt(row, col).bg);
}
bool VirtualTerminal::BlinkAt(int row, int col) const {
  return CellAt(row, col).attrs.blink != 0;
}

CellLook VirtualTerminal::LookAt(int row, int col) const {
  VTermScreenCell cell = CellAt(row, col);
  return CellLook{cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]),
                  PcCodeOf(cell.fg), PcCodeOf(cell.bg), cell.attrs.blink != 0};
}

bool VirtualTerminal::OtherAttributesAt(int row, int col) const {
  VTermScreenCellAttrs a = CellAt(row, col).attrs;
  return a.bold != 0 || a.underline != 0 || a.italic != 0 || a.reverse != 0 || a.strike != 0;
}

int VirtualTerminal::cursorRow() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

int VirtualTerminal::cursorCol() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

bool VirtualTerminal::ProbeAutowrap() const {
  VirtualTerminal probe(rows_, cols_, blanks_);
  probe.Feed(received_);
  // With autowrap on, B wraps and replaces the Z in row 2; with it off, B overwrites A in the last
  // column and the Z stays. Writing Z first keeps an old B there from counting.
  probe.Feed(Cup(2, 1) + "Z" + Cup(1, cols_) + "AB");
  return probe.CodepointAt(2, 1) == U'B';
}

bool VirtualTerminal::ProbeCursorKeysApplication() const {
  VirtualTerminal probe(rows_, cols_, blanks_);
  probe.Feed(received_);
  // Replayed queries produce replies again; they must go before the key's own bytes are compared.
  probe.TakeAnswers();
  vterm_keyboard_key(probe.vt_, VTERM_KEY_UP, VTERM_MOD_NONE);
  return probe.TakeAnswers() == "\x1bOA";
}

// Finds the margins by their effect. With a region of 5 to 20, line feeds on rows 1 to 19 only
// move the cursor; the one on row 20 scrolls, row 5 is the first to lose its marker, and the
// result is {5, 20}.
VirtualTerminal::Rows VirtualTerminal::ProbeScrollRegion() const {
  VirtualTerminal probe(rows_, cols_, blanks_);
  probe.Feed(received_);
  // A marker glyph per row in column 1; a line feed changes rows only on the
  // bottom margin.
  auto marker = [](int row) { return static_cast<char32_t>(0x100 + row); };
  std::string marks = "\x1b[m";
  for (int r = 1; r <= rows_; ++r) marks += Cup(r, 1) + Utf8Of(marker(r));
  probe.Feed(marks);
  for (int r = 1; r <= rows_; ++r) {
    probe.Feed(Cup(r, 1) + "\n");
    for (int i = 1; i <= rows_; ++i) {
      if (probe.CodepointAt(i, 1) != marker(i)) return Rows{i, r};
    }
  }
  return Rows{};
}

// Encodes one code point in one to four bytes, the lead byte giving the length: U+0119 becomes C4
// 99.
std::string Utf8Of(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

}  // namespace yg::e2e
