/*
 * Checks how FileTable opens, reads and closes text files under numbers 1 to 255. A test writes
 * bytes into a TempFolder, opens the file under a number, takes lines through ReadLine into a
 * TextStore and compares the bytes or the code from ErrorOf, where 0 means nothing was thrown.
 * Host failures and read counts come from a FaultSys, which is armed before the call it is to
 * spoil and declared before the table that uses it. A number stays taken through end of file and
 * failed reads until a close frees it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ostream>
#include <string>
#include <vector>

#include "files/file_table.h"
#include "support/failure_check.h"
#include "support/fault_sys.h"
#include "support/outside_tools.h"
#include "support/temp_folder.h"

namespace yg {
namespace {

using testing::Call;
using testing::ErrorOf;
using testing::FaultSys;
using testing::Opening;
using testing::RunTool;
using testing::TempFolder;
using testing::WriteBytes;

// The label in what is printed on a failure and, with other characters turned into underscores,
// also names the test, so no two cases may share one. The bytes are a std::string with its own
// length, which lets a case hold NULs.
struct ReadCase {
  const char* what;
  std::string bytes;
  std::vector<std::string> lines;  // the next ReadLine then fails with 62

  friend void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.what; }
};

class LineRules : public ::testing::TestWithParam<ReadCase> {};

TEST_P(LineRules, ReadsTheLinesThenEndOfFile) {
  const ReadCase& c = GetParam();
  TempFolder folder;
  WriteBytes(folder / "in.txt", c.bytes);
  TextStore store;
  FileTable files;
  files.OpenTextFile(folder / "in.txt", 1, FileMode::kReading);
  // The rule behind the cases: a CR ends a line and takes one LF after it along, while an LF with
  // no CR before it is data. A CR straight after such an LF, or after a run of them, is data too,
  // but just the first: in a LF CR CR b the second CR ends the line, giving a LF CR and then b.
  // NULs are dropped, and 0x1a ends the data wherever it stands, so an unfinished abc before it
  // still comes out as a line.
  for (const std::string& expected : c.lines) {
    Text line = files.ReadLine(store, 1);
    EXPECT_EQ(line.bytes(), expected);
  }
  EXPECT_EQ(ErrorOf([&] { files.ReadLine(store, 1); }), kInputPastEndOfFile);
  // Once ended, the data stays ended.
  EXPECT_EQ(ErrorOf([&] { files.ReadLine(store, 1); }), kInputPastEndOfFile);
  EXPECT_TRUE(files.isOpen(1));
  files.CloseTextFile(1);
  EXPECT_EQ(store.intermediates(), 0);
}

using namespace std::string_literals;

// Literals with a NUL carry the s suffix, since a plain const char* would stop at the NUL. Those
// with \x1a are split in two because a hex escape runs on through any following a to f. In the
// cases with 511 bytes, the CR fills a 512-byte block exactly, so whether an LF belongs to it is
// known only from the next block.
INSTANTIATE_TEST_SUITE_P(
    TextFile, LineRules,
    ::testing::Values(
        ReadCase{"configuration",
                 "C:\\Ansi\\\r\nC:\\Telegard\\Afiles\\Logon.ans\r\n",
                 {"C:\\Ansi\\", "C:\\Telegard\\Afiles\\Logon.ans"}},
        ReadCase{"third line never looked at", "a\r\nb\r\nc\r\n", {"a", "b", "c"}},
        ReadCase{"last line without CR", "abc\r\ndef", {"abc", "def"}},
        ReadCase{"empty file", "", {}}, ReadCase{"empty line", "\r\n", {""}},
        ReadCase{"CR alone ends a line", "a\rb\r", {"a", "b"}},
        ReadCase{"CR then CR LF", "a\r\r\n", {"a", ""}},
        ReadCase{"CR at the end of the data", "a\r", {"a"}},
        ReadCase{"LF ends nothing", "a\nb\nc\n", {"a\nb\nc\n"}},
        ReadCase{"CR after LF kept", "a\n\rb\r\n", {"a\n\rb"}},
        ReadCase{"CR after LF run kept", "a\n\n\rb\r", {"a\n\n\rb"}},
        ReadCase{"only one CR after the LF run", "a\n\r\rb", {"a\n\r", "b"}},
        ReadCase{"LF first", "\n\r\r\nz", {"\n\r", "z"}},
        ReadCase{"Ctrl-Z ends the data",
                 "abc\x1a"
                 "def\r\n",
                 {"abc"}},
        ReadCase{"Ctrl-Z first",
                 "\x1a"
                 "abc\r\n",
                 {}},
        ReadCase{"Ctrl-Z after CR",
                 "a\r\x1a"
                 "b\r\n",
                 {"a"}},
        ReadCase{"Ctrl-Z on a line of its own", "a\r\n\x1a\r\n", {"a"}},
        ReadCase{"NUL dropped", "a\0b\0\r\n"s, {"ab"}},
        ReadCase{"line of NULs is empty", "\0\0\r\nx"s, {"", "x"}},
        ReadCase{"blanks and tabs kept", " \ta b\t \r\n", {" \ta b\t "}},
        ReadCase{"quotes and commas kept", "\"a,b\", c\r\n", {"\"a,b\", c"}},
        ReadCase{"high bytes kept", "\xfa\xff\x80\r\n", {"\xfa\xff\x80"}},
        ReadCase{"CR LF across blocks",
                 std::string(511, 'x') + "\r\ny\r\n",
                 {std::string(511, 'x'), "y"}},
        ReadCase{"CR ends the block, next byte starts a line",
                 std::string(511, 'x') + "\rz\r\n",
                 {std::string(511, 'x'), "z"}},
        ReadCase{"line of one work area", std::string(255, 'w') + "\r\n", {std::string(255, 'w')}},
        ReadCase{"line just past a work area",
                 std::string(256, 'w') + "\r\nv",
                 {std::string(256, 'w'), "v"}},
        ReadCase{"line over several blocks", std::string(1500, 'q'), {std::string(1500, 'q')}},
        ReadCase{"longest text", std::string(32767, 'L') + "\r\n", {std::string(32767, 'L')}}),
    [](const ::testing::TestParamInfo<ReadCase>& info) {
      // GoogleTest takes letters, digits and underscores in a name, so "CR then CR LF" becomes
      // CR_then_CR_LF. The cast is needed because isalnum is undefined for negative char values.
      std::string name;
      for (const char* p = info.param.what; *p != '\0'; ++p) {
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      }
      return name;
    });

TEST(TextFileRead, TakesOneHostReadPerBlock) {
  TempFolder folder;
  WriteBytes(folder / "YULCFG.DAT", "C:\\Ansi\\\r\nC:\\Telegard\\Afiles\\Logon.ans\r\n");
  FaultSys sys;
  TextStore store;
  FileTable files(sys);
  files.OpenTextFile(folder / "YULCFG.DAT", 1, FileMode::kReading);
  Text first = files.ReadLine(store, 1);
  Text second = files.ReadLine(store, 1);
  files.CloseTextFile(1);
  // The file is 40 bytes: 8 + 2 for the first line and 28 + 2 for the second. One request for 512
  // brings them all, and the second ReadLine is served from the buffer, with no further read to
  // look past the last LF.
  EXPECT_EQ(sys.readSizes(), std::vector<std::size_t>{512});

  // 1300 is 512 + 512 + 276. The short third block is not taken for the end, and as the file has
  // no CR, the line ends only when a fourth read returns nothing.
  WriteBytes(folder / "long", std::string(1300, 'a'));
  FaultSys sys2;
  FileTable files2(sys2);
  files2.OpenTextFile(folder / "long", 1, FileMode::kReading);
  Text line = files2.ReadLine(store, 1);
  EXPECT_EQ(line.size(), 1300u);
  // Three blocks with data, and the one that finds the end.
  EXPECT_EQ(sys2.readSizes(), std::vector<std::size_t>(4, 512));
}

TEST(TextFileRead, LineLimits) {
  TempFolder folder;
  WriteBytes(folder / "too-long", std::string(32768, 'L') + "\r\n");
  WriteBytes(folder / "line", std::string(300, 's') + "\r\n");
  {
    TextStore store;
    FileTable files;
    files.OpenTextFile(folder / "too-long", 1, FileMode::kReading);
    EXPECT_EQ(ErrorOf([&] { files.ReadLine(store, 1); }), kIllegalFunctionCall);
    EXPECT_TRUE(files.isOpen(1));  // a failing ReadLine leaves the file open
    EXPECT_EQ(store.used(), 0u);
  }
  {
    // The line needs 300 bytes, so a store of 299 is one short, and the store of 300 below is
    // filled to its last byte.
    TextStore store(299);
    FileTable files;
    files.OpenTextFile(folder / "line", 1, FileMode::kReading);
    EXPECT_EQ(ErrorOf([&] { files.ReadLine(store, 1); }), kOutOfStringSpace);
  }
  {
    TextStore store(300);
    FileTable files;
    files.OpenTextFile(folder / "line", 1, FileMode::kReading);
    Text line = files.ReadLine(store, 1);
    EXPECT_EQ(line.size(), 300u);
    EXPECT_EQ(store.used(), 300u);
  }
}

TEST(TextFileRead, RefusedOpens) {
  TempFolder folder;
  WriteBytes(folder / "file", "x\r\n");
  ::mkdir((folder / "dir").c_str(), 0755);
  ::mkfifo((folder / "fifo").c_str(), 0644);
  // A folder missing on the way is kPathNotFound, and so is a plain file where a folder is needed;
  // kFileNotFound is for the last name. The name with a NUL must not reach the host as a C string:
  // cut at the NUL it would be "file", which exists and would open.
  struct Case {
    std::string name;
    std::uint16_t error;
  } cases[] = {
      {folder / "YULCFG.DAT", kFileNotFound},
      {folder / "missing/YULCFG.DAT", kPathNotFound},
      {folder / "file/YULCFG.DAT", kPathNotFound},
      {folder / "dir", kPathFileAccessError},
      // A pipe would hold the open until a writer came, /dev/zero never end.
      {folder / "fifo", kPathFileAccessError},
      {"/dev/zero", kPathFileAccessError},
      {"", kFileNotFound},
      {folder / "file\0x"s, kFileNotFound},
  };
  for (const Case& c : cases) {
    FileTable files;
    EXPECT_EQ(ErrorOf([&] { files.OpenTextFile(c.name, 1, FileMode::kReading); }), c.error)
        << c.name;
    EXPECT_FALSE(files.isOpen(1));
  }
}

// A file whose flags cannot be read is not taken: its reads could not be told
// to wait.
TEST(TextFileRead, AFileWhoseFlagsCannotBeReadIsNotOpened) {
  TempFolder folder;
  WriteBytes(folder / "file", "x\r\n");
  FaultSys sys;
  sys.FailAt(Call::kFileFlags, 1, EBADF);
  FileTable files(sys);
  EXPECT_EQ(ErrorOf([&] { files.OpenTextFile(folder / "file", 1, FileMode::kReading); }),
            kFileNotFound);
  EXPECT_FALSE(files.isOpen(1));
}

// A host where another user puts a link of theirs, to nowhere, in the place of
// the folder of a file that was not found, right after the lookup.
class LinkInTheFoldersPlace : public FaultSys {
 public:
  explicit LinkInTheFoldersPlace(std::string folder) : folder_(std::move(folder)) {}
  // The swap is made inside the failed open itself, so it falls between the table's lookup of the
  // file and its look at the folder. The name is compared bare because it arrives relative to a
  // folder handle. With swapped_ it happens once; a second rename would act on the link instead of
  // the folder.
  int Open(int folder, const char* name, int flags, mode_t mode) override {
    const int fd = FaultSys::Open(folder, name, flags, mode);
    if (fd < 0 && errno == ENOENT && !swapped_ && std::string(name) == "YULCFG.DAT") {
      swapped_ = true;
      ::rename(folder_.c_str(), (folder_ + ".old").c_str());
      ::symlink("nowhere", folder_.c_str());
      ::lchown(folder_.c_str(), 2002, 2002);
      // The calls above may have changed errno, and the table must see the failure of the open.
      errno = ENOENT;
    }
    return fd;
  }

 private:
  std::string folder_;
  bool swapped_ = false;
};

// Whether a missing file's folder is there is looked at under the rules the
// file was: in a run of root, another user's link in the folder's place is
// refused, not followed.
TEST(TextFileRead, AMissingFilesFolderIsLookedAtAsTheFileWas) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another user";
  TempFolder folder;
  ::mkdir((folder / "board").c_str(), 0755);
  LinkInTheFoldersPlace sys(folder / "board");
  sys.RunAs(0);
  FileTable files(sys);
  // The link leads nowhere, so following it would report a missing folder, kPathNotFound. The
  // access error shows that it was refused.
  EXPECT_EQ(
      ErrorOf([&] { files.OpenTextFile(folder / "board/YULCFG.DAT", 1, FileMode::kReading); }),
      kPathFileAccessError);
  EXPECT_FALSE(files.isOpen(1));
}

TEST(TextFileRead, FileDatedAfter2038) {
  // A 32-bit system's stat refuses such a file unless time_t is 64 bits wide.
  TempFolder folder;
  WriteBytes(folder / "YULCFG.DAT", "ansi/\r\nlogon.ans\r\n");
  ASSERT_EQ(RunTool({"touch", "-d", "2040-12-22 12:00 UTC", folder / "YULCFG.DAT"}), 0);
  TextStore store;
  FileTable files;
  files.OpenTextFile(folder / "YULCFG.DAT", 1, FileMode::kReading);
  EXPECT_EQ(files.ReadLine(store, 1).bytes(), "ansi/");
  EXPECT_EQ(files.ReadLine(store, 1).bytes(), "logon.ans");
  files.CloseTextFile(1);
}

TEST(TextFileRead, HostRefusalsOfTheOpen) {
  TempFolder folder;
  WriteBytes(folder / "file", "x\r\n");
  struct Case {
    int err;
    std::uint16_t error;
  } cases[] = {
      {EACCES, kPathFileAccessError}, {EPERM, kPathFileAccessError}, {EMFILE, kFileNotFound},
      {ENFILE, kFileNotFound},        {EBUSY, kPermissionDenied},    {EAGAIN, kPermissionDenied},
      {ENOMEM, kOutOfMemory},         {EIO, kDeviceIoError},         {ENXIO, kDeviceUnavailable},
      {ENOMEDIUM, kDiskNotReady},     {EINVAL, kFileNotFound},
  };
  // Running out of handles, EMFILE or ENFILE, is kFileNotFound at an open for reading, while an
  // open for writing reports kTooManyFiles.
  for (const Case& c : cases) {
    FaultSys sys;
    sys.FailOpen(Opening::kRead, 1, c.err);
    FileTable files(sys);
    EXPECT_EQ(ErrorOf([&] { files.OpenTextFile(folder / "file", 1, FileMode::kReading); }), c.error)
        << c.err;
    EXPECT_FALSE(files.isOpen(1));
  }
}

TEST(TextFileRead, HostRefusalsOfARead) {
  TempFolder folder;
  WriteBytes(folder / "file", "x\r\n");
  struct Case {
    int err;
    std::uint16_t error;
  } cases[] = {
      {EIO, kDeviceIoError},          {EISDIR, kPathFileAccessError},
      {EACCES, kPathFileAccessError}, {EAGAIN, kPermissionDenied},
      {EINVAL, kPathFileAccessError}, {ENOMEDIUM, kDiskNotReady},
      {EMEDIUMTYPE, kDiskMediaError}, {ENODEV, kDeviceUnavailable},
  };
  // The step matters as well as the errno: EINVAL is kFileNotFound at the open but
  // kPathFileAccessError at a read.
  for (const Case& c : cases) {
    FaultSys sys;
    sys.FailAt(Call::kRead, 1, c.err);
    TextStore store;
    FileTable files(sys);
    files.OpenTextFile(folder / "file", 1, FileMode::kReading);
    EXPECT_EQ(ErrorOf([&] { files.ReadLine(store, 1); }), c.error) << c.err;
    EXPECT_TRUE(files.isOpen(1));
  }
}

TEST(TextFileRead, NumbersInUseAndOutOfRange) {
  TempFolder folder;
  WriteBytes(folder / "file", "x\r\n");
  FileTable files;
  files.OpenTextFile(folder / "file", 1, FileMode::kReading);
  EXPECT_EQ(ErrorOf([&] { files.OpenTextFile(folder / "file", 1, FileMode::kReading); }),
            kFileAlreadyOpen);
  EXPECT_EQ(ErrorOf([&] { files.OpenTextFile(folder / "file", 1, FileMode::kWriting); }),
            kFileAlreadyOpen);
  // 255 is the last number in range. The same file may be open for reading under two numbers at
  // once; what cannot be shared is the number.
  files.OpenTextFile(folder / "file", 255, FileMode::kReading);
  EXPECT_EQ(ErrorOf([&] { files.OpenTextFile(folder / "file", 0, FileMode::kReading); }),
            kIllegalFunctionCall);
  EXPECT_EQ(ErrorOf([&] { files.OpenTextFile(folder / "file", 256, FileMode::kReading); }),
            kIllegalFunctionCall);
  // A file open for reading takes no lines, and a closed number nothing.
  EXPECT_EQ(ErrorOf([&] { files.WriteLine(1, "x"); }), kIllegalFunctionCall);
  TextStore store;
  EXPECT_EQ(ErrorOf([&] { files.ReadLine(store, 2); }), kIllegalFunctionCall);
  files.CloseTextFile(1);
  EXPECT_FALSE(files.isOpen(1));
  // Closing a number that is closed, was never opened or is out of range does nothing, whereas
  // opening number 0 is an error.
  EXPECT_EQ(ErrorOf([&] { files.CloseTextFile(1); }), 0);
  EXPECT_EQ(ErrorOf([&] { files.CloseTextFile(7); }), 0);
  EXPECT_EQ(ErrorOf([&] { files.CloseTextFile(0); }), 0);
  files.OpenTextFile(folder / "file", 1, FileMode::kReading);  // the number is free again
  files.CloseAllFiles();
  EXPECT_FALSE(files.isOpen(1));
  EXPECT_FALSE(files.isOpen(255));
}

TEST(TextFileRead, FailuresNameTheCallersPlace) {
  TempFolder folder;
  FileTable files;
  // Taken on a line of its own and handed in, the place differs from the line of the call, so a
  // table that recorded the lambda's line or one of its own would fail the compare.
  const auto here = std::source_location::current();
  const Place place = testing::PlaceOfFailure(
      [&] { files.OpenTextFile(folder / "YULCFG.DAT", 1, FileMode::kReading, here); });
  EXPECT_EQ(place, PlaceOf(here));
  EXPECT_EQ(testing::ErrorOf(
                [&] { files.OpenTextFile(folder / "YULCFG.DAT", 1, FileMode::kReading, here); }),
            kFileNotFound);
}

TEST(TextFileRead, CloseRefusedStillFreesTheNumber) {
  TempFolder folder;
  WriteBytes(folder / "file", "x\r\n");
  FaultSys sys;
  sys.FailCloseOf(Opening::kRead, 1, EIO);
  FileTable files(sys);
  files.OpenTextFile(folder / "file", 1, FileMode::kReading);
  // On Linux the handle is gone even when close reports an error, so the table passes the error on
  // but must not keep the number for another try.
  EXPECT_EQ(ErrorOf([&] { files.CloseTextFile(1); }), kDeviceIoError);
  EXPECT_FALSE(files.isOpen(1));
}

}  // namespace
}  // namespace yg
