// A file name looked up one step at a time, so that what is opened is what was
// looked at: each directory on the way and the last name are opened without
// following symbolic links (O_PATH, O_NOFOLLOW), and the file is then opened in the
// directory found and checked to be the file found. A symbolic link is read and followed
// by the walk itself, only as far as these rules let it:
//
// - As the kernel's protected_symlinks would, whether or not that is switched
//   on: in a sticky directory that everybody may write, only a symbolic link of the runner
//   or of the directory's owner is followed (EACCES otherwise).
// - A run with root's rights (root keeps them only for a board of root's own,
//   files/run_rights.h) takes nothing that another user could have pointed it at:
//   every directory on the way is root's and no other user may write it (by its
//   mode bits, its ACL or the default ACL its new files take), except a
//   sticky one, whose entry taken must then be root's (and a file in it have
//   one hard link only); every link is root's. Otherwise kAnotherUsersName, with
//   the name on the way.
// - A name to be written is not written through a dangling symbolic link
//   (kDanglingLink), nor when a trailing slash asks for a directory that is not
//   there (EISDIR, as the kernel's open that may create answers); a name to
//   be read must be there.
//
// Worked examples, in a board directory /srv/bbs of root's (mode 0755) unless
// said; "bbs" is the board's user, "eve" another, the runner as given:
//
//   name                 what is there                      runner  result
//   ansi/greet1.ans      ansi/ and the file bbs's            bbs     found
//   /tmp/x -> ~/screen   the symlink eve's, /tmp sticky 1777  bbs     EACCES
//   /tmp/x -> ~/screen   the symlink bbs's                   bbs     followed
//   afiles/logon.ans     afiles/ bbs's                       root    kAnotherUsersName (afiles/)
//   afiles/logon.ans     afiles/ root's 0775, group not 0    root    kAnotherUsersName (afiles/)
//   afiles/logon.ans     afiles/ root's 0775, group 0        root    found
//   afiles/logon.ans     afiles/ root's, setfacl u:eve:rwx   root    kAnotherUsersName, "through
//                                                                   its ACL"
//   logon.ans            a file of bbs's, read              root    found
//   logon.ans            the same, read with decidesTheRun  root    kAnotherUsersName (logon.ans)
//   share/x              share/ root's 1777, x bbs's        root    kAnotherUsersName (share/x)
//   share/x              the same, x root's, two hard links root    kAnotherUsersName (share/x)
//   logon.ans -> a/f     the symlink bbs's                  root    kAnotherUsersName (logon.ans)
//   new.ans -> missing   a symlink to nothing, written      any     kDanglingLink
//   new.ans -> missing   the same, read                     any     not there (exists false)
//   afiles/new/          nothing there, written             any     EISDIR
//
// These rules are a value of their own in name_walk.cc (WalkRules). The walk
// is its own loop rather than openat2, whose RESOLVE_ flags cannot say "follow
// a symbolic link only when its owner is trusted".
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

#include "system/fd.h"
#include "system/host_fault.h"
#include "system/sys.h"

namespace yg {

struct WalkedName {
  Fd directory;      // the directory that holds the last name (an O_PATH file descriptor)
  std::string name;  // the last name, inside that directory
  std::string
      dirPrefix;  // the directory as the walk found it, symbolic links followed ("" or ending in /)
  bool exists = false;
  bool throughLink = false;  // the last name is where a symbolic link led
  struct stat st {};         // the last name's, when it exists (never a symbolic link's)
};

// Walks `name` from the current directory (or from / when it starts with one).
// Fails with the errno of the step that failed (ENOENT for a missing directory
// on the way; a missing last name is no failure), ELOOP after 40 symbolic links, EACCES
// for a symbolic link the rules above refuse, or kAnotherUsersName.
std::optional<HostFault> WalkName(Sys& sys, std::string_view name, HostOp op, WalkedName* found);

// Opens the last name of a walk that exists with `flags` (O_NOFOLLOW added):
// the file descriptor (and with `openedSt` its status), or a fault; another
// file in its place since the walk is kNameChanged.
std::optional<HostFault> OpenWalked(Sys& sys, const WalkedName& found, int flags, HostOp op,
                                    Fd* opened, struct stat* openedSt = nullptr);

// Whether `name` in `directory` still leads to the open file `fd` itself (a
// symbolic link there does not).
bool NameLeadsTo(Sys& sys, int directory, const std::string& name, int fd);

// Walks `name` and opens the regular file there for reading, without waiting
// (a pipe or a device is refused before it is opened: kNotRegularFile, EISDIR
// for a directory); the file descriptor's reads then wait as a file's do. With
// `decidesTheRun` (what is read decides what a run does), a run with root's
// rights also refuses a file that another user may change, by its mode bits
// or its ACL. With `walked`, the walk that found the file is given back too.
std::optional<HostFault> OpenForReading(Sys& sys, std::string_view name, bool decidesTheRun,
                                        Fd* opened, WalkedName* walked = nullptr);

}  // namespace yg
