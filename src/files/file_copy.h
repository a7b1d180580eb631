// Whole files read, compared and copied: every name walked and opened as
// files/name_walk.h says (a pipe or a device refused before it is opened),
// every file written through the safe writer (files/output_file.h).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "files/output_file.h"
#include "system/host_fault.h"
#include "system/sys.h"

namespace yg {

// A regular file's bytes, at most `limit` of them (EFBIG past that).
std::optional<HostFault> ReadWholeFile(Sys& sys, std::string_view name, std::size_t limit,
                                       std::string* bytes);

// Whether two regular files hold the same bytes; a file that cannot be read
// holds no other's.
bool SameFiles(Sys& sys, std::string_view one, std::string_view other);

struct CopyFault {
  bool ofSource = false;  // the source could not be read; otherwise the target not written
  HostFault fault;
};
// What file descriptor `from` holds from where it stands to its end, written to `out`
// a block at a time; nothing of it is committed.
std::optional<CopyFault> PourInto(Sys& sys, int from, OutputFile& out);

// The bytes of `from` in place of those of `to`, or `to` made with them. An
// existing `to` keeps its own mode and group; a new one is never wider than
// `from` (OutputFile::MadeFrom), at no moment.
std::optional<CopyFault> CopyFileBytes(Sys& sys, std::string_view from, std::string_view to,
                                       OutputFile::Durability durability);

}  // namespace yg
