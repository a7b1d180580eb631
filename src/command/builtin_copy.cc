#include "command/builtin_copy.h"

#include <cerrno>
#include <string>
#include <vector>

#include "board/copy_words.h"
#include "files/file_copy.h"
#include "files/name_walk.h"
#include "files/output_file.h"
#include "files/path.h"
#include "system/fd.h"

namespace yg {
namespace {

std::vector<std::string_view> SplitWords(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = text.find_first_not_of(" \t", pos);
    if (start == std::string_view::npos) break;
    std::size_t end = text.find_first_of(" \t", start);
    if (end == std::string_view::npos) end = text.size();
    words.push_back(text.substr(start, end - start));
    pos = end;
  }
  return words;
}

bool IsCopy(std::string_view word) {
  static constexpr std::string_view kCopy = "copy";
  if (word.size() != kCopy.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    char c = word[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kCopy[i]) return false;
  }
  return true;
}

BuiltInReport Report(GlyphForm form, std::string_view text, int status) {
  BuiltInReport report{GlyphsOf(text, form), status};
  report.line += "\r\n";
  return report;
}

std::string SourceFailure(std::string_view source, const HostFault& fault) {
  return std::string(kCannotCopy) + std::string(source) + ": " + HostFaultText(fault);
}

std::string DestinationFailure(std::string_view destination, const HostFault& fault) {
  return std::string(kCannotCopy) + "to " + std::string(destination) + ": " + HostFaultText(fault);
}

// Copies the bytes of source over destination, as they are. Returns the report line.
std::string CopyFile(Sys& sys, std::string_view sourceName, std::string_view destinationName,
                     bool* copied) {
  *copied = false;
  const std::string source(sourceName);
  std::string destination(destinationName);
  if (source.find('\0') != std::string::npos) {
    return SourceFailure(source, {HostOp::kOpenRead, EINVAL});
  }
  if (destination.find('\0') != std::string::npos) {
    return DestinationFailure(destination, {HostOp::kOpenWrite, EINVAL});
  }

  // Without waiting: a pipe would hold the open until someone writes to it.
  // Only a regular file has an end: a pipe or /dev/zero would fill the disk.
  Fd opened;
  if (auto fault = OpenForReading(sys, source, false, &opened)) {
    return SourceFailure(source, *fault);
  }
  const int in = opened.get();

  // A directory receives the file under the source's own name. The walk that
  // found a file stands for the output's own.
  WalkedName there;
  bool walked = !WalkName(sys, destination, HostOp::kOpenWrite, &there);
  if (walked && there.exists && S_ISDIR(there.st.st_mode)) {
    if (destination.back() != '/') destination += '/';
    destination += BasePart(source);
    walked = false;
  }

  // Each day's screen replaces the last one whole; it need not wait for the disk.
  OutputFile out(sys, OutputFile::Durability::kAtomicOnly);
  if (auto fault = out.Open(destination, walked ? &there : nullptr)) {
    return DestinationFailure(destination, *fault);
  }
  if (auto fault = PourInto(sys, in, out)) {
    return fault->ofSource ? SourceFailure(source, fault->fault)
                           : DestinationFailure(destination, fault->fault);
  }
  if (auto fault = out.Commit()) return DestinationFailure(destination, *fault);
  *copied = true;
  return std::string(kOneFileCopied);
}

}  // namespace

BuiltInReport RunBuiltInCommand(std::string_view commandText, Sys& sys, GlyphForm form) {
  const std::vector<std::string_view> words = SplitWords(commandText);
  if (words.empty()) return {};
  if (!IsCopy(words[0])) {
    return Report(form, std::string(kUnknownCommand) + std::string(words[0]), 1);
  }
  if (words.size() != 3) return Report(form, kCopyNeedsTwoNames, 1);
  bool copied = false;
  const std::string line = CopyFile(sys, words[1], words[2], &copied);
  return Report(form, line, copied ? 0 : 1);
}

}  // namespace yg
