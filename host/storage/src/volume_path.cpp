#include "volume_path.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "host/ucs2_text.h"

namespace host::storage {

EFI_STATUS ResolvePath(const Components &base, std::u16string_view path, Components *out) {
  Components result;
  if (path.empty() || path.front() != u'\\') result = base;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(u'\\', start);
    if (end == std::u16string_view::npos) end = path.size();
    std::u16string_view part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == u".") continue;
    if (part == u"..") {
      if (result.empty()) return EFI_NOT_FOUND;  // the root has no parent here
      result.pop_back();
      continue;
    }
    std::string name;
    if (!Ucs2ToUtf8(part, &name)) return EFI_NOT_FOUND;
    // '/' would be a host separator: no file on the volume can carry it.
    if (name.find('/') != std::string::npos) return EFI_NOT_FOUND;
    result.push_back(std::move(name));
  }
  *out = std::move(result);
  return EFI_SUCCESS;
}

bool IsCreatableName(std::string_view name) {
  if (name.empty() || name.size() > 255 || name == "." || name == "..") return false;
  for (unsigned char c : name) {
    if (c < 0x20) return false;
    switch (c) {
      case '"': case '*': case '/': case ':': case '<': case '>': case '?': case '\\': case '|':
        return false;
      default:
        break;
    }
  }
  return true;
}

std::string JoinComponents(const Components &path) {
  if (path.empty()) return ".";
  std::string joined;
  for (const std::string &part : path) {
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  return joined;
}

int OpenBeneath(int root_fd, const Components &path, int flags, mode_t mode) {
  std::string joined = JoinComponents(path);
  open_how how{};
  how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
  how.mode = (flags & O_CREAT) ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  long fd = syscall(SYS_openat2, root_fd, joined.c_str(), &how, sizeof how);
  return fd < 0 ? -errno : static_cast<int>(fd);
}

EFI_STATUS StatusFromErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case EXDEV:
    case ELOOP:
      return EFI_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EEXIST:
    case ENOTEMPTY:
    case EBUSY:
    case EINVAL:
      return EFI_ACCESS_DENIED;
    case EROFS:
      return EFI_WRITE_PROTECTED;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return EFI_VOLUME_FULL;
    case ENOMEM:
      return EFI_OUT_OF_RESOURCES;
    case ENAMETOOLONG:
      return EFI_INVALID_PARAMETER;
    default:
      return EFI_DEVICE_ERROR;
  }
}

}  // namespace host::storage
