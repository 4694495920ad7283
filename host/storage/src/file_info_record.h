// EFI_FILE_INFO records built from what the host knows of a file, and the host's
// timestamps in EFI_TIME form (local time, time zone unspecified, as a PC clock keeps it).
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "efi/file_info.h"

namespace host::storage {

struct HostFileStatus {
  bool is_directory = false;
  bool writable = false;  // the owner's write bit
  uint64_t size = 0;
  timespec access_time{};
  timespec modification_time{};
  timespec creation_time{};  // the modification time where the host keeps none
};

// fstat-like: fills *status from an open descriptor; returns 0 or an errno.
int StatusOfDescriptor(int fd, HostFileStatus *status);

EFI_TIME EfiTimeFromHost(const timespec &time);
// False for a time that is not a valid calendar time.
bool HostTimeFromEfi(const EFI_TIME &time, timespec *out);
bool IsZeroTime(const EFI_TIME &time);
bool SameTime(const EFI_TIME &a, const EFI_TIME &b);

// The whole record (Size bytes): sizes, times, attributes and the name.
std::vector<uint8_t> BuildFileInfo(const HostFileStatus &status, uint64_t attributes, uint32_t block_size,
                                   const std::u16string &name);

}  // namespace host::storage
