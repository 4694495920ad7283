// date, time and timezone: what they show and what they set, read back through the
// runtime services afterwards; values that do not fit are refused, not cut down.
#include <gtest/gtest.h>

#include "efi/system_table.h"
#include "file_session.h"

namespace {

// The capabilities pointer is optional in GetTime, so null is passed for it. EXPECT is used
// because a gtest ASSERT cannot return from a function with a result; if the call fails, the test
// is marked failed and the caller gets whatever `time` holds, zeroed beforehand.
EFI_TIME ReadClock(host::TestMachine &Machine) {
  EFI_TIME time{};
  EXPECT_EQ(Machine.machine().runtime().Table()->GetTime(&time, nullptr), EFI_SUCCESS);
  return time;
}

// One row runs on one machine of its own. `typed` may hold several lines split by '\n'; the
// earlier ones only prepare the clock, and their output is not compared.
struct ClockCase {
  const char *title;
  const char *typed;      // then "echo %lasterror%"
  const char *lasterror;
  // An empty list is a check too: the last line must then print nothing, as for "time -tz 60".
  Lines output;           // of the last line typed
  // The clock afterwards; 0 (or, for the zone, 9999) where a field does not matter.
  UINT16 year;
  // Month and day are compared only when `year` is not 0, so a row cannot check them alone.
  UINT8 month;
  UINT8 day;
  // Minutes with the sign EFI_TIME uses, where UTC is local time plus the zone. That is the
  // reverse of what is typed: "time -tz 60" is stored as -60, and "timezone -s -7:00" as 420.
  INT16 zone;
};

// Lies outside the zones EFI_TIME permits (-1440 to 1440) and differs from
// EFI_UNSPECIFIED_TIMEZONE (2047), so no real expectation can be mistaken for "do not check".
constexpr INT16 kAnyZone = 9999;

// Several inputs are chosen so that a cut-down value would look valid. Month 257 in 8 bits is 1,
// so the row first sets 08/04/2026 and expects that date to survive. Zone 65596 in 16 bits is 60,
// an ordinary zone. 1441 is one minute more than a day's 1440. Where a zone is refused, the row
// expects the unspecified zone, which is what a fresh machine starts with.
const ClockCase ClockCases[] = {
    {"date sets month, day and year", "date 08/04/2026\ndate", "0x0", {"08/04/2026"}, 2026, 8, 4, kAnyZone},
    {"a two-digit year 97 is 2097", "date 8/4/97\ndate", "0x0", {"08/04/2097"}, 2097, 8, 4, kAnyZone},
    {"a two-digit year 98 is 1998", "date 8/4/98\ndate", "0x0", {"08/04/1998"}, 1998, 8, 4, kAnyZone},
    {"a month too large for its field is refused", "date 08/04/2026\ndate 257/4/2020", "0x2",
     {"date: Invalid argument - '257/4/2020'"}, 2026, 8, 4, kAnyZone},
    {"a day the month does not have is refused", "date 2/30/2024", "0x2", {"date: Invalid argument - '2/30/2024'"}, 0,
     0, 0, kAnyZone},
    {"two parts are refused", "date 8/4", "0x2", {"date: Invalid argument - '8/4'"}, 0, 0, 0, kAnyZone},
    {"time -tz alone keeps the time and sets the zone", "time -tz 60", "0x0", {}, 0, 0, 0, -60},
    {"time -tz _local sets the unspecified zone", "time -tz 60\ntime -tz _local", "0x0", {}, 0, 0, 0,
     EFI_UNSPECIFIED_TIMEZONE},
    {"time -tz 2047 is the unspecified zone too", "time -tz 2047", "0x0", {}, 0, 0, 0, EFI_UNSPECIFIED_TIMEZONE},
    {"a zone beyond a day is refused", "time -tz 1441", "0x2", {"time: Bad value - '1441' for flag - '-tz'"}, 0, 0,
     0, EFI_UNSPECIFIED_TIMEZONE},
    {"a zone that would wrap in 16 bits is refused", "time -tz 65596", "0x2",
     {"time: Bad value - '65596' for flag - '-tz'"}, 0, 0, 0, EFI_UNSPECIFIED_TIMEZONE},
    {"a negative -tz is a zone behind UTC", "time -tz -300", "0x0", {}, 0, 0, 0, 300},
    {"time -d 2 is refused", "time -d 2", "0x2", {"time: Bad value - '2' for flag - '-d'"}, 0, 0, 0, kAnyZone},
    {"time -d shows the flags", "time -d 3\ntime -d", "0x0", {"12:00:00 (LOCAL) DST: Affected and Adjusted"}, 0, 0,
     0, EFI_UNSPECIFIED_TIMEZONE},
    {"time 17: is refused by the clock", "time 17:", "0x2", {"time: Invalid argument - '17:'"}, 0, 0, 0, kAnyZone},
    {"time hh:mm sets the seconds to 0", "time 17:04\ntime", "0x0", {"17:04:00 (LOCAL)"}, 0, 0, 0, kAnyZone},
    {"time shows the zone as an offset", "time -tz -330\ntime", "0x0", {"12:00:00 (UTC-05:30)"}, 0, 0, 0, 330},
    {"timezone -s sets a zone of the list", "timezone -s 5:30\ntimezone", "0x0", {"UTC+05:30"}, 0, 0, 0, -330},
    {"timezone -f names the zone's places", "timezone -s 5:30\ntimezone -f", "0x0",
     {"UTC+05:30, Chennai, Kolkata, Mumbai, New Delhi"}, 0, 0, 0, -330},
    {"timezone -s with a minus is behind UTC", "timezone -s -7:00\ntimezone -f", "0x0",
     {"UTC-07:00, Arizona, Chihuahua, La Paz, Mazatlan, Mountain Time (US & Canada)"}, 0, 0, 0, 420},
    {"a zone not in the list is refused", "timezone -s 5:31", "0x2", {"timezone: Invalid argument - '5:31'"}, 0, 0,
     0, EFI_UNSPECIFIED_TIMEZONE},
    {"minutes beyond the hour are refused", "timezone -s 5:90", "0x2", {"timezone: Invalid argument - '5:90'"}, 0,
     0, 0, EFI_UNSPECIFIED_TIMEZONE},
    {"timezone -s _local", "timezone -s 1:00\ntimezone -s _local\ntimezone -f", "0x0", {"LOCAL    , Local Time"}, 0,
     0, 0, EFI_UNSPECIFIED_TIMEZONE},
    {"timezone without a zone shows LOCAL", "timezone", "0x0", {"LOCAL"}, 0, 0, 0, EFI_UNSPECIFIED_TIMEZONE},
    {"timezone -s with -l is refused", "timezone -s 5:30 -l", "0x2", {"timezone: Invalid argument - '-l or -f'"}, 0,
     0, 0, EFI_UNSPECIFIED_TIMEZONE},
    {"timezone -s without a value", "timezone -s", "0x2", {"timezone: Missing argument for flag - '-s'"}, 0, 0, 0,
     EFI_UNSPECIFIED_TIMEZONE},
    {"timezone takes no words", "timezone 5:30", "0x2", {"timezone: Too many arguments."}, 0, 0, 0,
     EFI_UNSPECIFIED_TIMEZONE},
};

// The last line of a case's typed text.
std::string LastLine(const std::string &Typed) {
  // With "time -d 3\ntime -d" the last newline is found and "time -d" returned; a single line has
  // no newline and comes back whole. The result must equal the typed line exactly, because it is
  // used to find that command's output.
  size_t newline = Typed.rfind('\n');
  return newline == std::string::npos ? Typed : Typed.substr(newline + 1);
}

TEST(Clock, ShowsAndSetsThroughTheRuntimeServices) {
  for (const ClockCase &c : ClockCases) {
    SCOPED_TRACE(c.title);
    // A new machine for each row keeps one row's date, zone or daylight flags from reaching the
    // next.
    host::TestMachine machine(FileMachineOptions());
    // Ends the whole test, so the remaining rows do not run; the EXPECT checks below let the loop
    // go on.
    ASSERT_TRUE(machine.ok()) << machine.error();
    // Noon, local time, so every case starts from the same clock.
    SessionResult result = RunSession(machine, std::string("time 12:00:00\n") + c.typed + "\necho %lasterror%");
    EXPECT_EQ(OutputOf(result, LastLine(c.typed)), c.output) << result.transcript;
    EXPECT_EQ(LastErrorAt(result), c.lasterror) << result.transcript;
    // Read after the session is over, so the setting must have reached the runtime services and
    // not just the shell.
    EFI_TIME clock = ReadClock(machine);
    if (c.year != 0) {
      EXPECT_EQ(clock.Year, c.year);
      EXPECT_EQ(clock.Month, c.month);
      EXPECT_EQ(clock.Day, c.day);
    }
    if (c.zone != kAnyZone) EXPECT_EQ(clock.TimeZone, c.zone);
  }
}

TEST(Clock, TimeSetsHoursMinutesAndSecondsAndDaylightFlags) {
  host::TestMachine machine(FileMachineOptions());
  ASSERT_TRUE(machine.ok()) << machine.error();
  RunSession(machine, "time 17:04:05 -tz 60 -d 1");
  EFI_TIME clock = ReadClock(machine);
  EXPECT_EQ(clock.Hour, 17);
  EXPECT_EQ(clock.Minute, 4);
  // The clock goes on running between the command and the read, so the seconds may have passed 5.
  EXPECT_GE(clock.Second, 5);
  EXPECT_EQ(clock.TimeZone, -60);
  // Bit 0 says that daylight saving affects the time, bit 1 that the time is already adjusted; 1
  // therefore sets the first without the second.
  EXPECT_EQ(clock.Daylight, 1);
}

TEST(Clock, TimezoneListsEveryZone) {
  host::TestMachine machine(FileMachineOptions());
  ASSERT_TRUE(machine.ok()) << machine.error();
  Lines listed = OutputOf(RunSession(machine, "timezone -l"), "timezone -l");
  // Must stop the test on a wrong count, since the indexes below go up to 35.
  ASSERT_EQ(listed.size(), 36u);
  EXPECT_EQ(listed[0], "UTC-12:00, International Date Line West");
  // Names shorter than "UTC+05:45" are padded to its nine characters, here "UTC" with six spaces
  // and "LOCAL" below with four.
  EXPECT_EQ(listed[14], "UTC      , Greenwich Mean Time, Casablanca, Monrovia, Dublin, London");
  EXPECT_EQ(listed[23], "UTC+05:45, Kathmandu");
  EXPECT_EQ(listed[35], "LOCAL    , Local Time");
}

TEST(Clock, AZoneOutsideTheListHasNoPlaceNames) {
  host::TestMachine machine(FileMachineOptions());
  ASSERT_TRUE(machine.ok()) << machine.error();
  // 7 minutes is within a day, so `time` accepts it although no row of the timezone list matches.
  SessionResult result = RunSession(machine, "time -tz 7\ntimezone\ntimezone -f");
  EXPECT_EQ(OutputOf(result, "timezone"), Lines{"UTC+00:07"});
  // That text has no line end of its own.
  EXPECT_NE(result.transcript.find("timezone -f\nUTC+00:07\nNo additional information known."), std::string::npos)
      << result.transcript;
}

}  // namespace
