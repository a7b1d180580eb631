// The names of a file's temporaries, beside it in its directory: ".#", the
// file's name (cut so that the whole keeps within 255 bytes) and 16 lowercase
// hexadecimal digits, as systemd names its own; nobody types that for a copy
// of their own. A temporary is locked (flock) by its writer for its life,
// which tells a live run's temporary from one that a killed run left; the next
// run that writes or reads the file removes those.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "files/name_walk.h"
#include "system/sys.h"

namespace yg {

// The start of the names of the temporaries of `base`: ".#" and as much of
// it as leaves room for the 16 digits that follow.
std::string TemporaryStem(std::string_view base);

// Names for the temporaries of one writer, each drawn afresh.
class TemporaryNames {
 public:
  // Seeded, at the first draw, from the kernel's random source, or where it
  // gives nothing from the clock, the process and the object's place.
  TemporaryNames() = default;

  // A name for a temporary of `base`: unlikely to be another writer's, which
  // an exclusive create settles.
  std::string Next(std::string_view base);
  // 16 hexadecimal digits, drawn afresh.
  std::string Digits();
  // A number drawn afresh.
  std::uint64_t Draw();

 private:
  std::uint64_t state_ = 0;
  bool seeded_ = false;
};

// Whether `digits` are of the form that Digits draws: 16 lowercase
// hexadecimal digits.
bool IsNameDigits(std::string_view digits);

// Removes what killed runs left of the temporaries of the file a walk found,
// in its directory, and nothing else: regular files of one hard link, named as its
// temporaries are, the runner's own, that no live run holds locked. A directory
// that cannot be listed, or a file system without locks, keeps them.
void RemoveLeftoverTemporaries(Sys& sys, const WalkedName& found);

}  // namespace yg
