#include "files/others_may_write.h"

#include <fcntl.h>

#include <cerrno>
#include <memory>

#include "system/fd.h"

namespace yg {
namespace {

// The kernel's form of an ACL: a version, then entries of tag, permissions and id.
constexpr std::uint32_t kAclVersion = 2;
constexpr std::size_t kHeaderSize = 4;
constexpr std::size_t kEntrySize = 8;
constexpr std::uint16_t kUserObj = 0x01;
constexpr std::uint16_t kUser = 0x02;
constexpr std::uint16_t kGroupObj = 0x04;
constexpr std::uint16_t kGroup = 0x08;
constexpr std::uint16_t kMask = 0x10;
constexpr std::uint16_t kOther = 0x20;
constexpr std::uint16_t kWrite = 0x02;
constexpr std::size_t kLargestAttribute = 65536;  // XATTR_SIZE_MAX

// Little-endian on every architecture.
std::uint32_t ReadLe(std::string_view bytes, std::size_t at, std::size_t width) {
  std::uint32_t value = 0;
  for (std::size_t i = width; i-- > 0;) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

struct AclEntry {
  std::uint16_t tag;
  std::uint16_t perm;
  std::uint32_t id;
};

AclEntry EntryAt(std::string_view acl, std::size_t index) {
  const std::size_t at = kHeaderSize + index * kEntrySize;
  return {static_cast<std::uint16_t>(ReadLe(acl, at, 2)),
          static_cast<std::uint16_t>(ReadLe(acl, at + 2, 2)), ReadLe(acl, at + 4, 4)};
}

// Attribute `name` of `fd`, and whether it is there; false with errno set when
// it cannot be read.
bool ReadAcl(Sys& sys, int fd, const char* name, std::string* acl, bool* present) {
  const auto bytes = std::make_unique_for_overwrite<char[]>(kLargestAttribute);
  const ssize_t n = sys.GetXattr(fd, name, bytes.get(), kLargestAttribute);
  *present = n >= 0;
  if (n >= 0) {
    acl->assign(bytes.get(), static_cast<std::size_t>(n));
    return true;
  }
  // No ACL on the file, or none on its file system.
  return errno == ENODATA || errno == ENOTSUP;
}

std::optional<HostFault> AskAcl(Sys& sys, int fd, const char* name, gid_t owningGroup, HostOp op,
                                bool* othersWrite) {
  std::string acl;
  bool present = false;
  if (!ReadAcl(sys, fd, name, &acl, &present)) return HostFault{op, errno};
  *othersWrite = present && AclLetsOthersWrite(acl, owningGroup);
  return std::nullopt;
}

// A file descriptor of the directory that may be asked, opened from `fd` itself.
std::optional<HostFault> OpenDirectoryToAsk(Sys& sys, int fd, const struct stat& st, HostOp op,
                                            Fd* readable) {
  const int opened = OpenRetrying(sys, fd, ".", O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC);
  if (opened < 0) return HostFault{op, errno};
  Fd owned(sys, opened);
  struct stat again {};
  if (sys.Fstat(opened, &again) != 0) return HostFault{op, errno};
  if (again.st_dev != st.st_dev || again.st_ino != st.st_ino) return HostFault{op, kNameChanged};
  *readable = std::move(owned);
  return std::nullopt;
}

}  // namespace

bool ModeLetsOthersWrite(const struct stat& st) {
  return (st.st_mode & S_IWOTH) != 0 || ((st.st_mode & S_IWGRP) != 0 && st.st_gid != 0);
}

bool AclLetsOthersWrite(std::string_view acl, gid_t owningGroup) {
  if (acl.size() < kHeaderSize || (acl.size() - kHeaderSize) % kEntrySize != 0 ||
      ReadLe(acl, 0, 4) != kAclVersion) {
    return true;
  }
  const std::size_t count = (acl.size() - kHeaderSize) / kEntrySize;
  bool writeMasked = false;  // without a mask, the entries count as they are
  for (std::size_t i = 0; i < count; ++i) {
    const AclEntry entry = EntryAt(acl, i);
    if (entry.tag == kMask && (entry.perm & kWrite) == 0) writeMasked = true;
  }
  for (std::size_t i = 0; i < count; ++i) {
    const AclEntry entry = EntryAt(acl, i);
    if ((entry.perm & kWrite) == 0) continue;
    switch (entry.tag) {
      case kUser:
      case kGroup:
        if (entry.id != 0 && !writeMasked) return true;
        break;
      case kGroupObj:
        if (owningGroup != 0 && !writeMasked) return true;
        break;
      case kOther:
        return true;
      case kUserObj:
      case kMask:
        break;
      default:
        return true;  // an entry of a kind not known here
    }
  }
  return false;
}

std::optional<HostFault> FindOtherWriters(Sys& sys, int fd, const struct stat& st, HostOp op,
                                          OtherWriters* found) {
  *found = ModeLetsOthersWrite(st) ? OtherWriters::kByMode : OtherWriters::kNone;
  if (*found != OtherWriters::kNone) return std::nullopt;
  Fd readable;
  if (S_ISDIR(st.st_mode)) {
    if (auto fault = OpenDirectoryToAsk(sys, fd, st, op, &readable)) return fault;
    fd = readable.get();
  }
  bool othersWrite = false;
  // With an ACL the group bits are its mask, which caps every entry but the
  // owner's and others' (the other bits): without group write, nobody else writes.
  if ((st.st_mode & S_IWGRP) != 0) {
    if (auto fault = AskAcl(sys, fd, "system.posix_acl_access", st.st_gid, op, &othersWrite)) {
      return fault;
    }
  }
  if (!othersWrite && S_ISDIR(st.st_mode)) {
    // Root's new files in the directory take its group only when it is set-group-id.
    const gid_t newFilesGroup = (st.st_mode & S_ISGID) != 0 ? st.st_gid : 0;
    if (auto fault = AskAcl(sys, fd, "system.posix_acl_default", newFilesGroup, op, &othersWrite)) {
      return fault;
    }
  }
  if (othersWrite) *found = OtherWriters::kByAcl;
  return std::nullopt;
}

}  // namespace yg
