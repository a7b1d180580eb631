// What a journal of a write in place holds (files/journal.h): a head of text
// lines, then the file's old bytes. The head names the file and says what a
// later run needs to put it right:
//
//   yulegram journal 1
//   target N          the file's absolute path, symbolic links followed: the
//   NAME              N bytes of the next line
//   device D          the file's device and inode, which tell it is the same
//   inode I           file that the name now leads to
//   old size N        the old bytes, after the head
//   new size N        the new content: a file of this size with this sum
//   new sum HEX       already holds all of it
//   old sum HEX       of the old bytes; 16 dashes until they are all in
//   (an empty line)
//
// The sums are 16 lowercase hexadecimal digits (files/byte_copy.h's ByteSum).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace yg {

struct JournalHead {
  std::string target;
  dev_t device = 0;
  ino_t inode = 0;
  off_t oldSize = 0;
  off_t newSize = 0;
  std::uint64_t newSum = 0;
  std::optional<std::uint64_t> oldSum;  // none until the old bytes are all in
};

// How a journal's head reads.
enum class HeadState : std::uint8_t {
  kBroken,      // not a head: a journal cut short before its head was written
  kUnfinished,  // its old bytes were not all in: the file was not touched yet
  kWhole,
};

// The longest head: a name of PATH_MAX bytes and the lines around it.
inline constexpr std::size_t kMaxJournalHead = 4096 + 512;

std::string EncodeJournalHead(const JournalHead& head);
// Where the old sum's 16 digits are in an encoded head of `headSize` bytes.
std::size_t OldSumOffset(std::size_t headSize);
// 16 lowercase hexadecimal digits.
std::string SumDigits(std::uint64_t sum);

// Reads the head at the start of `bytes`: *head and *headSize (where the old
// bytes start) when it is not kBroken.
HeadState DecodeJournalHead(std::string_view bytes, JournalHead* head, std::size_t* headSize);

// A journal's name: ".yulegram-journal-" and 16 lowercase hexadecimal digits.
std::string JournalName(std::string_view digits);
bool IsJournalName(std::string_view name);

}  // namespace yg
