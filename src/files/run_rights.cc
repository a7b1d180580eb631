/*
 * Looks at who owns the current directory and, when root runs in another user's, swaps root's
 * groups, group and user for that owner's. TakeBoardUsersRights settles the short cases first: a
 * runner who is not root, then a directory of root's, which CheckRootsBoard judges by who else may
 * write there. A step that fails ends in Refusal, so the caller gets a text and not an errno.
 */
#include "files/run_rights.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "files/others_may_write.h"
#include "system/fd.h"

namespace yg {
namespace {

constexpr const char* kRunAsBoardUser = ": run yulegram as the board's user";

RunRights Refusal(const std::string& why) {
  return RunRights{RunRights::Taken::kRefused, "yulegram: " + why + kRunAsBoardUser};
}

// Root's own board: root's rights stay, and only a directory that no other user
// could have filled may hold what decides what the run does.
RunRights CheckRootsBoard(Sys& sys, int directory, const struct stat& st) {
  OtherWriters writers = OtherWriters::kNone;
  if (auto fault = FindOtherWriters(sys, directory, st, HostOp::kOpenRead, &writers)) {
    return Refusal("the current directory: " + HostFaultText(*fault));
  }
  // A sticky directory (mode 1777, say) passes despite other writers: they may add names there,
  // but not rename or remove root's.
  if (writers == OtherWriters::kNone || (st.st_mode & S_ISVTX) != 0) {
    return RunRights{RunRights::Taken::kRootsOwn, {}};
  }
  return Refusal(std::string("the current directory can be changed by another user") +
                 (writers == OtherWriters::kByAcl ? " through its ACL" : ""));
}

}  // namespace

RunRights TakeBoardUsersRights(Sys& sys) {
  if (sys.EffectiveUser() != 0) return RunRights{};
  const int fd = OpenRetrying(sys, AT_FDCWD, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Refusal(std::string("the current directory: ") + std::strerror(errno));
  Fd directory(sys, fd);
  struct stat st {};
  if (sys.Fstat(fd, &st) != 0) {
    return Refusal(std::string("the current directory: ") + std::strerror(errno));
  }
  if (st.st_uid == 0) return CheckRootsBoard(sys, fd, st);

  const std::string uid = std::to_string(st.st_uid);
  const passwd* account = getpwuid(st.st_uid);
  if (account == nullptr) {
    return Refusal("the current directory's owner, user " + uid + ", has no account");
  }
  // Copied, because getpwuid's record is static storage that a later lookup may overwrite.
  const std::string name = account->pw_name;
  const gid_t group = account->pw_gid;
  std::vector<gid_t> groups(64);
  int count = static_cast<int>(groups.size());
  // When the array is too small, count comes back as the number needed: with 70 groups the first
  // call fails at 64, the array grows to 134, and the second call sets count to 70.
  while (getgrouplist(name.c_str(), group, groups.data(), &count) < 0) {
    groups.resize(static_cast<std::size_t>(count) + 64);
    count = static_cast<int>(groups.size());
  }
  groups.resize(static_cast<std::size_t>(count));
  // The groups and the group first: once the user is given up, they cannot be.
  if (sys.SetGroups(groups.size(), groups.data()) != 0 || sys.SetResGid(group, group, group) != 0 ||
      sys.SetResUid(st.st_uid, st.st_uid, st.st_uid) != 0) {
    // The groups may have changed already by now, so a refused process is no longer quite root's
    // either and must not go on.
    return Refusal("cannot take the rights of " + name + ", the current directory's owner (" +
                   std::strerror(errno) + ")");
  }
  // Success is checked by its effect as well, before the caller is told that root is gone.
  if (sys.EffectiveUser() != st.st_uid) {
    return Refusal("cannot take the rights of " + name + ", the current directory's owner");
  }
  return RunRights{RunRights::Taken::kBoardUsers, {}};
}

}  // namespace yg
