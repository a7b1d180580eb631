// Texts: byte strings of 0 to 32767 bytes kept in one store of under 64 KB.
//
// A text that an operation returns is a TempText (an intermediate text) until it
// is stored in a Text variable or consumed as an operand; at most 20 of them can
// exist at one time. Literals are plain string views and take no room.
#pragma once

#include <cstddef>
#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>

namespace yg {

inline constexpr std::size_t kMaxTextLength = 32767;

namespace detail {
class StoredBytes;
}  // namespace detail

class TextStore {
 public:
  // The room of the program's store, just under 64 KB; tests make smaller ones.
  static constexpr std::size_t kDefaultCapacity = 65000;
  static constexpr int kMaxIntermediates = 20;

  explicit TextStore(std::size_t capacity = kDefaultCapacity) : capacity_(capacity) {}
  TextStore(const TextStore&) = delete;
  TextStore& operator=(const TextStore&) = delete;

  std::size_t used() const { return used_; }
  std::size_t capacity() const { return capacity_; }
  int intermediates() const { return intermediates_; }

 private:
  friend class detail::StoredBytes;
  friend class Text;
  friend class TempText;

  // Room is counted by bytes alone, so the store is always compacted.
  void Claim(std::size_t n, const std::source_location& where);
  void Free(std::size_t n) { used_ -= n; }
  void OpenIntermediate(const std::source_location& where);
  void CloseIntermediate() { --intermediates_; }

  std::size_t capacity_;
  std::size_t used_ = 0;
  int intermediates_ = 0;
};

namespace detail {

// Bytes that hold room in a store; a move hands the room on with them.
class StoredBytes {
 public:
  std::string_view bytes() const { return bytes_; }
  std::size_t size() const { return bytes_.size(); }

 protected:
  StoredBytes() = default;
  StoredBytes(TextStore* store, std::string bytes) noexcept
      : store_(store), bytes_(std::move(bytes)) {}
  StoredBytes(StoredBytes&& other) noexcept { TakeFrom(other); }
  StoredBytes& operator=(StoredBytes&&) = delete;
  ~StoredBytes() = default;

  // Takes over other's bytes and room; whatever this held must be freed first.
  void TakeFrom(StoredBytes& other) noexcept;
  // Gives the room back and empties the bytes; the store they were in, or null.
  TextStore* FreeRoom() noexcept;

  TextStore* store_ = nullptr;
  std::string bytes_;
};

}  // namespace detail

// An intermediate text: move-only, released when it is stored or consumed.
class TempText : public detail::StoredBytes {
 public:
  // Errors: 5 past 32767 bytes, 16 for a 21st intermediate, 14 when the store is full.
  static TempText Make(TextStore& store, std::string bytes,
                       const std::source_location& where = std::source_location::current());

  TempText() = default;  // holds nothing and takes no intermediate place
  TempText(TempText&& other) noexcept : StoredBytes(std::move(other)) {}
  TempText& operator=(TempText&& other) noexcept;
  ~TempText() { Release(); }

 private:
  TempText(TextStore* store, std::string bytes) noexcept : StoredBytes(store, std::move(bytes)) {}
  void Release() noexcept;
};

// A text variable: starts empty and holds its own copy of what is stored in it.
class Text : public detail::StoredBytes {
 public:
  Text() = default;
  Text(TempText&& value) noexcept;  // NOLINT: storing a result is the ordinary case
  Text& operator=(TempText&& value) noexcept;
  Text(Text&& other) noexcept : StoredBytes(std::move(other)) {}
  Text& operator=(Text&& other) noexcept;
  ~Text() { FreeRoom(); }

  operator std::string_view() const { return bytes_; }  // NOLINT: texts are read as bytes
};

// An operand of a text operation: a literal, a variable, or an intermediate that
// the operation consumes.
class TextOperand {
 public:
  TextOperand(std::string_view literal) : view_(literal) {}               // NOLINT
  TextOperand(const char* literal) : view_(literal) {}                    // NOLINT
  TextOperand(const std::string& bytes) : view_(bytes) {}                 // NOLINT
  TextOperand(const Text& variable) : view_(variable.bytes()) {}          // NOLINT
  TextOperand(TempText&& temp) : owned_(std::move(temp)), owns_(true) {}  // NOLINT
  TextOperand(const TextOperand&) = delete;
  TextOperand& operator=(const TextOperand&) = delete;

  std::string_view bytes() const { return owns_ ? owned_.bytes() : view_; }
  // Gives back an intermediate operand; its bytes are not to be used after it.
  void Release() { owned_ = TempText(); }

 private:
  TempText owned_;
  std::string_view view_;
  bool owns_ = false;
};

// Errors: 5 when the lengths add up to more than 32767 (before any room is
// sought), 14 when the store is full, 16 for a 21st intermediate.
TempText JoinText(TextStore& store, TextOperand a, TextOperand b,
                  const std::source_location& where = std::source_location::current());
bool TextEquals(std::string_view a, std::string_view b);
std::int16_t TextLength(std::string_view t);
// Error 5 for the empty text.
std::int16_t FirstCharCode(std::string_view t,
                           const std::source_location& where = std::source_location::current());

}  // namespace yg
