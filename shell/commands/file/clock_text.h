// What date, time and timezone share: clock texts typed by users, the platform clock read
// with its failure reported, the zone offset as shown, and the table of known zones.
#pragma once
#include "efi/status.h"
#include "efi/types.h"

// TRUE when Text (after one leading '-', only with AllowSign) starts with a decimal digit
// and holds only digits and Separator, with MinSeparators to MaxSeparators of them.
BOOLEAN IsClockText(const CHAR16 *Text, CHAR16 Separator, UINTN MinSeparators, UINTN MaxSeparators,
                    BOOLEAN AllowSign);

// Reads the platform clock; a failure is reported with the command's name.
EFI_STATUS ReadClock(const CHAR16 *CommandName, EFI_TIME *Time);

// A zone as "UTC+hh:mm" shows it: the sign is "+" for zones at or below 0 (local time
// ahead of UTC).
struct ZoneOffsetText {
  const CHAR16 *Sign;
  UINT32 Hours;
  UINT32 Minutes;
};
ZoneOffsetText ZoneOffsetOf(INT16 TimeZone);

// The zones timezone knows, in the order "-l" lists them, each with its string token.
struct TimeZoneRow {
  INT16 TimeZone;
  UINT16 Token;
};
extern const TimeZoneRow TimeZoneTable[36];
// The row of a zone, or null.
const TimeZoneRow *FindTimeZoneRow(INT64 TimeZone);

// TRUE when Text is a beginning of "_local" (caselessly), as long as Text.
BOOLEAN IsLocalZoneText(const CHAR16 *Text);
