// An open handle that closes itself, through the Sys it came from.
#pragma once

#include "system/sys.h"

namespace yg {

class Handle {
 public:
  Handle() = default;
  Handle(Sys& sys, int fd) : sys_(&sys), fd_(fd) {}
  Handle(Handle&& other) noexcept : sys_(other.sys_), fd_(other.fd_) { other.fd_ = -1; }
  Handle& operator=(Handle&& other) noexcept;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { Reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void Reset();
  // Lets go of the handle without closing it.
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  Sys* sys_ = nullptr;
  int fd_ = -1;
};

}  // namespace yg
