// Text files known by a file number: opened for reading or for writing, read or
// written a line at a time, moved to and from the host in blocks of 512 bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <source_location>
#include <string_view>

#include "system/host_fault.h"
#include "system/sys.h"
#include "text/text.h"

namespace yg {

enum class FileMode : std::uint8_t { kReading, kWriting };

class FileTable {
 public:
  static constexpr int kFirstNumber = 1;
  static constexpr int kLastNumber = 255;
  static constexpr std::size_t kBlockSize = 512;
  // The work area in which a line is gathered before it is added to the text.
  static constexpr std::size_t kWorkAreaSize = 255;

  explicit FileTable(Sys& sys = RealSys());
  FileTable(const FileTable&) = delete;
  FileTable& operator=(const FileTable&) = delete;
  // Lets go of what is still open without writing it: a file being written
  // keeps its old content.
  ~FileTable();

  // Errors: 55 for a number in use; the host's refusals by their table (53,
  // 67, 70, 75, 76 and the device failures); 7 when the entry cannot be made.
  // For writing, an existing file must be writable now: one without any write
  // permission bit is refused with 75, root or not.
  // The program never asks for what follows, which is an illegal function call
  // (5): a number outside 1 to 255 here, and below a number that is not open in
  // the mode the operation needs.
  void OpenTextFile(std::string_view name, int number, FileMode mode,
                    const std::source_location& where = std::source_location::current());
  // The next line. Errors: 62 when the data ended before its first byte, 5
  // past 32767 bytes, 14 when the store cannot hold it, the host's refusals of a read.
  TempText ReadLine(TextStore& store, int number,
                    const std::source_location& where = std::source_location::current());
  // The bytes and CR LF into the buffer; a full buffer goes to the host first.
  // Errors: 61 for a full disk, the host's refusals of a write. After any of
  // them the file is closed, its old content kept.
  void WriteLine(int number, std::string_view text,
                 const std::source_location& where = std::source_location::current());
  // Nothing for a number that is not open. A file being written gets its last
  // bytes and then replaces the old file whole; on a failure the old file stays
  // as it was and the number is free again.
  void CloseTextFile(int number,
                     const std::source_location& where = std::source_location::current());
  // Closes every open file as CloseTextFile does, in number order. A failure
  // is raised after its file has been released, so another call goes on with
  // the rest.
  void CloseAllFiles(const std::source_location& where = std::source_location::current());

  bool isOpen(int number) const;

 private:
  struct Entry;
  Entry& EntryFor(int number, FileMode mode, const std::source_location& where);
  int TakeByte(Entry& entry, const std::source_location& where);
  void FlushBuffer(int number, Entry& entry, const std::source_location& where);
  [[noreturn]] void FailWriting(int number, const HostFault& fault,
                                const std::source_location& where);

  Sys& sys_;
  std::array<std::unique_ptr<Entry>, kLastNumber + 1> entries_;
};

}  // namespace yg
