/*
 * Finds the fixed text of a message id by a linear search through a table built at compile time.
 * Plain error numbers are first moved to their table ids, so a Failure's code can be passed as it
 * is, while end codes such as kBreakCode have a nonzero high byte and are looked up unchanged. An
 * id without an entry ends at one fallback text.
 */
#include "runtime/messages.h"

#include <array>

#include "runtime/failure.h"

namespace yg {

namespace {

struct Message {
  std::uint16_t id;
  std::string_view text;
};

// Searched from the first entry on, as the ids are few.
constexpr std::array kMessageTable{
    Message{ErrorTextId(kIllegalFunctionCall), "Illegal function call"},
    Message{ErrorTextId(kOutOfMemory), "Out of memory"},
    Message{ErrorTextId(kOutOfStringSpace), "Out of string space"},
    Message{ErrorTextId(kStringFormulaTooComplex), "String formula too complex"},
    Message{ErrorTextId(kDeviceTimeout), "Device timeout"},
    Message{ErrorTextId(kDeviceFault), "Device fault"},
    Message{ErrorTextId(kOutOfPaper), "Out of paper"},
    Message{ErrorTextId(kFileNotFound), "File not found"},
    Message{ErrorTextId(kFileAlreadyOpen), "File already open"},
    Message{ErrorTextId(kDeviceIoError), "Device I/O error"},
    Message{ErrorTextId(kDiskFull), "Disk full"},
    Message{ErrorTextId(kInputPastEndOfFile), "Input past end of file"},
    Message{ErrorTextId(kTooManyFiles), "Too many files"},
    Message{ErrorTextId(kDeviceUnavailable), "Device unavailable"},
    Message{ErrorTextId(kPermissionDenied), "Permission denied"},
    Message{ErrorTextId(kDiskNotReady), "Disk not ready"},
    Message{ErrorTextId(kDiskMediaError), "Disk-media error"},
    Message{ErrorTextId(kPathFileAccessError), "Path/File access error"},
    Message{ErrorTextId(kPathNotFound), "Path not found"},
    Message{kUnprintableError, "Unprintable error"},
    Message{kRedoFromStart, "Redo from start"},
    Message{kHitAnyKey, "Hit any key to return to system"},
    Message{kInText, " in "},
    Message{kModuleText, "module "},
    Message{kAtAddressText, " at address "},
    Message{kBreakCode, "*Break*"},
    Message{kStringSpaceCorrupt, "String space corrupt"},
    Message{kOutOfStackSpace, "Out of stack space"},
    Message{kRequiresNewerDos, "Requires DOS 2.10 or later"},
    Message{kRunTimeInitError, "Error during run-time initialization"},
    Message{kStartupOutOfMemory, "Out of memory"},
    Message{kMemoryArenaError, "DOS memory-arena error"},
    Message{kFarHeapCorrupt, "Far heap corrupt"},
};

}  // namespace

// The result points at a string literal, so it stays valid for the whole run.
std::string_view MessageText(std::uint16_t id) {
  // Error 14 becomes 0x100E here.
  if ((id >> 8) == 0) id = ErrorTextId(id);
  for (const Message& message : kMessageTable) {
    if (message.id == id) return message.text;
  }
  // This second call must find its entry: kUnprintableError is 0x10FF, which is not moved again
  // and stands in the table. Without that row the function would call itself endlessly. Error 99,
  // for example, becomes 0x1063, matches nothing and gets this text.
  return MessageText(kUnprintableError);
}

}  // namespace yg
