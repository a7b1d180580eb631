// Failures of the services: an error number and the place of the failing call.
#pragma once

#include <cstdint>
#include <exception>
#include <source_location>

namespace yg {

// Error numbers raised by the services.
enum ErrorNumber : std::uint16_t {
  kIllegalFunctionCall = 5,
  kOutOfMemory = 7,
  kOutOfStringSpace = 14,
  kStringFormulaTooComplex = 16,
  kDeviceTimeout = 24,
  kDeviceFault = 25,
  kOutOfPaper = 27,
  kFileNotFound = 53,
  kFileAlreadyOpen = 55,
  kDeviceIoError = 57,
  kDiskFull = 61,
  kInputPastEndOfFile = 62,
  kTooManyFiles = 67,
  kDeviceUnavailable = 68,
  kPermissionDenied = 70,
  kDiskNotReady = 71,
  kDiskMediaError = 72,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
};

// End codes outside the error numbers. From kFirstStartupCode on they are the
// start-up and memory-bookkeeping failures, reported without a place.
inline constexpr std::uint16_t kBreakCode = 0x800D;
inline constexpr std::uint16_t kStringSpaceCorrupt = 0x9000;
inline constexpr std::uint16_t kOutOfStackSpace = 0x9007;
inline constexpr std::uint16_t kRequiresNewerDos = 0x9800;
inline constexpr std::uint16_t kRunTimeInitError = 0x9801;
inline constexpr std::uint16_t kStartupOutOfMemory = 0x9802;
inline constexpr std::uint16_t kMemoryArenaError = 0x9803;
inline constexpr std::uint16_t kFarHeapCorrupt = 0x9804;
inline constexpr std::uint16_t kFirstStartupCode = kRequiresNewerDos;

// Where a failing call stands in the program, printed as SSSS:OOOO after
// " at address ". There are no segments here, so the pair names the call site:
// the segment is a 16-bit FNV-1a hash of the source file's base name and the
// offset is the line of the call. Both depend only on the source, so they are
// the same on every run of a build and across builds of the same source.
struct Place {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
  friend bool operator==(const Place&, const Place&) = default;
};

Place PlaceOf(const std::source_location& where);

class Failure : public std::exception {
 public:
  Failure(std::uint16_t code, Place place) : code_(code), place_(place) {}
  std::uint16_t code() const { return code_; }
  Place place() const { return place_; }
  const char* what() const noexcept override { return "yulegram failure"; }

 private:
  std::uint16_t code_;
  Place place_;
};

[[noreturn]] void Raise(std::uint16_t code,
                        const std::source_location& where = std::source_location::current());

}  // namespace yg
