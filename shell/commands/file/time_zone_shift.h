// Moving a file time from the zone it was stamped in to the zone of the platform clock,
// so that ls shows every time as the clock would.
#pragma once
#include "efi/types.h"

// TRUE for a Gregorian leap year (divisible by 4 and not by 100, or divisible by 400).
BOOLEAN IsLeapYear(UINT16 Year);
// Days of Month (1-12) in Year.
UINT8 DaysInMonth(UINT16 Year, UINT8 Month);

// Shifts Time from its own zone into Zone (both in the UEFI sense: local time is UTC minus
// the zone, in minutes). Minutes, hours, days, months and years carry as a calendar does;
// Time's own zone field is left as it was. Nothing happens when the zones are equal.
VOID ShiftToTimeZone(EFI_TIME *Time, INT16 Zone);
