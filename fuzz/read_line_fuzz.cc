// ReadLine over arbitrary bytes, served by an in-memory host in reads of a
// size the input chooses, checked against a plain model of the line rules.
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/file_table.h"
#include "runtime/failure.h"
#include "system/sys.h"
#include "text/text.h"

namespace {

constexpr int kFd = 42;
constexpr int kLookupFd = 43;  // the steps of a name's walk, looked at and never read

// One file whose bytes come back at most `chunk` at a time, as a pipe might give them.
class MemorySys : public yg::Sys {
 public:
  MemorySys(std::string data, std::size_t chunk) : data_(std::move(data)), chunk_(chunk) {}
  int Open(int, const char*, int flags, mode_t) override {
    if ((flags & O_PATH) != 0) return kLookupFd;
    return open_ ? (errno = EMFILE, -1) : (open_ = true, kFd);
  }
  ssize_t Read(int fd, void* buf, std::size_t count) override {
    if (fd != kFd || !open_) std::abort();
    if (count != yg::FileTable::kBlockSize) std::abort();  // one host read per block
    ++reads_;
    const std::size_t n = std::min({count, chunk_, data_.size() - pos_});
    std::memcpy(buf, data_.data() + pos_, n);
    pos_ += n;
    return static_cast<ssize_t>(n);
  }
  int Close(int fd) override {
    if (fd == kLookupFd) return 0;
    if (fd != kFd || !open_) std::abort();
    open_ = false;
    return 0;
  }
  int Fstat(int, struct stat* st) override {
    *st = {};
    st->st_mode = S_IFREG | 0644;
    return 0;
  }
  ssize_t GetXattr(int, const char*, void*, std::size_t) override {
    return errno = ENODATA, -1;  // no ACLs
  }
  int FileFlags(int fd) override { return fd == kFd ? O_RDONLY | O_NONBLOCK : (errno = EBADF, -1); }
  int SetFileFlags(int fd, int) override { return fd == kFd ? 0 : (errno = EBADF, -1); }
  bool open() const { return open_; }
  std::size_t reads() const { return reads_; }
  std::size_t consumed() const { return pos_; }

 private:
  std::string data_;
  std::size_t chunk_;
  std::size_t pos_ = 0;
  std::size_t reads_ = 0;
  bool open_ = false;
};

// The line rules written out plainly over the whole data at once.
std::vector<std::string> ModelLines(const std::string& bytes) {
  const std::size_t end = std::min(bytes.find('\x1a'), bytes.size());
  std::vector<std::string> lines;
  std::size_t i = 0;
  while (i < end) {
    std::string line;
    while (i < end) {
      const char c = bytes[i++];
      if (c == '\r') {
        if (i < end && bytes[i] == '\n') ++i;
        break;
      }
      if (c == '\n') {
        line += c;
        while (i < end && bytes[i] == '\n') line += bytes[i++];
        if (i < end && bytes[i] == '\r') line += bytes[i++];
        continue;
      }
      if (c != '\0') line += c;
    }
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first byte picks the size of the host's reads, the second the room in the store.
  const std::size_t chunk = 1 + data[0] * 2;
  const std::size_t capacity = data[1] == 0xFF ? yg::TextStore::kDefaultCapacity : data[1] * 64u;
  const std::string bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
  const std::vector<std::string> expected = ModelLines(bytes);

  MemorySys sys(bytes, chunk);
  yg::TextStore store(capacity);
  std::vector<yg::Text> lines;
  {
    yg::FileTable files(sys);
    files.OpenTextFile("IN.DAT", 1, yg::FileMode::kReading);
    std::size_t stored = 0;
    for (;;) {
      try {
        lines.emplace_back(files.ReadLine(store, 1));
      } catch (const yg::Failure& failure) {
        const std::size_t index = lines.size();
        if (failure.code() == yg::kInputPastEndOfFile) {
          if (index != expected.size()) std::abort();
          // The end stays the end.
          try {
            (void)files.ReadLine(store, 1);
            std::abort();
          } catch (const yg::Failure& again) {
            if (again.code() != yg::kInputPastEndOfFile) std::abort();
          }
        } else if (failure.code() == yg::kOutOfStringSpace) {
          if (index >= expected.size() || stored + expected[index].size() <= capacity) std::abort();
        } else if (failure.code() == yg::kIllegalFunctionCall) {
          if (index >= expected.size() || expected[index].size() <= yg::kMaxTextLength)
            std::abort();
        } else {
          std::abort();
        }
        break;
      }
      const yg::Text& line = lines.back();
      const std::size_t index = lines.size() - 1;
      if (index >= expected.size() || line.bytes() != expected[index]) std::abort();
      // No NUL and no Ctrl-Z is ever delivered; a CR only stands right after an LF.
      for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line.bytes()[i];
        if (c == '\0' || c == '\x1a') std::abort();
        if (c == '\r' && (i == 0 || line.bytes()[i - 1] != '\n')) std::abort();
      }
      stored += line.size();
    }
    if (store.intermediates() != 0 || store.used() != stored) std::abort();
    // Reads go no further than the data needs: past it, by one block at most.
    if (sys.consumed() > bytes.size()) std::abort();
    if (sys.reads() > bytes.size() / chunk + 2) std::abort();
    files.CloseAllFiles();
    if (sys.open()) std::abort();
  }
  return 0;
}
