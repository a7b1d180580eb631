// The setup dialog, typed on a pseudo-terminal as an operator would.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "harness/running_program.h"
#include "harness/virtual_terminal.h"
#include "report_place.h"
#include "support/temp_folder.h"

namespace yg::e2e {
namespace {

const std::string kPathQuestion = "Path to ANSI Files (ie C:\\Ansi\\):";
const std::string kOutputQuestion = "Output Ansi File (ie C:\\Telegard\\Afiles\\Logon.ans):";
// The program prints a blank after these 27 characters, so the cursor waits in column 29 and the
// answer shows as kConfirm plus " Y" or " N".
const std::string kConfirm = "Is this all correct? [Y/n]:";

// The program runs inside the test's own folder, so the YULCFG.DAT it reads or writes by bare name
// is the one the test plants and checks through `dir`.
RunOptions SetupIn(const testing::TempFolder& dir) {
  RunOptions options;
  options.workDir = dir.path();
  options.args = {"setup"};
  return options;
}

// Setup with standard input read from a file of these bytes, run to its end,
// which must come with exit status 0.
std::unique_ptr<RunningProgram> RunOnInput(const testing::TempFolder& dir, std::string_view bytes) {
  dir.Write("keys.txt", bytes);
  RunOptions options = SetupIn(dir);
  options.stdinPath = dir.File("keys.txt");
  auto program = std::make_unique<RunningProgram>(options);
  ExitStatus status = program->WaitExit();
  // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and do not compile
  // in a function that returns one. A bad status is recorded and the test still gets the ended
  // program, whose last screen it reads.
  EXPECT_TRUE(status.Ok()) << status.Describe();
  return program;
}

// Waits for a text and then for the program to sit in its key wait.
void WaitForPrompt(RunningProgram& program, const std::string& text) {
  // The text can be on the screen before the program is ready for keys, hence the second wait. A
  // failed ASSERT here leaves this helper alone: the calling test goes on, and its later checks
  // may fail as well.
  ASSERT_TRUE(program.WaitForText(text)) << program.screen().Dump();
  ASSERT_TRUE(program.WaitUntilReading()) << program.screen().Dump();
}

// Columns 1 to 50 must have the bar's colours and column 51 must not, so this checks the exact
// width. It fits a row whose answer is at most 50 characters long, as a longer one carries the
// colours further. The first wrong cell ends the check, so a missing bar gives one message and not
// fifty.
void ExpectBar(const VirtualTerminal& s, int row) {
  for (int col = 1; col <= 50; ++col) {
    ASSERT_EQ(s.BackgroundAt(row, col), 1) << "row " << row << " col " << col << "\n" << s.Dump();
    ASSERT_EQ(s.ForegroundAt(row, col), 15) << "row " << row << " col " << col;
  }
  EXPECT_NE(s.BackgroundAt(row, 51), 1) << "the bar is 50 columns";
}

TEST(SetupDialog, TheWholeDialogWritesTheConfiguration) {
  testing::TempFolder dir;
  RunningProgram program(SetupIn(dir));
  WaitForPrompt(program, kPathQuestion);
  {
    const VirtualTerminal& s = program.screen();
    EXPECT_EQ(s.RowText(1), "Yulegram v4.1\u00B7 November 30 1992 \u00B7  Setup") << s.Dump();
    EXPECT_EQ(s.RowText(4), "");
    EXPECT_EQ(s.RowText(5), kPathQuestion);
    EXPECT_EQ(s.ForegroundAt(5, 1), 15);
    EXPECT_EQ(s.BackgroundAt(5, 1), 0);
    ExpectBar(s, 6);
    EXPECT_EQ(s.cursorRow(), 6);
    EXPECT_EQ(s.cursorCol(), 1);
    EXPECT_TRUE(s.cursorVisible()) << "the cursor shows while an entry waits";
  }
  program.Type("  C:\\Ansi\\  ");
  // RowText leaves trailing blanks out, so the cursor shows that the last two arrived: 2 blanks, 8
  // characters and 2 blanks make 12, and the cursor stands in column 13.
  ASSERT_TRUE(program.WaitFor([](const VirtualTerminal& s) {
    return s.RowText(6) == "  C:\\Ansi\\" && s.cursorCol() == 13;
  })) << program.screen().Dump();
  EXPECT_TRUE(program.screen().cursorVisible());
  EXPECT_EQ(program.screen().cursorShape(), TerminalCursorShape::kUnderline) << "overtype";
  program.Type("\x1b[2~");  // Ins: the insert cursor
  // A wait and not a plain check, since the new cursor shape reaches the emulator some time after
  // the key is sent.
  ASSERT_TRUE(program.WaitFor(
      [](const VirtualTerminal& s) { return s.cursorShape() == TerminalCursorShape::kBlock; }));
  program.Type("\r");
  WaitForPrompt(program, kOutputQuestion);
  program.Type("C:\\Telegard\\Afiles\\Logon.ans\r");
  WaitForPrompt(program, kConfirm);
  {
    const VirtualTerminal& s = program.screen();
    EXPECT_EQ(s.RowText(6), "  C:\\Ansi\\");
    EXPECT_EQ(s.ForegroundAt(6, 3), 15);
    EXPECT_EQ(s.BackgroundAt(6, 3), 1);
    EXPECT_EQ(s.RowText(7), "");
    EXPECT_EQ(s.RowText(8), kOutputQuestion);
    // The answer is 28 characters long, so the bar still ends at column 50 and keeps its colours
    // under the text.
    ExpectBar(s, 9);
    EXPECT_EQ(s.RowText(9), "C:\\Telegard\\Afiles\\Logon.ans");
    EXPECT_EQ(s.RowText(10), "");
    EXPECT_EQ(s.RowText(11), kConfirm);
    EXPECT_EQ(s.ForegroundAt(11, 1), 4);
    EXPECT_EQ(s.cursorRow(), 11);
    EXPECT_EQ(s.cursorCol(), 29);
  }
  program.Type("y");
  ExitStatus status = program.WaitExit();
  EXPECT_TRUE(status.Ok()) << status.Describe();
  // The blanks around the first answer are gone from the file, though the leading two still show
  // on row 6. Each answer is a line of its own, ended by CR LF.
  EXPECT_EQ(dir.Read("YULCFG.DAT"), "C:\\Ansi\\\r\nC:\\Telegard\\Afiles\\Logon.ans\r\n");
  const VirtualTerminal& s = program.screen();
  // A lower-case y was typed; the program shows it as a capital, where the cursor had waited.
  EXPECT_EQ(s.RowText(11), kConfirm + " Y");
  EXPECT_EQ(s.ForegroundAt(11, 29), 4);
  EXPECT_EQ(s.RowText(12), "");
  // Two line ends follow the answer on row 11: the first leaves row 12 empty, the second puts the
  // cursor on row 13.
  EXPECT_EQ(s.cursorRow(), 13);
  ExpectTerminalGivenBack(program);
}

TEST(SetupDialog, EmptyAnswersWriteTwoEmptyLines) {
  testing::TempFolder dir;
  RunningProgram program(SetupIn(dir));
  WaitForPrompt(program, kPathQuestion);
  program.Type("\r");
  WaitForPrompt(program, kOutputQuestion);
  // An entry of nothing but blanks is trimmed to an empty one, and so gives the same line in the
  // file as Enter alone.
  program.Type("   \r");
  WaitForPrompt(program, kConfirm);
  program.Type("y");
  EXPECT_TRUE(program.WaitExit().Ok());
  EXPECT_EQ(dir.Read("YULCFG.DAT"), "\r\n\r\n");
  ExpectTerminalGivenBack(program);
}

TEST(SetupDialog, QuotesAndEditingKeys) {
  testing::TempFolder dir;
  RunningProgram program(SetupIn(dir));
  WaitForPrompt(program, kPathQuestion);
  // Ctrl-Left to the start of "Ansi", Backspace over one comma, then quotes put
  // around it all with Home, Ins and End.
  program.Type("C:\\My,,Ansi\\\x1b[1;5D\x7f\x1b[H\x1b[2~\"\x1b[F\"\r");
  WaitForPrompt(program, kOutputQuestion);
  // Without Ins the first quote would have replaced the C, as an entry starts in overtype. The
  // comma that is left is accepted because quotes stand around the whole answer;
  // ALineWithACommaIsTypedAgain types the same path without them and is refused.
  EXPECT_EQ(program.screen().RowText(6), "\"C:\\My,Ansi\\\"");
  // Three to the left, and Ctrl-E cuts the rest.
  program.Type("logon.ans\x1b[D\x1b[D\x1b[D\x05\r");
  WaitForPrompt(program, kConfirm);
  program.Type("y");
  EXPECT_TRUE(program.WaitExit().Ok());
  // The quotes are not written. In the second answer three Lefts take the cursor from column 10 to
  // column 7, the "a" of "ans", so the cut leaves the six characters "logon.".
  EXPECT_EQ(dir.Read("YULCFG.DAT"), "C:\\My,Ansi\\\r\nlogon.\r\n");
  ExpectTerminalGivenBack(program);
}

// The cursor keys are put in normal mode, where PuTTY sends ESC O D and ESC O C
// for Ctrl-Left and Ctrl-Right; ESC [ D stays Left.
TEST(SetupDialog, PuttyCtrlArrowsMoveByWords) {
  testing::TempFolder dir;
  RunningProgram program(SetupIn(dir));
  WaitForPrompt(program, kPathQuestion);
  // The mode change paints nothing, so it is looked for in the bytes the emulator received and not
  // on the screen.
  EXPECT_NE(program.screen().received().find("\x1b[?1l"), std::string::npos);
  // All of this overtypes. Two words back from the end is the "d" in column 5, which X replaces;
  // one word on is the "g" in column 9, which Y replaces, leaving the cursor in column 10. Two
  // Lefts bring it to column 8, where Z replaces the blank: "abc XefZYhi".
  program.Type("abc def ghi\x1bOD\x1bODX\x1bOCY\x1b[D\x1b[DZ");
  ASSERT_TRUE(program.WaitUntilReading());
  EXPECT_EQ(program.screen().RowText(6), "abc XefZYhi");
  program.Type("\r");
  WaitForPrompt(program, kOutputQuestion);
  program.Type("\r");
  WaitForPrompt(program, kConfirm);
  program.Type("y");
  EXPECT_TRUE(program.WaitExit().Ok());
  EXPECT_EQ(dir.Read("YULCFG.DAT"), "abc XefZYhi\r\n\r\n");
  ExpectTerminalGivenBack(program);
}

// The planted file tells "not written" from "written anew", which an absent file could not do.
// Among the keys are both break keys of CtrlCInAnEntryBreaks: they end an entry, but do nothing at
// this question.
TEST(SetupDialog, KeysOtherThanLowerCaseYOrNDoNothingAtTheQuestion) {
  testing::TempFolder dir;
  dir.Write("YULCFG.DAT", "old\r\nconfig\r\n");
  RunningProgram program(SetupIn(dir));
  WaitForPrompt(program, kPathQuestion);
  program.Type("new\r");
  WaitForPrompt(program, kOutputQuestion);
  program.Type("file\r");
  WaitForPrompt(program, kConfirm);
  for (const char* key : {"\x1b", "\x1b[A", "\x1bOP", "Y", "N", "\r", "\x03", "\x1b[57362;5u",
                          "\x1b[24~", "\x1bx", "\x7f"}) {
    program.Type(key);
    // Each key must be taken before the next is sent; otherwise the lone ESC could be read as the
    // start of the sequence that follows it.
    ASSERT_TRUE(program.WaitUntilReading());
  }
  const VirtualTerminal& s = program.screen();
  EXPECT_EQ(s.RowText(11), kConfirm) << s.Dump();
  EXPECT_EQ(s.RowText(12), "");
  EXPECT_EQ(s.cursorCol(), 29);
  EXPECT_EQ(s.bells(), 0);
  program.Type("n");
  EXPECT_TRUE(program.WaitExit().Ok());
  EXPECT_EQ(program.screen().RowText(11), kConfirm + " N");
  EXPECT_EQ(dir.Read("YULCFG.DAT"), "old\r\nconfig\r\n") << "n leaves the file as it was";
  ExpectTerminalGivenBack(program);
}

TEST(SetupDialog, NWritesNoFile) {
  testing::TempFolder dir;
  RunningProgram program(SetupIn(dir));
  WaitForPrompt(program, kPathQuestion);
  program.Type("a\r");
  WaitForPrompt(program, kOutputQuestion);
  program.Type("b\r");
  WaitForPrompt(program, kConfirm);
  program.Type("n");
  EXPECT_TRUE(program.WaitExit().Ok());
  EXPECT_FALSE(dir.Exists("YULCFG.DAT"));
  ExpectTerminalGivenBack(program);
}

TEST(SetupDialog, CtrlCInAnEntryBreaks) {
  for (const char* breakKey : {"\x03", "\x1b[57362;5u"}) {
    testing::TempFolder dir;
    dir.Write("YULCFG.DAT", "old\r\nconfig\r\n");
    RunningProgram program(SetupIn(dir));
    WaitForPrompt(program, kPathQuestion);
    // The cursor goes back to column 4 before the break. The mark must still come after the whole
    // text, "abcdef*Break*" and not "abc*Break*".
    program.Type("abcdef\x1b[D\x1b[D\x1b[D");
    program.Type(breakKey);
    WaitForPrompt(program, "Hit any key to return to system");
    const VirtualTerminal& s = program.screen();
    // Six typed characters and the seven of "*Break*" make the 13 compared; the rest of the row is
    // left open.
    EXPECT_EQ(s.RowText(6).substr(0, 13), "abcdef*Break*") << s.Dump();
    EXPECT_EQ(s.RowText(7), "Hit any key to return to system");
    EXPECT_FALSE(s.Contains(kOutputQuestion));
    program.Type("q");
    ExitStatus status = program.WaitExit();
    EXPECT_TRUE(status.Ok()) << status.Describe();
    EXPECT_EQ(dir.Read("YULCFG.DAT"), "old\r\nconfig\r\n");
    ExpectTerminalGivenBack(program);
  }
}

// The key prompt drops what was typed before its pause ended: a key typed
// with the answer, here the confirmation that fails, does not answer it.
TEST(SetupDialog, AKeyTypedBeforeTheKeyPromptDoesNotAnswerIt) {
  testing::TempFolder dir;
  // A folder in the file's place makes opening it for writing fail for every user, root included;
  // permission bits would not stop root.
  ASSERT_EQ(mkdir(dir.File("YULCFG.DAT").c_str(), 0755), 0);  // cannot be written
  RunningProgram program(SetupIn(dir));
  WaitForPrompt(program, kPathQuestion);
  program.Type("a\r");
  WaitForPrompt(program, kOutputQuestion);
  program.Type("b\r");
  WaitForPrompt(program, kConfirm);
  // Both keys go in one write, so the q is already waiting when the prompt comes. Had it answered
  // the prompt, the program would have ended and would not be waiting for a key below.
  program.Type("yq");
  // The run waits for its key once the pause is over, the q dropped.
  WaitForPrompt(program, "Hit any key to return to system");
  EXPECT_TRUE(program.screen().Contains("Path/File access error")) << program.screen().Dump();
  program.Type("k");
  ExitStatus status = program.WaitExit();
  // A configuration that could not be written still ends with exit status 0; the message on the
  // screen is what tells the operator.
  EXPECT_TRUE(status.Ok()) << status.Describe();
  ExpectTerminalGivenBack(program);
}

TEST(SetupDialog, ALineWithACommaIsTypedAgain) {
  testing::TempFolder dir;
  RunningProgram program(SetupIn(dir));
  WaitForPrompt(program, kPathQuestion);
  program.Type("C:\\My,Ansi\\\r");
  WaitForPrompt(program, "Redo from start");
  {
    const VirtualTerminal& s = program.screen();
    EXPECT_EQ(s.RowText(6), "C:\\My,Ansi\\");
    EXPECT_EQ(s.RowText(7), "");
    EXPECT_EQ(s.RowText(8), "Redo from start");
    EXPECT_EQ(s.ForegroundAt(8, 1), 15);
    EXPECT_EQ(s.BackgroundAt(8, 1), 1);
    EXPECT_EQ(s.cursorRow(), 9);
    EXPECT_EQ(s.cursorCol(), 1);
  }
  program.Type("C:\\Ansi\\\r");
  WaitForPrompt(program, kOutputQuestion);
  {
    // The rows below the refused line moved down; the second entry still goes to row 9.
    const VirtualTerminal& s = program.screen();
    EXPECT_EQ(s.RowText(9), "C:\\Ansi\\") << s.Dump();
    // The refused line pushed the layout down three rows, the question from 8 to 11 and its bar
    // from 9 to 12. The cursor does not follow them: it waits on row 9, on top of the first
    // answer.
    EXPECT_EQ(s.RowText(11), kOutputQuestion);
    ExpectBar(s, 12);
    EXPECT_EQ(s.cursorRow(), 9);
    EXPECT_EQ(s.cursorCol(), 1);
  }
  program.Type("out.ans\r");
  WaitForPrompt(program, kConfirm);
  program.Type("y");
  EXPECT_TRUE(program.WaitExit().Ok());
  // The second answer was typed over the eight characters of the first. The file holds just the
  // seven typed, so an entry is made of its keys and not of what its row already showed.
  EXPECT_EQ(dir.Read("YULCFG.DAT"), "C:\\Ansi\\\r\nout.ans\r\n");
  ExpectTerminalGivenBack(program);
}

TEST(SetupDialog, AnEightyCharacterAnswerGoesPastTheBarAndMovesTheRowsBelow) {
  testing::TempFolder dir;
  RunningProgram program(SetupIn(dir));
  WaitForPrompt(program, kPathQuestion);
  // 3 + 76 + 1 characters make 80, which fills the row exactly and sends the cursor on to row 7.
  const std::string longPath = "C:\\" + std::string(76, 'a') + "\\";
  program.Type(longPath + "\r");
  WaitForPrompt(program, kOutputQuestion);
  {
    const VirtualTerminal& s = program.screen();
    EXPECT_EQ(s.RowText(6), longPath) << s.Dump();
    for (int col = 51; col <= 80; ++col) {
      ASSERT_EQ(s.ForegroundAt(6, col), 15) << "col " << col;
      ASSERT_EQ(s.BackgroundAt(6, col), 1) << "col " << col;
    }
    // The blank that showed the cursor past the row, then the empty row.
    EXPECT_EQ(s.RowText(7), "");
    EXPECT_EQ(s.BackgroundAt(7, 1), 1);
    EXPECT_EQ(s.RowText(8), "");
    // One row lower than the usual 8, with the bar on 10 and not 9. The cursor still waits on row
    // 9, so the second answer is typed over this question.
    EXPECT_EQ(s.RowText(9), kOutputQuestion);
    ExpectBar(s, 10);
    EXPECT_EQ(s.cursorRow(), 9);
    EXPECT_EQ(s.cursorCol(), 1);
  }
  program.Type("x\r");
  WaitForPrompt(program, kConfirm);
  // The confirmation comes two rows below the second entry, and that stayed on row 9, so it is on
  // row 11 as in the plain dialog.
  EXPECT_EQ(program.screen().RowText(11), kConfirm) << program.screen().Dump();
  program.Type("y");
  EXPECT_TRUE(program.WaitExit().Ok());
  EXPECT_EQ(dir.Read("YULCFG.DAT"), longPath + "\r\nx\r\n");
  ExpectTerminalGivenBack(program);
}

TEST(SetupDialog, RedirectedInputAnsweredY) {
  testing::TempFolder dir;
  // CR LF counts as one line end: an LF taken for another would make the second answer empty. The
  // capitals Y and N are passed over as they are when typed, and the last y answers.
  auto program = RunOnInput(dir, "  ansi/\r\n\"logon.ans\"\r\nYNy");
  EXPECT_EQ(dir.Read("YULCFG.DAT"), "ansi/\r\nlogon.ans\r\n");
  const VirtualTerminal& s = program->screen();
  EXPECT_EQ(s.RowText(6), "  ansi/") << s.Dump();
  EXPECT_EQ(s.RowText(11), kConfirm + " Y");
  ExpectTerminalGivenBack(*program);
}

TEST(SetupDialog, RedirectedInputAnsweredN) {
  testing::TempFolder dir;
  // A lone CR ends an entry too, and the input may stop right after the n.
  auto program = RunOnInput(dir, "ansi/\rlogon.ans\rn");
  EXPECT_FALSE(dir.Exists("YULCFG.DAT"));
  EXPECT_EQ(program->screen().RowText(11), kConfirm + " N");
  ExpectTerminalGivenBack(*program);
}

TEST(SetupDialog, ARedirectedByteThreeBreaksTheEntry) {
  testing::TempFolder dir;
  dir.Write("YULCFG.DAT", "old\r\nconfig\r\n");
  // The break comes in the second entry. What follows it, a line end and a y, must not complete
  // the dialog, so the old file stays.
  auto program = RunOnInput(dir, "ansi/\rlog\x03on.ans\ry");
  const VirtualTerminal& s = program->screen();
  EXPECT_EQ(s.RowText(9), "log*Break*") << s.Dump();
  EXPECT_FALSE(s.Contains("Hit any key")) << "no prompt when standard input is not the console";
  EXPECT_EQ(dir.Read("YULCFG.DAT"), "old\r\nconfig\r\n");
  ExpectTerminalGivenBack(*program);
}

TEST(SetupDialog, RedirectedInputEndingInAnEntryIsReported) {
  testing::TempFolder dir;
  auto program = RunOnInput(dir, "ansi/\rlogon");
  EXPECT_FALSE(dir.Exists("YULCFG.DAT"));
  const VirtualTerminal& s = program->screen();
  // Redirected bytes wait in groups of 16 for the line: the five never reached it.
  EXPECT_EQ(s.RowText(9), "") << s.Dump();
  const std::string report = s.RowText(10);
  const std::string head = "Input past end of file in module RERE     at address ";
  EXPECT_EQ(report.substr(0, head.size()), head) << report;
  // The address itself is left open and just its form is checked. IsReportPlace accepts exactly
  // nine characters, so nothing may follow the place on the row.
  EXPECT_TRUE(IsReportPlace(report.substr(head.size()))) << report;
  EXPECT_FALSE(s.Contains("Hit any key")) << "no prompt when standard input is not the console";
  ExpectTerminalGivenBack(*program);
}

TEST(SetupDialog, RedirectedInputEndingAtTheQuestionEndsPlainly) {
  testing::TempFolder dir;
  // The capitals and the CR are no answers, so the input runs out while the question waits. Unlike
  // an entry cut short, this gives no report, and no file is written.
  auto program = RunOnInput(dir, "ansi/\rlogon.ans\rYN\r");
  EXPECT_FALSE(dir.Exists("YULCFG.DAT"));
  const VirtualTerminal& s = program->screen();
  EXPECT_EQ(s.RowText(11), kConfirm) << s.Dump();
  EXPECT_FALSE(s.Contains("in module")) << s.Dump();
  ExpectTerminalGivenBack(*program);
}

TEST(SetupDialog, RedirectedOutputGetsTheLineEndsOfTheEntries) {
  testing::TempFolder dir;
  RunOptions options = SetupIn(dir);
  // The questions now go to the file and not to the screen, so WaitForPrompt would wait in vain
  // for its text; the test counts the program's key waits instead.
  options.stdoutPath = dir.File("out.log");
  RunningProgram program(options);
  // The printed text goes to the file; the screen shows only the editing.
  ASSERT_TRUE(program.WaitUntilReading());
  program.Type("a,b\r");
  ASSERT_TRUE(program.WaitUntilReading());
  program.Type("ansi/\r");
  ASSERT_TRUE(program.WaitUntilReading());
  program.Type("logon.ans\r");
  ASSERT_TRUE(program.WaitUntilReading());
  program.Type("y");
  EXPECT_TRUE(program.WaitExit().Ok());
  EXPECT_EQ(dir.Read("YULCFG.DAT"), "ansi/\r\nlogon.ans\r\n");
  std::string out = dir.Read("out.log");
  // The typed answers are missing here because entries are edited on the screen and leave line
  // ends in the output. The 50 blanks are the bars without their colours, and the final Y is
  // printed with the question. What comes before the first question is not compared.
  const std::string expectedTail =
      "Path to ANSI Files (ie C:\\Ansi\\): \r\n" + std::string(50, ' ') +
      "\r\n\r\n\r\nRedo from start\r\n\r\n\r\n"
      "Output Ansi File (ie C:\\Telegard\\Afiles\\Logon.ans): \r\n" +
      std::string(50, ' ') + "\r\n\r\n\r\nIs this all correct? [Y/n]: Y\r\n\r\n";
  // The sizes are unsigned: with a shorter output the subtraction below would wrap round and
  // substr would throw, so the test stops here and shows the output.
  ASSERT_GE(out.size(), expectedTail.size()) << out;
  EXPECT_EQ(out.substr(out.size() - expectedTail.size()), expectedTail);
  ExpectTerminalGivenBack(program);
}

}  // namespace
}  // namespace yg::e2e
