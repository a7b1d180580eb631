// The preview's scratch board: a directory of its own in $TMPDIR (or /tmp) with
// the day's greeting, a YULCFG.DAT that names it and a logon screen to be, so
// that the real board is never written. Its files are bounded: no greeting
// over kMaxScratchGreeting is taken in, so that a huge or sparse one cannot
// fill the scratch file system. It goes with its object.
//
// Its name is "yulegram-preview." and 16 hexadecimal digits, and its preview
// holds it locked (flock) for its life, as the writer holds its temporaries:
// a board that no live preview holds was left by a killed one, and the next
// preview of the same user removes it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "files/name_walk.h"
#include "system/sys.h"

namespace yg {

inline constexpr std::size_t kMaxScratchGreeting = 4 * 1024 * 1024;

class ScratchBoard {
 public:
  explicit ScratchBoard(Sys& sys) : sys_(sys) {}
  ScratchBoard(const ScratchBoard&) = delete;
  ScratchBoard& operator=(const ScratchBoard&) = delete;
  ~ScratchBoard();

  // Makes the directory in `base`, locked; nothing, or why not.
  std::optional<std::string> Make(const std::string& base);
  // Puts `bytes` in the board as `name` (relative, one directory deep at most).
  std::optional<std::string> Put(std::string_view name, std::string_view bytes);
  // The board's directory as the current directory, and back to `back`.
  std::optional<std::string> Enter();
  std::optional<std::string> Leave(int back);

  const std::string& path() const { return path_; }

 private:
  // The directory just made as `name`, locked, when it is still the one of that name.
  bool Hold(int base, const std::string& name, std::optional<std::string>* why);

  Sys& sys_;
  std::string path_;
  std::string name_;
  Fd base_;
  Fd folder_;
};

// Removes from `base` the scratch boards that killed previews left, and
// nothing else: directories named as scratch boards are (not symbolic links to them), the
// runner's own, that no live preview holds locked; their files and their
// greetings' directory, no deeper. Where there are no locks, none is taken.
void RemoveDeadScratchBoards(Sys& sys, const std::string& base);

}  // namespace yg
