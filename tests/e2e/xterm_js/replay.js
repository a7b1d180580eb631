// Replays a painter's output into xterm.js (headless) and prints what it shows
// after each chunk, for the randomised painter test's second emulator.
//
// Input (stdin): for each run a line "# ROWS COLS" (a new terminal), then one
// line per chunk of terminal bytes, in base64 ("." for none). Output (stdout): one line per
// chunk: "ROW,COL" of the cursor, then every cell as "codepoint:fg:bg:blink"
// (hex code point; colours as PC codes, -1 for the terminal's default), rows
// top to bottom.
'use strict';
const { Terminal } = require('@xterm/headless');

const ANSI_TO_PC = [0, 4, 2, 6, 1, 5, 3, 7];
function pcCode(isDefault, isPalette, colour) {
  if (isDefault || !isPalette || colour > 15) return -1;
  return ANSI_TO_PC[colour % 8] + (colour >= 8 ? 8 : 0);
}

function snapshot(term, rows, cols) {
  const buffer = term.buffer.active;
  const cells = [];
  for (let y = 0; y < rows; ++y) {
    const line = buffer.getLine(buffer.baseY + y);
    for (let x = 0; x < cols; ++x) {
      const cell = line.getCell(x);
      const chars = cell.getChars() || ' ';
      cells.push([chars.codePointAt(0).toString(16),
        pcCode(cell.isFgDefault(), cell.isFgPalette(), cell.getFgColor()),
        pcCode(cell.isBgDefault(), cell.isBgPalette(), cell.getBgColor()),
        cell.isBlink() ? 1 : 0].join(':'));
    }
  }
  return `${buffer.cursorY + 1},${Math.min(buffer.cursorX, cols - 1) + 1} ${cells.join(' ')}`;
}

async function main() {
  const lines = require('fs').readFileSync(0, 'utf8').split('\n');
  let term = null;
  let rows = 0;
  let cols = 0;
  const out = [];
  for (const line of lines) {
    if (line === '') continue;
    if (line.startsWith('#')) {
      [rows, cols] = line.slice(1).trim().split(' ').map(Number);
      if (term) term.dispose();
      term = new Terminal({ rows, cols, allowProposedApi: true, scrollback: 0 });
      continue;
    }
    const bytes = line === '.' ? Buffer.alloc(0) : Buffer.from(line, 'base64');
    await new Promise((done) => term.write(bytes, done));
    out.push(snapshot(term, rows, cols));
  }
  process.stdout.write(out.join('\n') + '\n');
}

main().catch((error) => {
  process.stderr.write(`${error.stack}\n`);
  process.exit(1);
});
