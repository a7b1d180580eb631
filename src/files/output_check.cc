#include "files/output_check.h"

#include <fcntl.h>

#include <cerrno>

#include "files/name_walk.h"

namespace yg {

std::optional<HostFault> CheckWritable(Sys& sys, std::string_view name, std::string* folder) {
  folder->clear();
  WalkedName found;
  if (auto fault = WalkName(sys, name, HostOp::kOpenWrite, &found)) return fault;
  *folder = found.shown;
  if (found.name == "." || found.name == "..") return HostFault{HostOp::kOpenWrite, EISDIR};
  if (found.exists) {
    if (S_ISDIR(found.st.st_mode)) return HostFault{HostOp::kOpenWrite, EISDIR};
    if (!S_ISREG(found.st.st_mode)) return HostFault{HostOp::kOpenWrite, kNotRegularFile};
    // As the writer: a file without any write bit is read-only, even for root.
    if ((found.st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
      return HostFault{HostOp::kOpenWrite, EACCES};
    }
    Handle probe;
    return OpenWalked(sys, found, O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, HostOp::kOpenWrite,
                      &probe);
  }
  int fd;
  do {
    fd = sys.Open(found.folder.get(), ".", O_TMPFILE | O_WRONLY | O_NOCTTY | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) {
    sys.Close(fd);
    return std::nullopt;
  }
  // A file system without unnamed files cannot be asked so: the write will tell.
  if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return std::nullopt;
  return HostFault{HostOp::kOpenWrite, errno};
}

}  // namespace yg
