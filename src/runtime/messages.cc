#include "runtime/messages.h"

#include <array>

namespace yg {

namespace {

struct Message {
  std::uint16_t id;
  std::string_view text;
};

// Searched from the first entry on, as the ids are few.
constexpr std::array kMessageTable{
    Message{0x1005, "Illegal function call"},
    Message{0x1007, "Out of memory"},
    Message{0x100E, "Out of string space"},
    Message{0x1010, "String formula too complex"},
    Message{0x1018, "Device timeout"},
    Message{0x1019, "Device fault"},
    Message{0x101B, "Out of paper"},
    Message{0x1035, "File not found"},
    Message{0x1037, "File already open"},
    Message{0x1039, "Device I/O error"},
    Message{0x103D, "Disk full"},
    Message{0x103E, "Input past end of file"},
    Message{0x1043, "Too many files"},
    Message{0x1044, "Device unavailable"},
    Message{0x1046, "Permission denied"},
    Message{0x1047, "Disk not ready"},
    Message{0x1048, "Disk-media error"},
    Message{0x104B, "Path/File access error"},
    Message{0x104C, "Path not found"},
    Message{kUnprintableError, "Unprintable error"},
    Message{kRedoFromStart, "Redo from start"},
    Message{kHitAnyKey, "Hit any key to return to system"},
    Message{kInText, " in "},
    Message{kModuleText, "module "},
    Message{kAtAddressText, " at address "},
    Message{0x800D, "*Break*"},
    Message{0x9000, "String space corrupt"},
    Message{0x9007, "Out of stack space"},
    Message{0x9800, "Requires DOS 2.10 or later"},
    Message{0x9801, "Error during run-time initialization"},
    Message{0x9802, "Out of memory"},
    Message{0x9803, "DOS memory-arena error"},
    Message{0x9804, "Far heap corrupt"},
};

}  // namespace

std::string_view MessageText(std::uint16_t id) {
  if ((id >> 8) == 0) id = static_cast<std::uint16_t>(0x1000 + id);
  for (const Message& message : kMessageTable) {
    if (message.id == id) return message.text;
  }
  return MessageText(kUnprintableError);
}

}  // namespace yg
