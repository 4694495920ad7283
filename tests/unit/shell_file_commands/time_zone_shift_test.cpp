// File times moved into the zone of the platform clock (local time = UTC - zone).
#include <gtest/gtest.h>

#include "time_zone_shift.h"

namespace {

// Second is 42 in every time built here, so the test can see that a shift leaves the seconds
// alone.
EFI_TIME Time(UINT16 Year, UINT8 Month, UINT8 Day, UINT8 Hour, UINT8 Minute, INT16 Zone) {
  EFI_TIME time{};
  time.Year = Year;
  time.Month = Month;
  time.Day = Day;
  time.Hour = Hour;
  time.Minute = Minute;
  time.Second = 42;
  time.TimeZone = Zone;
  return time;
}

struct ShiftCase {
  const char *title;
  EFI_TIME time;
  INT16 zone;
  EFI_TIME expected;  // its TimeZone stays the time's own
};

// The clock moves by the time's own zone minus the target zone, in minutes. From zone 0 to -330
// that is +330, so 12:45 becomes 18:15; from -1440 to 1440 it is -2880, two whole days, which
// takes March 1 over the leap day to February 28.
const ShiftCase ShiftCases[] = {
    {"into the previous day of a leap February", Time(2024, 3, 1, 0, 30, 0), 60, Time(2024, 2, 29, 23, 30, 0)},
    {"into the next year", Time(2023, 12, 31, 23, 30, 60), 0, Time(2024, 1, 1, 0, 30, 60)},
    {"midnight back an hour, never minute 60 or hour 24", Time(2024, 5, 10, 0, 0, 0), 60,
     Time(2024, 5, 9, 23, 0, 0)},
    {"a February of a year not leap", Time(2023, 3, 1, 0, 10, 0), 60, Time(2023, 2, 28, 23, 10, 0)},
    {"1900 is not a leap year", Time(1900, 3, 1, 0, 10, 0), 60, Time(1900, 2, 28, 23, 10, 0)},
    {"2000 is a leap year", Time(2000, 3, 1, 0, 10, 0), 60, Time(2000, 2, 29, 23, 10, 0)},
    {"forward past the end of a 30-day month", Time(2024, 4, 30, 22, 15, 0), -120, Time(2024, 5, 1, 0, 15, 0)},
    {"by half an hour", Time(2024, 6, 1, 12, 45, 0), -330, Time(2024, 6, 1, 18, 15, 0)},
    {"the widest shift: two days back", Time(2024, 3, 1, 12, 0, -1440), 1440, Time(2024, 2, 28, 12, 0, -1440)},
    {"the same zone changes nothing", Time(2024, 6, 1, 12, 45, 60), 60, Time(2024, 6, 1, 12, 45, 60)},
};

TEST(ShiftToTimeZone, CarriesMinutesHoursDaysMonthsAndYears) {
  for (const ShiftCase &c : ShiftCases) {
    SCOPED_TRACE(c.title);
    // The shift works in place, so it gets a copy and the row keeps the original zone for the last
    // check.
    EFI_TIME time = c.time;
    ShiftToTimeZone(&time, c.zone);
    EXPECT_EQ(time.Year, c.expected.Year);
    EXPECT_EQ(time.Month, c.expected.Month);
    EXPECT_EQ(time.Day, c.expected.Day);
    EXPECT_EQ(time.Hour, c.expected.Hour);
    EXPECT_EQ(time.Minute, c.expected.Minute);
    EXPECT_EQ(time.Second, 42);
    // The field still names the old zone after the shift, so shifting the result again would move
    // the time a second time.
    EXPECT_EQ(time.TimeZone, c.time.TimeZone);
  }
}

}  // namespace
