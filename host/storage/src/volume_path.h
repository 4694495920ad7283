// Names inside a folder volume. A UEFI path ('\' separated, with "." and "..") is walked
// one name at a time from a directory held open, never through a symlink: a link is a
// name of its own, so no walk leaves the volume or loops. Names match in any case, as on
// FAT; an exact match wins.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "efi/status.h"

namespace host::storage {

// A directory of the volume held open (O_PATH), with the chain up to the root, so that
// walking down from it or back up costs the same at any depth.
struct Level {
  Level(std::shared_ptr<const Level> up, int descriptor, std::string host_name)
      : parent(std::move(up)), fd(descriptor), name(std::move(host_name)) {}
  ~Level();
  Level(const Level &) = delete;
  Level &operator=(const Level &) = delete;

  std::shared_ptr<const Level> parent;  // null for the root
  int fd;
  std::string name;  // its host name in the parent; empty for the root
};
using LevelPtr = std::shared_ptr<const Level>;

// Where a walk ended: the name inside `directory`, or the root itself (name empty,
// directory the root's level).
struct WalkEnd {
  LevelPtr directory;
  std::string name;     // the host name; for a missing one, as it was spelled
  bool exists = false;
  LevelPtr level;       // the end's own level when the walk already holds it
};

// Walks path from the directory `start`; a leading '\' starts at root. EFI_NOT_FOUND when
// ".." would leave the root, a directory on the way is missing or not a directory, or a
// name cannot name a host file.
EFI_STATUS WalkPath(const LevelPtr &root, const LevelPtr &start, std::u16string_view path, WalkEnd *end);

// The level of the directory a walk ended on.
EFI_STATUS DescendInto(const WalkEnd &end, LevelPtr *level);

// Whether a name may be given to a new file or directory (the FAT long-name rules).
bool IsCreatableName(std::string_view name);

// The status a failed host call maps to.
EFI_STATUS StatusFromErrno(int error);

}  // namespace host::storage
