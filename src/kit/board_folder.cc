/*
 * Decides whether a command may write in the current directory, and words the refusal when it may
 * not. LinkOnTheWay follows the shell's path one part at a time and looks at who owns its symbolic
 * links; NoBoardHere looks at YULCFG.DAT and its owner. Both return a line to report, or nothing
 * when they have no objection. The first calls the system directly and belongs before the rights
 * are taken, while the second goes through sys and judges by the effective user of that moment.
 */
#include "kit/board_folder.h"

#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "system/fd.h"
#include "system/host_fault.h"

namespace yg {
namespace {

std::string UserName(uid_t uid) {
  const passwd* account = ::getpwuid(uid);
  return account != nullptr ? account->pw_name : "user " + std::to_string(uid);
}

bool SameFile(const struct stat& a, const struct stat& b) {
  // Inode numbers repeat from one file system to another, so the device must match as well.
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The first symbolic link on `path` of another user's than root and `owner`.
std::optional<std::string> StrangersLink(const std::string& path, uid_t owner) {
  // The path walked so far, with the links already met replaced by their targets. For "/a//b" it
  // grows from "/a" to "/a/b": the empty part between the slashes has end equal to at and is
  // skipped.
  std::string walked;
  for (std::size_t at = 1; at <= path.size();) {
    std::size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    if (end > at) {
      walked += "/" + path.substr(at, end - at);
      struct stat st {};
      if (::lstat(walked.c_str(), &st) != 0) return std::nullopt;
      if (S_ISLNK(st.st_mode)) {
        if (st.st_uid != 0 && st.st_uid != owner) {
          return walked + ", a symbolic link of " + UserName(st.st_uid) + "'s";
        }
        // Later parts must be looked up below the link's real target, so that a ".." after it is
        // taken from there.
        char real[PATH_MAX];
        if (::realpath(walked.c_str(), real) == nullptr) return std::nullopt;
        walked = real;
        // Each part is added with its own slash in front, so the root is kept as an empty string
        // to avoid "//part".
        if (walked == "/") walked.clear();
      }
    }
    at = end + 1;
  }
  return std::nullopt;
}

}  // namespace

std::string CurrentDirectory() {
  char name[PATH_MAX];
  if (::getcwd(name, sizeof name) == nullptr) return ".";
  return name;
}

std::optional<std::string> LinkOnTheWay() {
  const char* pwd = ::getenv("PWD");
  if (pwd == nullptr || pwd[0] != '/') return std::nullopt;
  struct stat here {};
  struct stat named {};
  // A PWD that names another directory is not the way this run came.
  if (::stat(".", &here) != 0 || ::stat(pwd, &named) != 0 || !SameFile(here, named))
    return std::nullopt;
  // The owner of the directory reached is the one user besides root whose links are accepted.
  auto link = StrangersLink(pwd, here.st_uid);
  if (!link) return std::nullopt;
  char real[PATH_MAX];
  const std::string target = ::realpath(".", real) != nullptr ? real : ".";
  return "yulegram: the board's directory " + std::string(pwd) + " was reached through " + *link +
         ", which leads to " + target + ", a directory of " + UserName(here.st_uid) +
         "'s: nothing is written; run the command in the board's real directory";
}

std::optional<std::string> NoBoardHere(Sys& sys, const std::string& board) {
  // O_PATH needs no read permission on the file, and together with O_NOFOLLOW it opens a symbolic
  // link itself, so the owner judged below is the link's and not its target's.
  const int fd = sys.Open(AT_FDCWD, "YULCFG.DAT", O_PATH | O_NOFOLLOW | O_CLOEXEC, 0);
  if (fd < 0) {
    if (errno == ENOENT) {
      return "no YULCFG.DAT in " + board +
             ": run yulegram setup there, or the command in the board's directory";
    }
    return "YULCFG.DAT in " + board + ": " + HostErrorText(errno);
  }
  Fd config(sys, fd);
  struct stat st {};
  struct stat folder {};
  if (sys.Fstat(fd, &st) != 0) return "YULCFG.DAT in " + board + ": " + HostErrorText(errno);
  // Only a run with root's rights facing another user's file is refused. A run as an ordinary user
  // passes here whoever owns the file.
  if (sys.EffectiveUser() != 0 || st.st_uid == 0) return std::nullopt;
  const int here = sys.Open(AT_FDCWD, ".", O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
  if (here >= 0) {
    Fd cwd(sys, here);
    // User 0 is also what the zeroed struct holds when the directory could not be opened, so the
    // text below then names root as its owner.
    if (sys.Fstat(here, &folder) != 0) folder.st_uid = 0;
  }
  const std::string user = UserName(st.st_uid);
  return board + " is " + UserName(folder.st_uid) + "'s, but its YULCFG.DAT is " + user +
         "'s: a run as root keeps root's rights in a directory of root's and takes no file of "
         "another user's, so nothing is written; run the command as " +
         user + " (in " + user + "'s crontab), or give the directory to " + user + " (chown " +
         user + " " + board + ")";
}

}  // namespace yg
