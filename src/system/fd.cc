/*
 * Moves ownership of a descriptor, closing the one held before and emptying the source.
 */
#include "system/fd.h"

namespace yg {

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) {
    Reset();
    sys_ = other.sys_;
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

void Fd::Reset() {
  if (fd_ >= 0 && sys_ != nullptr) sys_->Close(fd_);
  fd_ = -1;
}

}  // namespace yg
