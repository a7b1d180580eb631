/*
 * Records one temporary's directory and name in static storage and registers the end step that
 * unlinks it.
 */
#include "files/temporary_guard.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cstring>

namespace yg {
namespace {

struct GuardState {
  int directory = AT_FDCWD;
  char name[PATH_MAX] = {};
};

GuardState guard;

// The end step. Only async-signal-safe calls: unlinkat.
void RemoveTemporary() {
  unlinkat(guard.directory, guard.name, 0);
}

}  // namespace

bool ArmTemporaryGuard(int directory, const char* name) {
  // Disarmed before the record changes and armed after it, so the step never sees a half-copied
  // name; a name refused below leaves nothing armed.
  DisarmTemporaryGuard();
  const std::size_t length = std::strlen(name);
  if (length >= sizeof guard.name) return false;
  std::memcpy(guard.name, name, length + 1);
  guard.directory = directory;
  SetEndStep(EndStep::kRemoveTemporary, &RemoveTemporary);
  return true;
}

void DisarmTemporaryGuard() {
  ClearEndStep(EndStep::kRemoveTemporary);
}

}  // namespace yg
