// The preview's scratch board: a folder of its own in $TMPDIR (or /tmp) with
// the day's greeting, a YULCFG.DAT that names it and a logon screen to be, so
// that the real board is never written. Its files are bounded: no greeting
// over kMaxScratchGreeting is taken in, so that a huge or sparse one cannot
// fill the scratch file system. It goes with its object.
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

  // Makes the folder; nothing, or why not.
  std::optional<std::string> Make();
  // Puts `bytes` in the board as `name` (relative, one folder deep at most).
  std::optional<std::string> Put(std::string_view name, std::string_view bytes);
  // The board's folder as the current folder, and back to `back`.
  std::optional<std::string> Enter();
  std::optional<std::string> Leave(int back);

  int folder() const { return folder_.get(); }

 private:
  void RemoveContents(int folder, int depth);

  Sys& sys_;
  std::string path_;
  Handle folder_;
};

}  // namespace yg
