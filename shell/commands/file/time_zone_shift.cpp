// Shifting a time between zones.
#include "time_zone_shift.h"

namespace {

constexpr UINT8 MonthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Quotient and remainder rounded towards minus infinity, so the remainder is never negative.
INT64 FloorDivide(INT64 Value, INT64 Divisor, INT64 *Remainder) {
  INT64 quotient = Value / Divisor;
  INT64 remainder = Value % Divisor;
  if (remainder < 0) {
    remainder += Divisor;
    --quotient;
  }
  *Remainder = remainder;
  return quotient;
}

}  // namespace

BOOLEAN IsLeapYear(UINT16 Year) { return (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0; }

UINT8 DaysInMonth(UINT16 Year, UINT8 Month) {
  if (Month < 1 || Month > 12) return 31;
  if (Month == 2 && IsLeapYear(Year)) return 29;
  return MonthLengths[Month - 1];
}

VOID ShiftToTimeZone(EFI_TIME *Time, INT16 Zone) {
  if (Time->TimeZone == Zone) return;
  INT64 minute = 0;
  INT64 hour = 0;
  INT64 carry = FloorDivide(static_cast<INT64>(Time->Minute) + Time->TimeZone - Zone, 60, &minute);
  INT64 days = FloorDivide(static_cast<INT64>(Time->Hour) + carry, 24, &hour);
  Time->Minute = static_cast<UINT8>(minute);
  Time->Hour = static_cast<UINT8>(hour);

  // Two zones are at most two days apart, but walk month by month all the same.
  INT64 day = static_cast<INT64>(Time->Day) + days;
  INT64 month = Time->Month;
  INT64 year = Time->Year;
  while (day < 1) {
    if (--month < 1) {
      month = 12;
      --year;
    }
    day += DaysInMonth(static_cast<UINT16>(year), static_cast<UINT8>(month));
  }
  while (day > DaysInMonth(static_cast<UINT16>(year), static_cast<UINT8>(month))) {
    day -= DaysInMonth(static_cast<UINT16>(year), static_cast<UINT8>(month));
    if (++month > 12) {
      month = 1;
      ++year;
    }
  }
  Time->Day = static_cast<UINT8>(day);
  Time->Month = static_cast<UINT8>(month);
  Time->Year = static_cast<UINT16>(year);
}
