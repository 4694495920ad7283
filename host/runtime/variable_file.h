// The machine's variable file: its non-volatile variables and the clock settings.
//
// Format, version 1. All numbers little-endian; GUIDs in their in-memory layout
// (Data1, Data2, Data3 little-endian, then the 8 bytes of Data4).
//
//   Header, 64 bytes
//     0  8  magic "HOSTVARS"
//     8  4  version, 1
//    12  4  header size, 64
//    16  8  file size in bytes, header included
//    24  4  CRC-32 (IEEE 802.3, as CalculateCrc32) of the whole file, this field taken as 0
//    28  4  number of variable records
//    32  8  clock offset: seconds the clock runs ahead of the host's clock (signed)
//    40  2  clock time zone (EFI_TIME.TimeZone)
//    42  1  clock daylight flags (EFI_TIME.Daylight)
//    43  1  wake-up alarm enabled (0 or 1)
//    44  4  high 32 bits of the monotonic counter
//    48 16  wake-up time (an EFI_TIME record)
//   Variable records, one after the other, no padding
//     0  4  attributes (non-volatile and boot-service access always set)
//     4  4  name size in bytes, the terminating NUL included (even, at least 4)
//     8  4  data size in bytes (at least 1)
//    12 16  vendor GUID
//    28  -  name (UCS-2), then data
//
// Any deviation (magic, version, sizes, checksum, a malformed record, two records of one
// name and GUID) makes the file damaged: it is refused, never repaired or emptied.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "variable_store.h"

namespace host::runtime {

struct ClockSettings {
  int64_t offset_seconds = 0;
  int16_t time_zone = EFI_UNSPECIFIED_TIMEZONE;
  uint8_t daylight = 0;
  bool wakeup_enabled = false;
  EFI_TIME wakeup_time{2000, 1, 1, 0, 0, 0, 0, 0, EFI_UNSPECIFIED_TIMEZONE, 0, 0};
  uint32_t high_monotonic_count = 0;
};

struct StoredState {
  ClockSettings clock;
  std::vector<Variable> variables;  // non-volatile ones only
};

std::vector<uint8_t> EncodeVariableFile(const StoredState &state);
// False with the problem described when the bytes are not a valid variable file.
bool DecodeVariableFile(const std::vector<uint8_t> &bytes, StoredState *state, std::string *problem);

// Reads the file of a store that holds at most store_capacity bytes of records. A missing
// file gives the empty state. False, with a message naming the file, when it is not a
// regular file, holds more than the store can, cannot be read or is damaged. A
// "<path>.new" left by a write that never finished is removed.
bool ReadVariableFile(const std::string &path, uint64_t store_capacity, StoredState *state, std::string *error);

// Replaces the file so that a crash at any point leaves either the old or the new file:
// the new contents go to "<path>.new", are flushed to the disk, then renamed over the
// file. False, with a message, when any step fails; the old file is then untouched.
bool WriteVariableFile(const std::string &path, const StoredState &state, std::string *error);

}  // namespace host::runtime
