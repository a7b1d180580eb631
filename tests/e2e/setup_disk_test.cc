// The setup dialog saving onto a full disk: the old configuration survives.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "harness/running_program.h"
#include "harness/virtual_terminal.h"
#include "support/temp_folder.h"

namespace yg::e2e {
namespace {

// A small tmpfs mounted over a fresh folder for the test's lifetime.
class SmallDisk {
 public:
  // The folder, as a member, exists before this body runs and goes only after the destructor's
  // body, so the tmpfs is unmounted before its mount point goes.
  SmallDisk() { mounted_ = mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=64k") == 0; }
  ~SmallDisk() {
    // MNT_DETACH takes the mount out of the tree even while a file on it is still open.
    if (mounted_) umount2(dir.path().c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  // Takes every byte that is left.
  void Fill() const {
    std::ofstream filler(dir.File("filler"), std::ios::binary);
    std::string block(4096, 'f');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
      // Pushes each block past the stream's buffer: when there is no room the stream fails, and
      // the next write ends the loop.
      filler.flush();
    }
  }
  testing::TempFolder dir;

 private:
  bool mounted_ = false;
};

TEST(SetupOnAFullDisk, ReportsDiskFullOnceAndKeepsTheOldFile) {
  SmallDisk disk;
  if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  const std::string old = "old/\r\nold.ans\r\n";
  disk.dir.Write("YULCFG.DAT", old);
  disk.dir.Write("answers", "/srv/ansi/\r/srv/bbs/logon.ans\ry");
  // Comes after both files are written, as they need room themselves.
  disk.Fill();

  RunOptions options;
  options.workDir = disk.dir.path();
  options.args = {"setup"};
  options.stdinPath = disk.dir.File("answers");
  RunningProgram program(options);
  ExitStatus status = program.WaitExit();
  EXPECT_TRUE(status.Ok()) << status.Describe();

  const VirtualTerminal& s = program.screen();
  EXPECT_EQ(s.RowText(11), "Is this all correct? [Y/n]: Y") << s.Dump();
  EXPECT_EQ(s.RowText(12), "");
  // These 34 characters stop inside "at address", so the address itself is not compared.
  EXPECT_EQ(s.RowText(13).substr(0, 34), "Disk full in module RERE     at ad") << s.Dump();
  int reports = 0;
  // Adds 1 for each row that begins with the report.
  for (int row = 1; row <= 25; ++row) reports += s.RowText(row).find("Disk full") == 0;
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(disk.dir.Read("YULCFG.DAT"), old);
  // A partly written file left under some other name would fail here.
  for (const auto& entry : std::filesystem::directory_iterator(disk.dir.path())) {
    std::string name = entry.path().filename();
    EXPECT_TRUE(name == "YULCFG.DAT" || name == "answers" || name == "filler") << name;
  }
}

}  // namespace
}  // namespace yg::e2e
