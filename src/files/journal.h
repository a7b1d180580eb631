// The journal of a write in place (files/write_in_place.h): a file of the
// runner's own (mode 0600) that keeps the file's old bytes and names the file
// (files/journal_format.h), made and synced, its directory's entry too, before
// the first byte of the file is written over, and removed once the file holds
// all its new bytes. A run killed in between, by SIGKILL, which no handler
// sees, leaves what the next run needs to put the old bytes back
// (files/journal_recovery.h).
//
// It lies in the current directory (the board's: every command runs there) when
// that takes a new file, else in TMPDIR, /var/tmp or /tmp: a systemd unit's
// PrivateTmp= removes those two when the unit stops, the very moment that a
// stop that timed out kills it. Its name is ".yulegram-journal-" and 16
// hexadecimal digits; its writer holds it locked (flock) for its life, which
// tells a live run's journal from one that a killed run left. The lock is the
// runner's alone: no other user can open the file, so no other user can stop
// or delay the writer by it.
//
// Every start looks for journals, and listing a busy /tmp costs more than the
// rest of a daily run's file work: so a scratch directory is marked, by an
// empty file ".yulegram-journals-" and the runner's user id, before a journal
// first goes there, and is listed only where that mark is. Each writer holds
// the mark shared (flock) while its journal lives and touches it, so that a
// cleaner of old files takes it no sooner than the journal; the last writer,
// or the next start's look, removes it where the place holds no journal.
// Anyone's entry of that name counts as a mark: one that another user planted
// costs the runner a listing, never a journal.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/journal_format.h"
#include "files/temporary_names.h"
#include "system/fd.h"
#include "system/host_fault.h"
#include "system/sys.h"

namespace yg {

// A place where journals lie: its directory, open to list and to sync, and its
// name as a message shows it.
struct JournalPlace {
  Fd directory;
  std::string label;  // "" or ending in '/', as a message names it
  dev_t device = 0;
  ino_t inode = 0;
  bool scratch = false;  // TMPDIR, /var/tmp or /tmp: marked before a journal goes there

  // The path of `name` there, as a message shows it.
  std::string PathOf(const std::string& name) const;
};

// The places, in the order a journal tries them: the current directory, TMPDIR,
// /var/tmp, /tmp; one that cannot be opened to be listed, or that another of
// them already is, is left out. To be listed (kListed), a scratch directory
// only where it is marked for the runner's journals.
enum class PlacesFor : std::uint8_t { kWriting, kListed };
std::vector<JournalPlace> OpenJournalPlaces(Sys& sys, PlacesFor use);

// The mark of a scratch directory that may hold journals of `runner`.
std::string JournalsMarkName(uid_t runner);

// The runner's own mark of a scratch place, open and locked alone: no live
// writer relies on it. Invalid when there is none to take.
Fd TakeMarkAlone(Sys& sys, const JournalPlace& place);
// Removes the runner's mark of `place`, open as `mark` and locked alone,
// where the place holds no journal.
void RemoveMarkIfUnused(Sys& sys, const JournalPlace& place, int mark);

// The name of the file that `dirPrefix` (a walk's, "" or ending in '/') and
// `name` give, as an absolute path: what a journal's head holds.
std::optional<HostFault> AbsolutePathOf(Sys& sys, const std::string& dirPrefix,
                                        const std::string& name, std::string* full);

class Journal {
 public:
  explicit Journal(Sys& sys) : sys_(sys) {}
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  // Makes the journal for `head` (its old sum not yet known) in the first
  // place that takes it with room for the old bytes and a lock: locked, its
  // head written. kNoRoomForOldBytes when no place does. Call with the end
  // signals held.
  std::optional<HostFault> Create(const JournalHead& head);
  // Copies the old bytes of `target` in after the head and writes their sum,
  // then syncs the journal and its directory: nothing is moved in the file until
  // then. A fault here leaves the file untouched.
  std::optional<HostFault> KeepOldBytes(int target, std::vector<char>& block);
  // Removes it (its name first, then its lock), the removal synced.
  void Remove();
  // A copy of its old bytes beside it that outlives the run, for the
  // operator: "yulegram-", `label` and 16 hexadecimal digits. Its path, or ""
  // when none could be made.
  std::string KeepCopy(std::string_view label, std::vector<char>& block);

  bool exists() const { return file_.valid(); }
  int fd() const { return file_.get(); }
  // Where the old bytes start.
  off_t oldBytesAt() const { return static_cast<off_t>(headSize_); }
  std::string path() const;

 private:
  std::optional<int> CreateIn(const JournalPlace& place, const std::string& head);
  std::optional<int> Unmade(const JournalPlace& place, int err, const std::string& name);
  // The scratch place's mark made or found, and held shared while the journal
  // lives: 0 or an error number.
  int HoldMark(const JournalPlace& place);
  void LetGoOfMark(const JournalPlace& place);

  Sys& sys_;
  Fd file_;
  Fd mark_;
  JournalPlace place_;
  std::string name_;
  std::size_t headSize_ = 0;
  off_t oldSize_ = 0;
  TemporaryNames names_;
};

}  // namespace yg
