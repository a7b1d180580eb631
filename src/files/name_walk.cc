#include "files/name_walk.h"

#include <fcntl.h>
#include <limits.h>

#include <cerrno>
#include <deque>

#include "files/others_may_write.h"

namespace yg {
namespace {

constexpr int kMaxLinks = 40;  // as the kernel allows when it follows a name

// The parts of a name between its slashes; a trailing slash asks for a directory.
void SplitInto(std::string_view name, std::deque<std::string>* parts, bool* directoryAsked) {
  std::deque<std::string> split;
  std::size_t pos = 0;
  while (pos <= name.size()) {
    std::size_t slash = name.find('/', pos);
    if (slash == std::string_view::npos) slash = name.size();
    if (slash > pos) split.emplace_back(name.substr(pos, slash - pos));
    pos = slash + 1;
  }
  *directoryAsked = !name.empty() && name.back() == '/';
  parts->insert(parts->begin(), split.begin(), split.end());
}

bool Sticky(const struct stat& st) {
  return (st.st_mode & S_ISVTX) != 0;
}

// What a walk lets through, by name.
struct WalkRules {
  // A last name that is not there is no failure: it is the file to be made.
  bool lastMayBeMissing = true;
  // A symbolic link at the end that names what is not all there is followed to that
  // name; otherwise kDanglingLink, as for a file to be written through it.
  bool danglingLinkFollowed = true;
  // The run has root's rights: it takes no directory, symbolic link or entry that
  // another user could have changed (the header says which).
  bool onlyRootsNames = false;
  // A last name that asks for a directory (a trailing slash) and is none, missing
  // or another file, is no file to be written: EISDIR, as the kernel's open
  // that may create answers. Otherwise, ENOTDIR for another file.
  bool slashNotWritten = false;
};

// The rules of a walk for a call of kind `op` by a run of `runner`.
WalkRules RulesFor(HostOp op, uid_t runner) {
  WalkRules rules;
  rules.danglingLinkFollowed = op != HostOp::kOpenWrite;
  rules.onlyRootsNames = runner == 0;
  rules.slashNotWritten = op == HostOp::kOpenWrite;
  return rules;
}

// One walk of one name: the parts still to take, the directory reached, the
// symbolic links followed on the way.
class Walk {
 public:
  Walk(Sys& sys, WalkRules rules, HostOp op, uid_t runner)
      : sys_(sys), rules_(rules), op_(op), runner_(runner) {}

  std::optional<HostFault> Run(std::string_view name, WalkedName* found);

 private:
  std::optional<HostFault> Fail(int err) const { return HostFault{op_, err}; }
  std::optional<HostFault> Refuse(std::string where, bool throughAcl = false) const {
    return HostFault{op_, kAnotherUsersName, std::move(where), throughAcl};
  }
  std::optional<HostFault> StartAt(bool root);
  std::optional<HostFault> AskWhoElseWrites();
  void ShowStep(const std::string& part);
  // The next part: a directory on the way, a symbolic link, or the last name.
  std::optional<HostFault> TakeStep(WalkedName* found);
  std::optional<HostFault> TakeMissing(int err, const std::string& part, bool last,
                                       WalkedName* found) const;
  std::optional<HostFault> FollowLink(int fd, const struct stat& st, bool last);
  std::optional<HostFault> Descend(Fd step, const struct stat& st, const std::string& part);
  std::optional<HostFault> TakeLast(const struct stat& st, const std::string& part,
                                    WalkedName* found) const;
  // Root's rules for the directory a name is taken from, and for what is taken.
  std::optional<HostFault> CheckDirectory() const;
  std::optional<HostFault> CheckEntry(const struct stat& st, const std::string& nameOnTheWay) const;

  Sys& sys_;
  const WalkRules rules_;
  const HostOp op_;  // the kind of call the faults are of
  const uid_t runner_;
  std::deque<std::string> parts_;
  bool directoryAsked_ = false;
  int links_ = 0;
  bool throughLink_ = false;
  Fd directory_;
  struct stat directorySt_ {};
  OtherWriters directoryWriters_ = OtherWriters::kNone;  // asked in runs as root only
  std::string dirPrefix_;
};

void Walk::ShowStep(const std::string& part) {
  if (part == ".") return;
  if (part == "..") {
    // The name as a person would write it; the walk itself went the real way up.
    if (dirPrefix_ == "/") return;
    const std::size_t cut =
        dirPrefix_.size() < 2 ? std::string::npos : dirPrefix_.rfind('/', dirPrefix_.size() - 2);
    const std::size_t start = cut == std::string::npos ? 0 : cut + 1;
    if (start < dirPrefix_.size() && dirPrefix_.compare(start, std::string::npos, "../") != 0) {
      dirPrefix_.resize(start);
      return;
    }
  }
  dirPrefix_ += part + "/";
}

std::optional<HostFault> Walk::StartAt(bool root) {
  const int fd = OpenRetrying(sys_, AT_FDCWD, root ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Fail(errno);
  directory_ = Fd(sys_, fd);
  if (sys_.Fstat(fd, &directorySt_) != 0) return Fail(errno);
  dirPrefix_.assign(root ? 1 : 0, '/');
  return AskWhoElseWrites();
}

std::optional<HostFault> Walk::AskWhoElseWrites() {
  directoryWriters_ = OtherWriters::kNone;
  // Another user's directory is refused whoever else may write it.
  if (!rules_.onlyRootsNames || directorySt_.st_uid != 0) return std::nullopt;
  return FindOtherWriters(sys_, directory_.get(), directorySt_, op_, &directoryWriters_);
}

std::optional<HostFault> Walk::CheckDirectory() const {
  if (!rules_.onlyRootsNames) return std::nullopt;
  std::string where = dirPrefix_.empty() ? "./" : dirPrefix_;
  if (directorySt_.st_uid != 0) return Refuse(std::move(where));
  if (directoryWriters_ != OtherWriters::kNone && !Sticky(directorySt_)) {
    return Refuse(std::move(where), directoryWriters_ == OtherWriters::kByAcl);
  }
  return std::nullopt;
}

std::optional<HostFault> Walk::CheckEntry(const struct stat& st,
                                          const std::string& nameOnTheWay) const {
  if (!rules_.onlyRootsNames) return std::nullopt;
  // A sticky directory that others may write keeps root's entries root's; a hard
  // symbolic link planted there could be anyone's file.
  const bool shared = directoryWriters_ != OtherWriters::kNone;
  if ((shared || S_ISLNK(st.st_mode)) && st.st_uid != 0) return Refuse(nameOnTheWay);
  if (shared && S_ISREG(st.st_mode) && st.st_nlink != 1) return Refuse(nameOnTheWay);
  return std::nullopt;
}

std::optional<HostFault> Walk::Run(std::string_view name, WalkedName* found) {
  *found = WalkedName{};
  if (name.empty()) return Fail(ENOENT);
  if (name.find('\0') != std::string_view::npos) return Fail(EINVAL);
  SplitInto(name, &parts_, &directoryAsked_);
  if (auto fault = StartAt(name.front() == '/')) return fault;
  if (parts_.empty()) parts_.emplace_back(".");  // "/" itself
  while (!parts_.empty()) {
    if (auto fault = TakeStep(found)) return fault;
  }
  found->throughLink = throughLink_;
  found->directory = std::move(directory_);
  found->dirPrefix = std::move(dirPrefix_);
  return std::nullopt;
}

std::optional<HostFault> Walk::TakeStep(WalkedName* found) {
  const std::string part = std::move(parts_.front());
  parts_.pop_front();
  const bool last = parts_.empty();
  if (auto fault = CheckDirectory()) return fault;
  const int fd =
      OpenRetrying(sys_, directory_.get(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return TakeMissing(errno, part, last, found);
  Fd step(sys_, fd);
  struct stat st {};
  if (sys_.Fstat(fd, &st) != 0) return Fail(errno);
  if (auto fault = CheckEntry(st, dirPrefix_ + part)) return fault;
  if (S_ISLNK(st.st_mode)) return FollowLink(fd, st, last);
  if (!last) return Descend(std::move(step), st, part);
  return TakeLast(st, part, found);
}

std::optional<HostFault> Walk::TakeMissing(int err, const std::string& part, bool last,
                                           WalkedName* found) const {
  // What a last symbolic link names is not written through unless all of it is there.
  if (err == ENOENT && throughLink_ && !rules_.danglingLinkFollowed) return Fail(kDanglingLink);
  if (err != ENOENT || !last || !rules_.lastMayBeMissing) return Fail(err);
  if (directoryAsked_ && rules_.slashNotWritten) return Fail(EISDIR);
  found->exists = false;
  found->name = part;
  return std::nullopt;
}

std::optional<HostFault> Walk::FollowLink(int fd, const struct stat& st, bool last) {
  if (++links_ > kMaxLinks) return Fail(ELOOP);
  // protected_symlinks: in a sticky directory that everybody may write, only the
  // runner's symbolic links and the directory owner's.
  if (Sticky(directorySt_) && (directorySt_.st_mode & S_IWOTH) != 0 && st.st_uid != runner_ &&
      st.st_uid != directorySt_.st_uid) {
    return Fail(EACCES);
  }
  char target[PATH_MAX];
  const ssize_t n = sys_.Readlink(fd, "", target, sizeof target);
  if (n < 0) return Fail(errno);
  if (static_cast<std::size_t>(n) == sizeof target) return Fail(ENAMETOOLONG);
  if (n == 0) return Fail(ENOENT);
  const std::string_view to(target, static_cast<std::size_t>(n));
  bool ignored = false;
  SplitInto(to, &parts_, &ignored);
  if (last) throughLink_ = true;
  if (to.front() == '/') {
    if (auto fault = StartAt(true)) return fault;
  }
  if (parts_.empty()) parts_.emplace_back(".");
  return std::nullopt;
}

std::optional<HostFault> Walk::Descend(Fd step, const struct stat& st, const std::string& part) {
  if (!S_ISDIR(st.st_mode)) return Fail(ENOTDIR);
  directory_ = std::move(step);
  directorySt_ = st;
  ShowStep(part);
  return AskWhoElseWrites();
}

std::optional<HostFault> Walk::TakeLast(const struct stat& st, const std::string& part,
                                        WalkedName* found) const {
  if (directoryAsked_ && !S_ISDIR(st.st_mode))
    return Fail(rules_.slashNotWritten ? EISDIR : ENOTDIR);
  found->exists = true;
  found->name = part;
  found->st = st;
  return std::nullopt;
}

// The walk of a name to be read, and whether the file it found decides what a
// run with root's rights does (`rootsRules`): then it must be root's, and no other
// user's to change by its mode (its ACL is asked once it is open).
std::optional<HostFault> LookForReading(Sys& sys, std::string_view name, bool decidesTheRun,
                                        WalkedName* found, bool* rootsRules) {
  const uid_t runner = sys.EffectiveUser();
  WalkRules rules = RulesFor(HostOp::kOpenRead, runner);
  rules.lastMayBeMissing = false;
  if (auto fault = Walk(sys, rules, HostOp::kOpenRead, runner).Run(name, found)) return fault;
  if (S_ISDIR(found->st.st_mode)) return HostFault{HostOp::kOpenRead, EISDIR};
  // The open alone of a pipe or a device could wait or act.
  if (!S_ISREG(found->st.st_mode)) return HostFault{HostOp::kOpenRead, kNotRegularFile};
  *rootsRules = decidesTheRun && rules.onlyRootsNames;
  if (*rootsRules && (found->st.st_uid != 0 || ModeLetsOthersWrite(found->st))) {
    return HostFault{HostOp::kOpenRead, kAnotherUsersName, found->dirPrefix + found->name};
  }
  return std::nullopt;
}

std::optional<HostFault> RefuseOtherWriters(Sys& sys, int fd, const WalkedName& found) {
  OtherWriters writers = OtherWriters::kNone;
  if (auto fault = FindOtherWriters(sys, fd, found.st, HostOp::kOpenRead, &writers)) return fault;
  if (writers == OtherWriters::kNone) return std::nullopt;
  return HostFault{HostOp::kOpenRead, kAnotherUsersName, found.dirPrefix + found.name,
                   writers == OtherWriters::kByAcl};
}

// The open did not wait; the reads may, as the reads of a file do.
std::optional<HostFault> ReadsMayWait(Sys& sys, int fd) {
  const int flags = sys.FileFlags(fd);
  if (flags < 0 || sys.SetFileFlags(fd, flags & ~O_NONBLOCK) != 0) {
    return HostFault{HostOp::kOpenRead, errno};
  }
  return std::nullopt;
}

}  // namespace

std::optional<HostFault> WalkName(Sys& sys, std::string_view name, HostOp op, WalkedName* found) {
  const uid_t runner = sys.EffectiveUser();
  return Walk(sys, RulesFor(op, runner), op, runner).Run(name, found);
}

std::optional<HostFault> OpenWalked(Sys& sys, const WalkedName& found, int flags, HostOp op,
                                    Fd* opened, struct stat* openedSt) {
  const int fd = OpenRetrying(sys, found.directory.get(), found.name.c_str(), flags | O_NOFOLLOW);
  // A symbolic link in the file's place since the walk.
  if (fd < 0) return HostFault{op, errno == ELOOP ? kNameChanged : errno};
  Fd owned(sys, fd);
  struct stat st {};
  if (sys.Fstat(fd, &st) != 0) return HostFault{op, errno};
  if (st.st_dev != found.st.st_dev || st.st_ino != found.st.st_ino) {
    return HostFault{op, kNameChanged};
  }
  if (openedSt != nullptr) *openedSt = st;
  *opened = std::move(owned);
  return std::nullopt;
}

bool NameLeadsTo(Sys& sys, int directory, const std::string& name, int fd) {
  struct stat mine {};
  struct stat there {};
  if (sys.Fstat(fd, &mine) != 0) return false;
  const int named = OpenRetrying(sys, directory, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC, 0);
  if (named < 0) return false;
  const bool same =
      sys.Fstat(named, &there) == 0 && there.st_ino == mine.st_ino && there.st_dev == mine.st_dev;
  sys.Close(named);
  return same;
}

std::optional<HostFault> OpenForReading(Sys& sys, std::string_view name, bool decidesTheRun,
                                        Fd* opened, WalkedName* walked) {
  std::optional<HostFault> fault;
  for (int attempt = 0; attempt < kMaxOpenTries; ++attempt) {
    WalkedName found;
    bool rootsRules = false;
    if ((fault = LookForReading(sys, name, decidesTheRun, &found, &rootsRules))) return fault;
    Fd owned;
    fault = OpenWalked(sys, found, O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, HostOp::kOpenRead,
                       &owned);
    if (fault && fault->err == kNameChanged) continue;
    if (fault) return fault;
    if (rootsRules) {
      if ((fault = RefuseOtherWriters(sys, owned.get(), found))) return fault;
    }
    if ((fault = ReadsMayWait(sys, owned.get()))) return fault;
    *opened = std::move(owned);
    if (walked != nullptr) *walked = std::move(found);
    return std::nullopt;
  }
  return fault;
}

}  // namespace yg
