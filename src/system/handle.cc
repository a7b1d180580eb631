/*
 * Closes the held handle before taking over another's, which is left at -1 and closes nothing.
 */
#include "system/handle.h"

namespace yg {

Handle& Handle::operator=(Handle&& other) noexcept {
  if (this != &other) {
    Reset();
    sys_ = other.sys_;
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

void Handle::Reset() {
  if (fd_ >= 0 && sys_ != nullptr) sys_->Close(fd_);
  fd_ = -1;
}

}  // namespace yg
