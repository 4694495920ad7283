/*
 * Translates between the host's view of a file and UEFI's. One statx helper fills HostFileStatus
 * for both an open descriptor and a name in a directory, and BuildFileInfo turns that status into
 * the byte record a UEFI caller receives. The time functions convert both ways in the host's local
 * time zone, so a time read and written back stays comparable.
 */
#include "file_info_record.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace host::storage {

namespace {

int StatusFromStatx(int directory, const char *name, int flags, HostFileStatus *status) {
  struct statx info {};
  if (statx(directory, name, flags, STATX_BASIC_STATS | STATX_BTIME, &info) != 0) return errno;
  status->is_directory = S_ISDIR(info.stx_mode);
  status->is_link = S_ISLNK(info.stx_mode);
  status->kind = info.stx_mode & S_IFMT;
  // Major number in the high half, minor in the low, so two devices never share a value: 8 and 1
  // give 0x800000001.
  status->key.device = (static_cast<uint64_t>(info.stx_dev_major) << 32) | info.stx_dev_minor;
  status->key.inode = info.stx_ino;
  status->writable = (info.stx_mode & S_IWUSR) != 0;
  // Directories report no size, as the UEFI file systems of real machines mostly do; a
  // link reads as empty.
  status->size = (status->is_directory || status->is_link) ? 0 : info.stx_size;
  status->access_time = {static_cast<time_t>(info.stx_atime.tv_sec), info.stx_atime.tv_nsec};
  status->modification_time = {static_cast<time_t>(info.stx_mtime.tv_sec), info.stx_mtime.tv_nsec};
  // The mask tells whether the file system really supplied a birth time.
  status->creation_time = (info.stx_mask & STATX_BTIME)
                              ? timespec{static_cast<time_t>(info.stx_btime.tv_sec), info.stx_btime.tv_nsec}
                              : status->modification_time;
  return 0;
}

}  // namespace

// The empty name with AT_EMPTY_PATH makes statx report on fd itself, which also works for an
// O_PATH descriptor of a link.
int StatusOfDescriptor(int fd, HostFileStatus *status) { return StatusFromStatx(fd, "", AT_EMPTY_PATH, status); }

int StatusOfName(int directory, const char *name, HostFileStatus *status) {
  return StatusFromStatx(directory, name, AT_SYMLINK_NOFOLLOW, status);
}

bool IsShownKind(mode_t mode) { return S_ISREG(mode) || S_ISDIR(mode) || S_ISLNK(mode); }

EFI_TIME EfiTimeFromHost(const timespec &time) {
  struct tm local {};
  localtime_r(&time.tv_sec, &local);
  EFI_TIME result{};
  result.Year = static_cast<UINT16>(local.tm_year + 1900);
  result.Month = static_cast<UINT8>(local.tm_mon + 1);
  result.Day = static_cast<UINT8>(local.tm_mday);
  result.Hour = static_cast<UINT8>(local.tm_hour);
  result.Minute = static_cast<UINT8>(local.tm_min);
  result.Second = static_cast<UINT8>(local.tm_sec);
  result.Nanosecond = static_cast<UINT32>(time.tv_nsec);
  result.TimeZone = EFI_UNSPECIFIED_TIMEZONE;
  result.Daylight = 0;
  return result;
}

// Leaves *out untouched when it returns false. The field checks come first because mktime would
// quietly carry an hour of 25 into the next day.
bool HostTimeFromEfi(const EFI_TIME &time, timespec *out) {
  if (time.Year < 1900 || time.Year > 9999 || time.Month < 1 || time.Month > 12 || time.Day < 1 || time.Day > 31 ||
      time.Hour > 23 || time.Minute > 59 || time.Second > 59 || time.Nanosecond > 999999999)
    return false;
  struct tm local {};
  local.tm_year = time.Year - 1900;
  local.tm_mon = time.Month - 1;
  local.tm_mday = time.Day;
  local.tm_hour = time.Hour;
  local.tm_min = time.Minute;
  local.tm_sec = time.Second;
  // Lets mktime work out whether daylight saving applies on that date.
  local.tm_isdst = -1;
  time_t seconds = mktime(&local);
  // mktime normalises 31 February into March: such a day does not exist.
  if (seconds == static_cast<time_t>(-1) || local.tm_mday != time.Day) return false;
  *out = {seconds, static_cast<long>(time.Nanosecond)};
  return true;
}

bool IsZeroTime(const EFI_TIME &time) {
  return time.Year == 0 && time.Month == 0 && time.Day == 0 && time.Hour == 0 && time.Minute == 0 &&
         time.Second == 0 && time.Nanosecond == 0;
}

// Time zone and daylight fields are left out of the comparison.
bool SameTime(const EFI_TIME &a, const EFI_TIME &b) {
  return a.Year == b.Year && a.Month == b.Month && a.Day == b.Day && a.Hour == b.Hour && a.Minute == b.Minute &&
         a.Second == b.Second && a.Nanosecond == b.Nanosecond;
}

std::vector<uint8_t> BuildFileInfo(const HostFileStatus &status, uint64_t attributes, uint32_t block_size,
                                   const std::u16string &name) {
  // The terminating NUL counts: a two-letter name takes 6 bytes.
  size_t name_bytes = (name.size() + 1) * sizeof(CHAR16);
  std::vector<uint8_t> record(SIZE_OF_EFI_FILE_INFO + name_bytes, 0);
  EFI_FILE_INFO info{};
  info.Size = record.size();
  info.FileSize = status.size;
  // Rounds up to whole blocks: 1000 bytes with 512-byte blocks give 1024, and an empty file gives
  // 0. block_size must not be zero.
  info.PhysicalSize = (status.size + block_size - 1) / block_size * block_size;
  info.CreateTime = EfiTimeFromHost(status.creation_time);
  info.LastAccessTime = EfiTimeFromHost(status.access_time);
  info.ModificationTime = EfiTimeFromHost(status.modification_time);
  info.Attribute = attributes;
  // Copies only the fixed part, as the name that follows has a variable length.
  std::memcpy(record.data(), &info, SIZE_OF_EFI_FILE_INFO);
  std::memcpy(record.data() + SIZE_OF_EFI_FILE_INFO, name.c_str(), name_bytes);
  return record;
}

}  // namespace host::storage
