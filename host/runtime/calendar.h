// Calendar arithmetic behind the real-time clock: the field rules of EFI_TIME and the
// mapping between calendar fields and a count of seconds. No time zone is applied: the
// clock keeps whatever local time it was set to.
#pragma once

#include <cstdint>

#include "efi/types.h"

namespace host::runtime {

// All fields in range (1900-9999, real month lengths, leap years, time zone in
// -1440..1440 or unspecified, only the two daylight flags). Pad fields are not checked.
bool IsValidTime(const EFI_TIME &time);

// Seconds since 1970-01-01 00:00:00 of the calendar fields (Nanosecond ignored).
int64_t CalendarSeconds(const EFI_TIME &time);

// The calendar fields of a count of seconds; Nanosecond, TimeZone and Daylight are 0.
EFI_TIME CalendarFromSeconds(int64_t seconds);

}  // namespace host::runtime
