#include "volume_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/ucs2_text.h"

namespace host::storage {

namespace {

bool SameIgnoringCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpperCaseOf(a[i]) != UpperCaseOf(b[i])) return false;
  return true;
}

// The host name of `wanted` in the directory: the exact name, else the first (in host
// order of names) that differs only in case. 0 or an errno.
int FindName(int directory, const std::string &wanted, std::u16string_view wanted_text, std::string *found) {
  struct stat st {};
  if (fstatat(directory, wanted.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    *found = wanted;
    return 0;
  }
  if (errno != ENOENT) return errno;
  int fd = openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  DIR *dir = fdopendir(fd);
  if (dir == nullptr) {
    int error = errno;
    close(fd);
    return error;
  }
  bool any = false;
  std::u16string text;
  while (dirent *entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (!Utf8ToUcs2(name, &text) || !SameIgnoringCase(text, wanted_text)) continue;
    if (!any || name < *found) *found = std::move(name);
    any = true;
  }
  closedir(dir);
  return any ? 0 : ENOENT;
}

}  // namespace

Level::~Level() { close(fd); }

EFI_STATUS WalkPath(const LevelPtr &root, const LevelPtr &start, std::u16string_view path, WalkEnd *end) {
  const bool absolute = !path.empty() && path.front() == u'\\';
  LevelPtr directory = absolute ? root : start;
  std::vector<std::u16string_view> parts;
  for (size_t begin = 0; begin <= path.size();) {
    size_t stop = path.find(u'\\', begin);
    if (stop == std::u16string_view::npos) stop = path.size();
    std::u16string_view part = path.substr(begin, stop - begin);
    begin = stop + 1;
    if (!part.empty() && part != u".") parts.push_back(part);
  }
  // The last name stays unopened: it may be a file, a link or missing.
  std::string pending;  // a found name inside `directory` not yet stepped into
  bool has_pending = false;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (has_pending) {
      LevelPtr next;
      if (EFI_STATUS status = DescendInto(WalkEnd{directory, pending, true, nullptr}, &next); EFI_ERROR(status))
        return status;
      directory = std::move(next);
      has_pending = false;
    }
    if (parts[i] == u"..") {
      if (!directory->parent) return EFI_NOT_FOUND;  // the root has no parent here
      directory = directory->parent;
      continue;
    }
    std::string name;
    // '/' would be a host separator: no file on the volume can carry it.
    if (!Ucs2ToUtf8(parts[i], &name) || name.find('/') != std::string::npos) return EFI_NOT_FOUND;
    int error = FindName(directory->fd, name, parts[i], &pending);
    if (error == ENOENT && i + 1 == parts.size()) {
      *end = WalkEnd{std::move(directory), std::move(name), false, nullptr};
      return EFI_SUCCESS;
    }
    if (error != 0) return StatusFromErrno(error);
    has_pending = true;
  }
  if (has_pending) {
    *end = WalkEnd{std::move(directory), std::move(pending), true, nullptr};
  } else if (directory->parent) {
    // The walk ended on a level it holds ("a\b\.." or a directory's own ".").
    *end = WalkEnd{directory->parent, directory->name, true, directory};
  } else {
    *end = WalkEnd{directory, std::string(), true, directory};
  }
  return EFI_SUCCESS;
}

EFI_STATUS DescendInto(const WalkEnd &end, LevelPtr *level) {
  if (end.level) {
    *level = end.level;
    return EFI_SUCCESS;
  }
  if (!end.exists) return EFI_NOT_FOUND;
  int fd = openat(end.directory->fd, end.name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  // A link is not a directory on this volume.
  if (fd < 0) return errno == ELOOP ? EFI_NOT_FOUND : StatusFromErrno(errno);
  *level = std::make_shared<const Level>(end.directory, fd, end.name);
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
