#include "files/file_table.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "files/name_walk.h"
#include "files/output_file.h"
#include "files/path.h"
#include "files/temporary_names.h"
#include "runtime/failure.h"
#include "system/fd.h"
#include "system/host_fault.h"

namespace yg {
namespace {

constexpr unsigned char kCr = 0x0D;
constexpr unsigned char kLf = 0x0A;
constexpr unsigned char kEndOfData = 0x1A;  // Ctrl-Z
constexpr int kEnd = -1;

// The error of a file `name` that is not there: a path not found when its
// directory is not there or is no directory. The directory is looked at as the file
// was, under the same rules, which may refuse it.
std::uint16_t MissingFileError(Sys& sys, std::string_view name) {
  const std::string_view directory = DirectoryPart(name);
  WalkedName found;
  if (auto fault = WalkName(sys, directory.empty() ? "." : directory, HostOp::kOpenRead, &found)) {
    if (fault->err == ENOENT || fault->err == ENOTDIR) return kPathNotFound;
    return ErrorFor(HostOp::kOpenRead, fault->err);
  }
  if (found.exists && S_ISDIR(found.st.st_mode)) return kFileNotFound;
  return kPathNotFound;
}

}  // namespace

struct FileTable::Entry {
  Entry(Sys& s, FileMode m) : sys(s), mode(m), output(s) {}
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;
  ~Entry() {
    if (fd >= 0) sys.Close(fd);
  }

  Sys& sys;
  FileMode mode;
  int fd = -1;        // the host's file descriptor of a file open for reading
  OutputFile output;  // what a file open for writing goes to
  std::array<char, kBlockSize> buffer{};
  std::size_t count = 0;  // reading: bytes the last host read gave; writing: bytes waiting
  std::size_t next = 0;   // reading: the next byte to deliver
  bool dataLeft = true;
};

FileTable::FileTable(Sys& sys) : sys_(sys) {}

FileTable::~FileTable() = default;

bool FileTable::isOpen(int number) const {
  return number >= kFirstNumber && number <= kLastNumber && entries_[number] != nullptr;
}

void FileTable::OpenTextFile(std::string_view name, int number, FileMode mode,
                             const std::source_location& where) {
  if (number < kFirstNumber || number > kLastNumber) Raise(kIllegalFunctionCall, where);
  if (entries_[number] != nullptr) Raise(kFileAlreadyOpen, where);
  std::unique_ptr<Entry> entry;
  try {
    entry = std::make_unique<Entry>(sys_, mode);
  } catch (const std::bad_alloc&) {
    Raise(kOutOfMemory, where);
  }

  if (mode == FileMode::kReading) {
    if (name.find('\0') != std::string_view::npos) Raise(kFileNotFound, where);
    // Without waiting: a pipe would hold the open until someone writes to it.
    // A directory, a pipe or a device is no text file of that name, and one that
    // never ends would never be done with; none of them is opened. What it
    // says decides what the run does, so root reads only a file no other user may change.
    Fd opened;
    WalkedName found;
    if (auto fault = OpenForReading(sys_, name, true, &opened, &found)) {
      if (fault->err == ENOENT) Raise(MissingFileError(sys_, name), where);
      Raise(ErrorFor(HostOp::kOpenRead, fault->err), where);
    }
    entry->fd = opened.Release();
    // What a killed writer of this file left beside it goes with the next run
    // that reads it, as with the next that writes it.
    RemoveLeftoverTemporaries(sys_, found);
  } else if (auto fault = entry->output.Open(name)) {
    Raise(ErrorFor(fault->op, fault->err), where);
  }
  entries_[number] = std::move(entry);
}

FileTable::Entry& FileTable::EntryFor(int number, FileMode mode,
                                      const std::source_location& where) {
  // The program never asks for a number that is not open in the right mode.
  if (!isOpen(number) || entries_[number]->mode != mode) Raise(kIllegalFunctionCall, where);
  return *entries_[number];
}

int FileTable::TakeByte(Entry& entry, const std::source_location& where) {
  if (!entry.dataLeft) return kEnd;
  if (entry.next == entry.count) {
    const ssize_t n = ReadRetrying(sys_, entry.fd, entry.buffer.data(), entry.buffer.size());
    if (n < 0) Raise(ErrorFor(HostOp::kRead, errno), where);
    if (n == 0) {
      entry.dataLeft = false;
      return kEnd;
    }
    entry.count = static_cast<std::size_t>(n);
    entry.next = 0;
  }
  const auto byte = static_cast<unsigned char>(entry.buffer[entry.next++]);
  if (byte == kEndOfData) {
    entry.dataLeft = false;
    return kEnd;
  }
  return byte;
}

TempText FileTable::ReadLine(TextStore& store, int number, const std::source_location& where) {
  Entry& entry = EntryFor(number, FileMode::kReading, where);
  std::string line;
  char work[kWorkAreaSize];
  std::size_t used = 0;
  const auto flush = [&] {
    const std::size_t total = line.size() + used;
    if (total > kMaxTextLength) Raise(kIllegalFunctionCall, where);
    if (total > store.capacity() - store.used()) Raise(kOutOfStringSpace, where);
    line.append(work, used);
    used = 0;
  };
  const auto add = [&](int byte) {
    if (used == kWorkAreaSize) flush();
    work[used++] = static_cast<char>(byte);
  };

  int byte = TakeByte(entry, where);
  if (byte == kEnd) Raise(kInputPastEndOfFile, where);
  while (byte != kEnd) {
    if (byte == kCr) {
      const int after = TakeByte(entry, where);
      // Anything but the LF of a CR LF starts the next line; it is still in the buffer.
      if (after != kEnd && after != kLf) --entry.next;
      break;
    }
    if (byte == kLf) {
      do {
        add(byte);
        byte = TakeByte(entry, where);
      } while (byte == kLf);
      if (byte == kCr) {
        add(byte);
        byte = TakeByte(entry, where);
      }
      continue;
    }
    if (byte != 0) add(byte);
    byte = TakeByte(entry, where);
  }
  flush();
  return TempText::Make(store, std::move(line), where);
}

void FileTable::WriteLine(int number, std::string_view text, const std::source_location& where) {
  Entry& entry = EntryFor(number, FileMode::kWriting, where);
  const auto put = [&](std::string_view bytes) {
    while (!bytes.empty()) {
      // A full buffer goes out only when another byte arrives.
      if (entry.count == kBlockSize) FlushBuffer(number, entry, where);
      const std::size_t n = std::min(bytes.size(), kBlockSize - entry.count);
      std::memcpy(entry.buffer.data() + entry.count, bytes.data(), n);
      entry.count += n;
      bytes.remove_prefix(n);
    }
  };
  put(text);
  put("\r\n");
}

void FileTable::FlushBuffer(int number, Entry& entry, const std::source_location& where) {
  if (auto fault = entry.output.Write(entry.buffer.data(), entry.count)) {
    FailWriting(number, *fault, where);
  }
  entry.count = 0;
}

void FileTable::FailWriting(int number, const HostFault& fault, const std::source_location& where) {
  // The file is closed before the error is raised; its old content stays.
  entries_[number].reset();
  Raise(ErrorFor(fault.op, fault.err), where);
}

void FileTable::CloseTextFile(int number, const std::source_location& where) {
  if (!isOpen(number)) return;
  Entry& entry = *entries_[number];
  if (entry.mode == FileMode::kReading) {
    const int fd = entry.fd;
    entry.fd = -1;
    entries_[number].reset();
    if (sys_.Close(fd) != 0 && errno != EINTR) Raise(ErrorFor(HostOp::kClose, errno), where);
    return;
  }
  if (entry.count > 0) FlushBuffer(number, entry, where);
  auto fault = entry.output.Commit();
  entries_[number].reset();
  if (fault) Raise(ErrorFor(fault->op, fault->err), where);
}

void FileTable::CloseAllFiles(const std::source_location& where) {
  for (int number = kFirstNumber; number <= kLastNumber; ++number) {
    CloseTextFile(number, where);
  }
}

}  // namespace yg
