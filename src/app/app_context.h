// What the two modes work with, passed explicitly.
#pragma once

#include <source_location>
#include <string_view>

#include "files/file_table.h"
#include "screen/screen.h"
#include "text/text.h"

namespace yg {

class Keyboard;

// The host facts that the install run asks for; tests put a fake in place.
class HostServices {
 public:
  virtual ~HostServices() = default;
  // Hands one command line to the command interpreter and waits for it.
  virtual void RunCommand(std::string_view commandText, const std::source_location& where) = 0;
  // Today's date as "mm-dd-yyyy", looked at afresh on every call.
  virtual TempText DateText(TextStore& store, const std::source_location& where) = 0;
};

struct AppContext {
  TextStore& texts;
  Screen& screen;
  FileTable& files;
  HostServices& host;
  Keyboard& keyboard;
};

}  // namespace yg
