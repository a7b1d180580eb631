// Whether OutputFile could write a name, found out without writing anything:
// the name walked as the writer walks it, an existing file opened for writing
// without being changed, and a missing one's folder asked for an unnamed file,
// which goes with its handle. The folder keeps its entries and their times.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "system/host_fault.h"
#include "system/sys.h"

namespace yg {

// Nothing when it could be written; otherwise the writer's fault. `folder`
// gets the folder the walk reached, links followed ("" or ending in '/'),
// when it got that far.
std::optional<HostFault> CheckWritable(Sys& sys, std::string_view name, std::string* folder);

}  // namespace yg
