/*
 * Keeps a store's two counts, claimed bytes and open intermediates, in step with the objects that
 * hold them. Make takes a place and then room; a move hands both on by passing the store pointer,
 * and a null pointer means nothing is owed. Storing into a Text gives back the place but keeps the
 * room, which goes when the variable is overwritten or destroyed.
 */
#include "text/text.h"

#include <utility>

#include "runtime/failure.h"

namespace yg {

void TextStore::Claim(std::size_t n, const std::source_location& where) {
  // The subtraction cannot wrap, since used_ never exceeds capacity_; used_ + n could.
  if (n > capacity_ - used_) Raise(kOutOfStringSpace, where);
  used_ += n;
}

void TextStore::OpenIntermediate(const std::source_location& where) {
  if (intermediates_ >= kMaxIntermediates) Raise(kStringFormulaTooComplex, where);
  ++intermediates_;
}

TempText TempText::Make(TextStore& store, std::string bytes, const std::source_location& where) {
  if (bytes.size() > kMaxTextLength) Raise(kIllegalFunctionCall, where);
  store.OpenIntermediate(where);
  // A full store must not cost a place: the count goes back before the error passes on.
  try {
    store.Claim(bytes.size(), where);
  } catch (...) {
    store.CloseIntermediate();
    throw;
  }
  return TempText(&store, std::move(bytes));
}

namespace detail {

void StoredBytes::TakeFrom(StoredBytes& other) noexcept {
  store_ = std::exchange(other.store_, nullptr);
  bytes_ = std::move(other.bytes_);
  other.bytes_.clear();
}

TextStore* StoredBytes::FreeRoom() noexcept {
  TextStore* store = std::exchange(store_, nullptr);
  if (store != nullptr) store->Free(bytes_.size());
  bytes_.clear();
  return store;
}

}  // namespace detail

TempText& TempText::operator=(TempText&& other) noexcept {
  if (this != &other) {
    Release();
    TakeFrom(other);
  }
  return *this;
}

void TempText::Release() noexcept {
  if (TextStore* store = FreeRoom()) store->CloseIntermediate();
}

Text::Text(TempText&& value) noexcept : StoredBytes(std::move(value)) {
  // The bytes stay claimed; only the intermediate place is given back.
  if (store_ != nullptr) store_->CloseIntermediate();
}

Text& Text::operator=(TempText&& value) noexcept {
  Text stored(std::move(value));
  *this = std::move(stored);
  return *this;
}

Text& Text::operator=(Text&& other) noexcept {
  if (this != &other) {
    FreeRoom();
    TakeFrom(other);
  }
  return *this;
}

TempText JoinText(TextStore& store, TextOperand a, TextOperand b,
                  const std::source_location& where) {
  if (a.bytes().size() + b.bytes().size() > kMaxTextLength) Raise(kIllegalFunctionCall, where);
  std::string joined;
  joined.reserve(a.bytes().size() + b.bytes().size());
  joined.append(a.bytes());
  joined.append(b.bytes());
  // The operands still hold their room and places here: with 20 intermediates open, joining two of
  // them raises error 16.
  TempText result = TempText::Make(store, std::move(joined), where);
  a.Release();
  b.Release();
  return result;
}

bool TextEquals(std::string_view a, std::string_view b) {
  return a == b;
}

std::int16_t TextLength(std::string_view t) {
  return static_cast<std::int16_t>(t.size());
}

std::int16_t FirstCharCode(std::string_view t, const std::source_location& where) {
  if (t.empty()) Raise(kIllegalFunctionCall, where);
  // Through unsigned char, so that byte 0xE9 gives 233 and not -23 where char is signed.
  return static_cast<std::int16_t>(static_cast<unsigned char>(t.front()));
}

}  // namespace yg
