// Names inside a folder volume. A UEFI path ('\' separated, with "." and "..") becomes a
// list of host name components below the volume's root; ".." never climbs above it, and
// the kernel keeps every walk (symlinks included) beneath the root.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "efi/status.h"

namespace host::storage {

using Components = std::vector<std::string>;

// Applies path to base; a leading '\' starts at the root. EFI_NOT_FOUND when ".." would
// leave the root or a component cannot name a host file.
EFI_STATUS ResolvePath(const Components &base, std::u16string_view path, Components *out);

// Whether a name may be given to a new file or directory (the FAT long-name rules).
bool IsCreatableName(std::string_view name);

// "a/b/c", or "." for the root.
std::string JoinComponents(const Components &path);

// openat2 beneath root_fd: returns the descriptor, or -errno (EXDEV when a symlink
// points out of the volume).
int OpenBeneath(int root_fd, const Components &path, int flags, mode_t mode = 0);

// The status a failed host call maps to.
EFI_STATUS StatusFromErrno(int error);

}  // namespace host::storage
