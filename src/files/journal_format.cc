/*
 * Turns a journal's head into text and back, and builds and recognises journal names. Encoding
 * writes the fields in one fixed order, and decoding takes them in that same order through a
 * reader that consumes a shrinking view, so a change to one side needs the same change to the
 * other. What the reader has left at the end tells where the head stops and the old bytes begin.
 */
#include "files/journal_format.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "files/temporary_names.h"

namespace yg {
namespace {

constexpr std::string_view kFirstLine = "yulegram journal 1\n";
constexpr std::string_view kJournalPrefix = ".yulegram-journal-";
constexpr std::size_t kSumDigits = 16;
// As wide as a real sum, so the head's size and the offsets in it are the same with or without the
// old sum.
constexpr std::string_view kNoSum = "----------------";
// After the old sum's digits: its line end and the empty line.
constexpr std::size_t kAfterOldSum = 2;

// Reads one head line at a time, strictly: a word and a number, as written.
class HeadReader {
 public:
  explicit HeadReader(std::string_view bytes) : rest_(bytes) {}

  bool Literal(std::string_view text) {
    if (!rest_.starts_with(text)) return false;
    rest_.remove_prefix(text.size());
    return true;
  }
  // "WORD N\n": a decimal without sign or leading zero, within `most`.
  bool Number(std::string_view word, std::uint64_t most, std::uint64_t* value) {
    if (!Literal(word) || !Literal(" ")) return false;
    const std::size_t end = rest_.find('\n');
    // "0" passes, but "007" and an empty number do not.
    if (end == std::string_view::npos || end == 0 || (rest_[0] == '0' && end > 1)) return false;
    const auto [ptr, ec] = std::from_chars(rest_.data(), rest_.data() + end, *value);
    // from_chars stops at the first non-digit, so "12x" is caught by the pointer and a number over
    // 64 bits by the error code.
    if (ec != std::errc() || ptr != rest_.data() + end || *value > most) return false;
    rest_.remove_prefix(end + 1);
    return true;
  }
  // "WORD HEX\n", or the dashes of a sum not yet known.
  bool Sum(std::string_view word, std::optional<std::uint64_t>* value) {
    if (!Literal(word) || !Literal(" ") || rest_.size() < kSumDigits + 1 ||
        rest_[kSumDigits] != '\n') {
      return false;
    }
    const std::string_view digits = rest_.substr(0, kSumDigits);
    rest_.remove_prefix(kSumDigits + 1);
    if (digits == kNoSum) {
      value->reset();
      return true;
    }
    std::uint64_t sum = 0;
    // The result needs no check: if nothing parses, sum stays 0, and its sixteen zeros differ from
    // the digits read. Uppercase or a short parse fails the same comparison.
    std::from_chars(digits.data(), digits.data() + kSumDigits, sum, 16);
    // Only the form written: 16 lowercase digits.
    if (SumDigits(sum) != digits) return false;
    *value = sum;
    return true;
  }
  bool Bytes(std::size_t count, std::string* into) {
    // The caller bounds count by kMaxJournalHead, so count + 1 cannot wrap.
    if (rest_.size() < count + 1 || rest_[count] != '\n') return false;
    into->assign(rest_.substr(0, count));
    rest_.remove_prefix(count + 1);
    return true;
  }
  std::size_t left() const { return rest_.size(); }

 private:
  std::string_view rest_;
};

constexpr std::uint64_t kMostOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());

}  // namespace

std::string SumDigits(std::uint64_t sum) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string digits(kSumDigits, '0');
  // Fills from the last digit back, four bits a turn: 0x1f gives 'f', then '1', and the rest are
  // zeros.
  for (std::size_t i = kSumDigits; i-- > 0; sum >>= 4) digits[i] = kHex[sum & 0xF];
  return digits;
}

std::string EncodeJournalHead(const JournalHead& head) {
  std::string text(kFirstLine);
  text += "target " + std::to_string(head.target.size()) + "\n" + head.target + "\n";
  text += "device " + std::to_string(head.device) + "\n";
  text += "inode " + std::to_string(head.inode) + "\n";
  text += "old size " + std::to_string(head.oldSize) + "\n";
  text += "new size " + std::to_string(head.newSize) + "\n";
  text += "new sum " + SumDigits(head.newSum) + "\n";
  text += "old sum " + (head.oldSum ? SumDigits(*head.oldSum) : std::string(kNoSum)) + "\n\n";
  return text;
}

std::size_t OldSumOffset(std::size_t headSize) {
  // For a head of 200 bytes this is 182: digits at 182 to 197, then the two newlines.
  return headSize - kAfterOldSum - kSumDigits;
}

HeadState DecodeJournalHead(std::string_view bytes, JournalHead* head, std::size_t* headSize) {
  // The view may run on into the old bytes; nothing past the longest head is parsed.
  HeadReader in(bytes.substr(0, kMaxJournalHead));
  std::uint64_t length = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t oldSize = 0;
  std::uint64_t newSize = 0;
  std::optional<std::uint64_t> newSum;
  // Filled apart from *head, so a broken head leaves the caller's values untouched.
  JournalHead read;
  // The first failure ends the chain, so length is bounded before Bytes uses it. A dashed new sum
  // is refused; a dashed old sum is not.
  if (!in.Literal(kFirstLine) || !in.Number("target", kMaxJournalHead, &length) ||
      !in.Bytes(length, &read.target) ||
      !in.Number("device", std::numeric_limits<dev_t>::max(), &device) ||
      !in.Number("inode", std::numeric_limits<ino_t>::max(), &inode) ||
      !in.Number("old size", kMostOffset, &oldSize) ||
      !in.Number("new size", kMostOffset, &newSize) || !in.Sum("new sum", &newSum) || !newSum ||
      !in.Sum("old sum", &read.oldSum) || !in.Literal("\n") || read.target.empty() ||
      read.target.find('\0') != std::string::npos) {
    return HeadState::kBroken;
  }
  // The limits given to Number above keep these casts from losing bits.
  read.device = static_cast<dev_t>(device);
  read.inode = static_cast<ino_t>(inode);
  read.oldSize = static_cast<off_t>(oldSize);
  read.newSize = static_cast<off_t>(newSize);
  read.newSum = *newSum;
  *headSize = std::min(bytes.size(), kMaxJournalHead) - in.left();
  *head = std::move(read);
  return head->oldSum ? HeadState::kWhole : HeadState::kUnfinished;
}

std::string JournalName(std::string_view digits) {
  return std::string(kJournalPrefix) + std::string(digits);
}

bool IsJournalName(std::string_view name) {
  return name.starts_with(kJournalPrefix) && IsNameDigits(name.substr(kJournalPrefix.size()));
}

}  // namespace yg
