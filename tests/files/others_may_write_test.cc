/*
 * Asks who besides root may write a file or folder, in three ways: from mode bits in a hand-filled
 * stat, from ACLs that setfacl puts on real files, and from ACL bytes built in the test. For the
 * setfacl cases, Ask makes the entry, opens it and hands the descriptor with its stat to
 * FindOtherWriters, whose answer is compared with the table. The last two tests fail the attribute
 * read through FaultSys, which shows both which errors become faults and whether the ACL was read
 * at all.
 */
#include "files/others_may_write.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/fault_sys.h"
#include "support/outside_tools.h"
#include "support/temp_folder.h"

namespace yg {
namespace {

using testing::Call;
using testing::FaultSys;
using testing::RunTool;
using testing::TempFolder;
using testing::WriteBytes;

// No file is needed: mode and group go into a zeroed stat. Group write counts only for a group
// other than 0, so 0775 gives false with group 0 and true with group 100. The sticky bit in 01777
// does not soften the answer.
TEST(OthersMayWrite, AnyoneOrAGroupOtherThanRoots) {
  struct Case {
    const char* what;
    mode_t mode;
    gid_t group;
    bool othersMayWrite;
  } cases[] = {
      {"a folder only its owner may write", S_IFDIR | 0755, 100, false},
      {"a folder its group may write, the group root's", S_IFDIR | 0775, 0, false},
      {"a folder its group may write, another group", S_IFDIR | 0775, 100, true},
      {"a folder anyone may write", S_IFDIR | 0757, 0, true},
      {"a sticky folder anyone may write", S_IFDIR | 01777, 0, true},
      {"a file its group may write, another group", S_IFREG | 0620, 100, true},
      {"a file anyone may write", S_IFREG | 0602, 0, true},
      {"a set-user-id file only its owner may write", S_IFREG | 04755, 100, false},
  };
  for (const Case& c : cases) {
    struct stat st {};
    st.st_mode = c.mode;
    st.st_gid = c.group;
    EXPECT_EQ(ModeLetsOthersWrite(st), c.othersMayWrite) << c.what;
  }
}

// Who else may write a file or folder of root's, given its mode and ACL as
// setfacl makes them.
class AclOfRootsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to a group";
    // `command -v` is built into the shell, so it has to run through sh; any status but 0 skips
    // the tests instead of failing them.
    if (RunTool({"sh", "-c", "command -v setfacl >/dev/null"}) != 0) {
      GTEST_SKIP() << "needs setfacl (package acl)";
    }
  }
  // The answer for `name`, made as a folder or a file with `mode` and
  // `group`, after setfacl has been given `acl`.
  static OtherWriters Ask(const std::string& name, bool folder, mode_t mode, gid_t group,
                          const std::vector<std::string>& acl) {
    // The order of the calls below matters: chown can clear set-id bits, so chmod follows it, and
    // chmod, unlike mkdir, is not cut by the umask. setfacl comes last, because on a file whose
    // ACL has a mask chmod changes that mask.
    if (folder) {
      ::mkdir(name.c_str(), 0700);
    } else {
      WriteBytes(name, "bytes");
    }
    ::chown(name.c_str(), 0, group);
    ::chmod(name.c_str(), mode);
    std::vector<std::string> command{"setfacl"};
    command.insert(command.end(), acl.begin(), acl.end());
    command.push_back(name);
    if (!acl.empty()) {
      EXPECT_EQ(RunTool(command), 0) << name;
    }
    const int fd = ::open(name.c_str(), (folder ? O_PATH : O_RDONLY) | O_CLOEXEC);
    EXPECT_GE(fd, 0) << name;
    struct stat st {};
    ::fstat(fd, &st);
    OtherWriters found = OtherWriters::kNone;
    const auto fault = FindOtherWriters(RealSys(), fd, st, HostOp::kOpenRead, &found);
    // `found` starts as kNone, so a fault could pass for the kNone that many cases expect; this
    // check reports it.
    EXPECT_FALSE(fault) << name << ": " << (fault ? HostFaultText(*fault) : "");
    ::close(fd);
    return found;
  }
  TempFolder folder;
};

// An entry counts only with the rights its mask leaves: u:65534:rw under m::r comes down to read,
// so the answer is kNone. kByMode is write that the mode itself gives a foreign group or others,
// kByAcl is write that only an entry gives. A folder's default entries count although they give no
// access to the folder itself, since files made in it inherit them.
TEST_F(AclOfRootsFile, EntriesThatLetAnotherUserWrite) {
  using W = OtherWriters;
  constexpr gid_t kOtherGroup = 1234;
  struct Case {
    const char* what;
    bool folder;
    mode_t mode;
    gid_t group;
    // Arguments for setfacl before the name; when empty, setfacl is not run and the mode stands
    // alone.
    std::vector<std::string> acl;
    W expected;
  } cases[] = {
      {"no ACL", false, 0644, 0, {}, W::kNone},
      {"a named user with write", false, 0644, 0, {"-m", "u:65534:rw"}, W::kByAcl},
      {"a named user with write that the mask takes",
       false,
       0644,
       0,
       {"-m", "u:65534:rw,m::r"},
       W::kNone},
      {"a named user who may only read", false, 0644, 0, {"-m", "u:65534:r"}, W::kNone},
      {"root named with write", false, 0644, 0, {"-m", "u:0:rw"}, W::kNone},
      {"a named group with write", false, 0644, 0, {"-m", "g:65534:rw"}, W::kByAcl},
      {"root's group named with write", false, 0644, 0, {"-m", "g:0:rw"}, W::kNone},
      {"another owning group with write", false, 0644, kOtherGroup, {"-m", "g::rw"}, W::kByMode},
      {"another owning group, write masked",
       false,
       0644,
       kOtherGroup,
       {"-m", "g::rw,u:0:r,m::r"},
       W::kNone},
      {"others with write", false, 0644, 0, {"-m", "o::rw"}, W::kByMode},
      {"a folder with a named user who writes", true, 0755, 0, {"-m", "u:65534:rwx"}, W::kByAcl},
      {"a folder's default named user", true, 0755, 0, {"-d", "-m", "u:65534:rwx"}, W::kByAcl},
      {"a folder's default named user, write masked",
       true,
       0755,
       0,
       {"-d", "-m", "u:65534:rwx,m::rx"},
       W::kNone},
      {"a folder's default for others", true, 0755, 0, {"-d", "-m", "o::rwx"}, W::kByAcl},
      {"a folder's default that no one else writes by",
       true,
       0755,
       0,
       {"-d", "-m", "u:65534:rx,g:0:rwx"},
       W::kNone},
      // Root's new files take the folder's group only from a set-group-id folder.
      {"a default owning group's write, the folder set-group-id",
       true,
       02755,
       kOtherGroup,
       {"-d", "-m", "g::rwx"},
       W::kByAcl},
      {"a default owning group's write, new files root's group",
       true,
       0755,
       kOtherGroup,
       {"-d", "-m", "g::rwx"},
       W::kNone},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = folder / ("case" + std::to_string(++n));
    EXPECT_EQ(Ask(name, c.folder, c.mode, c.group, c.acl), c.expected) << c.what;
  }
}

TEST(AclBytes, WhatCannotBeReadAsAnAclLetsOthersWrite) {
  // Builds one entry: 16-bit tag, 16-bit rights, 32-bit id, each low byte first. entry(0x02, 6,
  // 1000) gives the bytes 02 00 06 00 e8 03 00 00.
  const auto entry = [](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
    std::string bytes;
    for (std::uint32_t v : {std::uint32_t{tag}, std::uint32_t{perm}}) {
      bytes += static_cast<char>(v & 0xff);
      bytes += static_cast<char>(v >> 8);
    }
    for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>((id >> shift) & 0xff);
    return bytes;
  };
  // The length is passed because the literal holds zero bytes; without it the string would end
  // after the first byte.
  const std::string version2("\x02\0\0\0", 4);
  const std::string owner = entry(0x01, 7, 0xffffffff);
  const std::string group = entry(0x04, 5, 0xffffffff);
  const std::string other = entry(0x20, 5, 0xffffffff);
  const std::string plain = version2 + owner + group + other;
  // Some malformed cases have nothing but their form to make them true: the other version carries
  // the same three entries as `plain`, and the entry cut to 5 bytes would grant only read (4).
  struct Case {
    const char* what;
    std::string bytes;
    bool othersWrite;
  } cases[] = {
      {"the owner, the group and others, none of them another writer", plain, false},
      {"a named user with write, no mask", plain + entry(0x02, 6, 1000), true},
      {"another version", std::string("\x03\0\0\0", 4) + owner + group + other, true},
      {"an entry cut short", plain + entry(0x02, 4, 1000).substr(0, 5), true},
      {"no header", std::string("\x02\0", 2), true},
      {"an entry of an unknown kind with write", plain + entry(0x40, 2, 1000), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AclLetsOthersWrite(c.bytes, 0), c.othersWrite) << c.what;
  }
}

// A directory's default ACL is always asked: the mode bits say nothing of it.
TEST(OthersMayWrite, AnAclThatCannotBeReadIsAFault) {
  TempFolder folder;
  ::mkdir((folder / "dir").c_str(), 0755);
  const int fd = ::open((folder / "dir").c_str(), O_PATH | O_CLOEXEC);
  struct stat st {};
  ::fstat(fd, &st);
  // ENOTSUP and ENODATA mean there is no ACL, so the answer is kNone; EIO and EACCES leave it
  // unknown and come back as faults.
  struct Case {
    int err;
    bool fault;
  } cases[] = {{EIO, true}, {EACCES, true}, {ENOTSUP, false}, {ENODATA, false}};
  for (const Case& c : cases) {
    FaultSys sys;
    sys.FailAt(Call::kGetXattr, 1, c.err);
    // Starts as the wrong answer, so the kNone expected below has to be written by the call.
    OtherWriters found = OtherWriters::kByMode;
    const auto fault = FindOtherWriters(sys, fd, st, HostOp::kOpenRead, &found);
    EXPECT_EQ(fault.has_value(), c.fault) << c.err;
    if (fault) {
      EXPECT_EQ(fault->err, c.err);
    } else {
      EXPECT_EQ(found, OtherWriters::kNone) << c.err;
    }
  }
  ::close(fd);
}

// Group bits without write are a mask that lets no entry write: the ACL
// itself is not read. With them, it is (as root, a file of root's group).
TEST(OthersMayWrite, TheAclIsAskedOnlyWhereTheGroupBitsLetSomeWrite) {
  TempFolder folder;
  struct Case {
    mode_t mode;
    bool asked;
  } cases[] = {{0644, false}, {0604, false}, {0664, true}};
  for (const Case& c : cases) {
    if (c.asked && ::geteuid() != 0) continue;  // another group's write is the mode's
    const std::string name = folder / ("file" + std::to_string(c.mode));
    WriteBytes(name, "bytes");
    ::chmod(name.c_str(), c.mode);
    if (::geteuid() == 0) ::chown(name.c_str(), 0, 0);
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    ::fstat(fd, &st);
    FaultSys sys;
    // The injected EIO makes a read of the ACL visible: 0644 and 0604 never meet it, while 0664
    // must return it as a fault after one call.
    sys.FailAt(Call::kGetXattr, 1, EIO);
    OtherWriters found = OtherWriters::kByMode;
    const auto fault = FindOtherWriters(sys, fd, st, HostOp::kOpenRead, &found);
    EXPECT_EQ(fault.has_value(), c.asked) << std::oct << c.mode;
    EXPECT_EQ(sys.count(Call::kGetXattr), c.asked ? 1 : 0) << std::oct << c.mode;
    if (!c.asked) {
      EXPECT_EQ(found, OtherWriters::kNone);
    }
    ::close(fd);
  }
}

}  // namespace
}  // namespace yg
