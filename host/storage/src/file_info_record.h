// EFI_FILE_INFO records built from what the host knows of a file, and the host's
// timestamps in EFI_TIME form (local time, time zone unspecified, as a PC clock keeps it).
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "efi/file_info.h"

namespace host::storage {

// Which host file a name is, whatever it is called now.
struct FileKey {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator<(const FileKey &other) const {
    return device != other.device ? device < other.device : inode < other.inode;
  }
};

struct HostFileStatus {
  FileKey key;
  bool is_directory = false;
  bool is_link = false;  // a symlink itself: shown as an empty file
  mode_t kind = 0;       // the S_IFMT bits
  bool writable = false;  // the owner's write bit
  uint64_t size = 0;
  timespec access_time{};
  timespec modification_time{};
  timespec creation_time{};  // the modification time where the host keeps none
};

// fstat-like: fills *status from an open descriptor; returns 0 or an errno.
int StatusOfDescriptor(int fd, HostFileStatus *status);
// The same for a name in a directory, never following a symlink.
int StatusOfName(int directory, const char *name, HostFileStatus *status);
// Whether the host file is one a volume shows: a file, a directory or a symlink.
bool IsShownKind(mode_t mode);

EFI_TIME EfiTimeFromHost(const timespec &time);
// False for a time that is not a valid calendar time.
bool HostTimeFromEfi(const EFI_TIME &time, timespec *out);
bool IsZeroTime(const EFI_TIME &time);
bool SameTime(const EFI_TIME &a, const EFI_TIME &b);

// The whole record (Size bytes): sizes, times, attributes and the name.
std::vector<uint8_t> BuildFileInfo(const HostFileStatus &status, uint64_t attributes, uint32_t block_size,
                                   const std::u16string &name);

}  // namespace host::storage
