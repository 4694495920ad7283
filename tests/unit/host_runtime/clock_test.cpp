// The real-time clock, the wake-up alarm, the high monotonic count and reset.
#include "runtime_fixture.h"

namespace {

// Fills in the fields without checking them, so the tables below can also build impossible dates.
// Without further arguments the zone is unspecified and the daylight flags and nanoseconds are 0.
EFI_TIME MakeTime(UINT16 year, UINT8 month, UINT8 day, UINT8 hour, UINT8 minute, UINT8 second, INT16 zone = EFI_UNSPECIFIED_TIMEZONE,
                  UINT8 daylight = 0, UINT32 nanosecond = 0) {
  EFI_TIME t{};
  t.Year = year;
  t.Month = month;
  t.Day = day;
  t.Hour = hour;
  t.Minute = minute;
  t.Second = second;
  t.Nanosecond = nanosecond;
  t.TimeZone = zone;
  t.Daylight = daylight;
  return t;
}

// Compares the date down to the second. Zone, daylight and nanoseconds are left out, so tests that
// care about them check them separately.
void ExpectTime(const EFI_TIME &t, UINT16 year, UINT8 month, UINT8 day, UINT8 hour, UINT8 minute, UINT8 second) {
  EXPECT_EQ(t.Year, year);
  EXPECT_EQ(t.Month, month);
  EXPECT_EQ(t.Day, day);
  EXPECT_EQ(t.Hour, hour);
  EXPECT_EQ(t.Minute, minute);
  EXPECT_EQ(t.Second, second);
}

// The 64-bit type matters: two hours are 72,000,000,000 ticks, more than 32 bits can hold.
constexpr uint64_t kSecond = 10000000;  // core ticks of 100 ns

TEST_F(RuntimeTest, ClockStartsAtTheHostTimeAndFollowsTheCoreClock) {
  ASSERT_TRUE(Start()) << error_;
  EFI_TIME now{};
  EFI_TIME_CAPABILITIES caps{};
  ASSERT_EQ(rt()->GetTime(&now, &caps), EFI_SUCCESS);
  ExpectTime(now, 2023, 11, 14, 22, 13, 20);
  // Nothing has called SetTime yet, so the clock has no zone to report.
  EXPECT_EQ(now.TimeZone, EFI_UNSPECIFIED_TIMEZONE);
  EXPECT_EQ(now.Daylight, 0);
  EXPECT_EQ(caps.Resolution, 1u);
  EXPECT_EQ(caps.SetsToZero, FALSE);

  // Two hours after 22:13:20 is 00:13:20, so the day has to roll over from 14 to 15 as well. The
  // capabilities pointer may be null, the time pointer may not.
  core_->AdvanceClock(2 * 3600 * kSecond);  // past midnight
  ASSERT_EQ(rt()->GetTime(&now, nullptr), EFI_SUCCESS);
  ExpectTime(now, 2023, 11, 15, 0, 13, 20);
  EXPECT_EQ(rt()->GetTime(nullptr, nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(RuntimeTest, SetTimeKeepsItsOffsetZoneAndDaylightAcrossARestart) {
  ASSERT_TRUE(Start()) << error_;
  // A leap day with a negative zone and both daylight flags, so a lost sign or a dropped flag
  // would show.
  EFI_TIME set = MakeTime(2024, 2, 29, 12, 0, 0, -60, EFI_TIME_ADJUST_DAYLIGHT | EFI_TIME_IN_DAYLIGHT);
  ASSERT_EQ(rt()->SetTime(&set), EFI_SUCCESS);
  core_->AdvanceClock(90 * kSecond);
  EFI_TIME now{};
  ASSERT_EQ(rt()->GetTime(&now, nullptr), EFI_SUCCESS);
  ExpectTime(now, 2024, 2, 29, 12, 1, 30);
  EXPECT_EQ(now.TimeZone, -60);
  EXPECT_EQ(now.Daylight, EFI_TIME_ADJUST_DAYLIGHT | EFI_TIME_IN_DAYLIGHT);

  // An hour of host time later the clock has moved on by that hour.
  Stop();
  // The expected time is 13:00:00, not 13:01:30. What survives is the offset from host time, and
  // the 90 seconds were added to the core clock alone, so they are gone after the restart.
  ASSERT_TRUE(Start(kHostTime + 3600)) << error_;
  ASSERT_EQ(rt()->GetTime(&now, nullptr), EFI_SUCCESS);
  ExpectTime(now, 2024, 2, 29, 13, 0, 0);
  EXPECT_EQ(now.TimeZone, -60);
  EXPECT_EQ(now.Daylight, EFI_TIME_ADJUST_DAYLIGHT | EFI_TIME_IN_DAYLIGHT);
}

// One date to try, with its description, which also supplies the test name, and whether the clock
// must accept it.
struct TimeCase {
  const char *what;
  EFI_TIME time;
  bool valid;
};

// Many rows put a limit next to the first value beyond it, such as zones 1440 and 1441. The year
// 2000 has a leap day because it divides by 400, while 1900 divides by 100 but not by 400.
// Daylight value 4 lies outside the two defined flags.
const TimeCase kTimeCases[] = {
    {"ordinary", MakeTime(2025, 6, 15, 8, 30, 0), true},
    {"leap day of 2000", MakeTime(2000, 2, 29, 0, 0, 0), true},
    {"no leap day in 2023", MakeTime(2023, 2, 29, 0, 0, 0), false},
    {"no leap day in 1900", MakeTime(1900, 2, 29, 0, 0, 0), false},
    {"earliest", MakeTime(1900, 1, 1, 0, 0, 0), true},
    {"latest", MakeTime(9999, 12, 31, 23, 59, 59, 0, 0, 999999999), true},
    {"year 1899", MakeTime(1899, 12, 31, 0, 0, 0), false},
    {"year 10000", MakeTime(10000, 1, 1, 0, 0, 0), false},
    {"month 0", MakeTime(2025, 0, 1, 0, 0, 0), false},
    {"month 13", MakeTime(2025, 13, 1, 0, 0, 0), false},
    {"day 0", MakeTime(2025, 1, 0, 0, 0, 0), false},
    {"April 31", MakeTime(2025, 4, 31, 0, 0, 0), false},
    {"hour 24", MakeTime(2025, 1, 1, 24, 0, 0), false},
    {"minute 60", MakeTime(2025, 1, 1, 0, 60, 0), false},
    {"second 60", MakeTime(2025, 1, 1, 0, 0, 60), false},
    {"nanosecond 1e9", MakeTime(2025, 1, 1, 0, 0, 0, 0, 0, 1000000000), false},
    {"zone -1440", MakeTime(2025, 1, 1, 0, 0, 0, -1440), true},
    {"zone 1440", MakeTime(2025, 1, 1, 0, 0, 0, 1440), true},
    {"zone 1441", MakeTime(2025, 1, 1, 0, 0, 0, 1441), false},
    {"zone -1441", MakeTime(2025, 1, 1, 0, 0, 0, -1441), false},
    {"unknown daylight flag", MakeTime(2025, 1, 1, 0, 0, 0, 0, 4), false},
};

class TimeValidationTest : public RuntimeTest, public ::testing::WithParamInterface<TimeCase> {};

TEST_P(TimeValidationTest, SetTimeAndSetWakeupTimeCheckTheFields) {
  ASSERT_TRUE(Start()) << error_;
  EFI_TIME t = GetParam().time;
  // Both calls must give the same verdict on a time. The alarm is tried with the time the clock
  // was just set to, so an alarm need not lie in the future.
  const EFI_STATUS expected = GetParam().valid ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
  EXPECT_EQ(rt()->SetTime(&t), expected);
  EXPECT_EQ(rt()->SetWakeupTime(TRUE, &t), expected);
  // The core clock is not advanced in between, so even the latest time reads back unchanged.
  // Refused times have nothing to read back.
  if (GetParam().valid) {
    EFI_TIME now{};
    ASSERT_EQ(rt()->GetTime(&now, nullptr), EFI_SUCCESS);
    ExpectTime(now, t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second);
  }
}

// The descriptions contain spaces and minus signs, which test names do not allow, so they go
// through CaseName.
INSTANTIATE_TEST_SUITE_P(Clock, TimeValidationTest, ::testing::ValuesIn(kTimeCases),
                         [](const auto &info) { return CaseName(info.param.what); });

TEST_F(RuntimeTest, WakeupAlarmIsKeptAndBecomesPending) {
  ASSERT_TRUE(Start()) << error_;
  // Both flags start as TRUE, so reading FALSE proves that the call wrote them.
  BOOLEAN enabled = TRUE, pending = TRUE;
  EFI_TIME alarm{};
  ASSERT_EQ(rt()->GetWakeupTime(&enabled, &pending, &alarm), EFI_SUCCESS);
  EXPECT_EQ(enabled, FALSE);
  EXPECT_EQ(pending, FALSE);

  // One minute after the starting time of 22:13:20.
  EFI_TIME in_a_minute = MakeTime(2023, 11, 14, 22, 14, 20);
  ASSERT_EQ(rt()->SetWakeupTime(TRUE, &in_a_minute), EFI_SUCCESS);
  ASSERT_EQ(rt()->GetWakeupTime(&enabled, &pending, &alarm), EFI_SUCCESS);
  EXPECT_EQ(enabled, TRUE);
  EXPECT_EQ(pending, FALSE);
  ExpectTime(alarm, 2023, 11, 14, 22, 14, 20);

  // Moves the clock exactly onto the alarm time, so an alarm is pending from that second on and
  // not just after it.
  core_->AdvanceClock(60 * kSecond);
  ASSERT_EQ(rt()->GetWakeupTime(&enabled, &pending, &alarm), EFI_SUCCESS);
  EXPECT_EQ(pending, TRUE);

  // The alarm and its enabled flag must survive the restart. The pending flag is not checked here.
  Stop();
  ASSERT_TRUE(Start()) << error_;
  ASSERT_EQ(rt()->GetWakeupTime(&enabled, &pending, &alarm), EFI_SUCCESS);
  EXPECT_EQ(enabled, TRUE);
  ExpectTime(alarm, 2023, 11, 14, 22, 14, 20);

  // Enabling needs a time, while disabling takes null. Once disabled, the alarm is not pending
  // either.
  EXPECT_EQ(rt()->SetWakeupTime(TRUE, nullptr), EFI_INVALID_PARAMETER);
  ASSERT_EQ(rt()->SetWakeupTime(FALSE, nullptr), EFI_SUCCESS);
  ASSERT_EQ(rt()->GetWakeupTime(&enabled, &pending, &alarm), EFI_SUCCESS);
  EXPECT_EQ(enabled, FALSE);
  EXPECT_EQ(pending, FALSE);
  EXPECT_EQ(rt()->GetWakeupTime(nullptr, &pending, &alarm), EFI_INVALID_PARAMETER);
}

TEST_F(RuntimeTest, HighMonotonicCountGrowsAcrossRestarts) {
  ASSERT_TRUE(Start()) << error_;
  UINT32 high = 0;
  ASSERT_EQ(rt()->GetNextHighMonotonicCount(&high), EFI_SUCCESS);
  EXPECT_EQ(high, 1u);
  ASSERT_EQ(rt()->GetNextHighMonotonicCount(&high), EFI_SUCCESS);
  EXPECT_EQ(high, 2u);
  Stop();
  ASSERT_TRUE(Start()) << error_;
  // The count goes on at 3 and does not start again at 1, so the high part has to be stored across
  // the restart.
  ASSERT_EQ(rt()->GetNextHighMonotonicCount(&high), EFI_SUCCESS);
  EXPECT_EQ(high, 3u);
  EXPECT_EQ(rt()->GetNextHighMonotonicCount(nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(RuntimeTest, CapsulesAndVirtualAddressingAreUnsupported) {
  ASSERT_TRUE(Start()) << error_;
  UINT64 size = 0;
  EFI_RESET_TYPE type{};
  // The null and zero arguments still give EFI_UNSUPPORTED and not EFI_INVALID_PARAMETER, so lack
  // of support takes precedence over argument checks.
  EXPECT_EQ(rt()->UpdateCapsule(nullptr, 0, 0), EFI_UNSUPPORTED);
  EXPECT_EQ(rt()->QueryCapsuleCapabilities(nullptr, 0, &size, &type), EFI_UNSUPPORTED);
  EXPECT_EQ(rt()->SetVirtualAddressMap(0, 0, 0, nullptr), EFI_UNSUPPORTED);
  void *p = nullptr;
  EXPECT_EQ(rt()->ConvertPointer(0, &p), EFI_UNSUPPORTED);
}

// The options string goes to the reset image and selects what it does. The other fields are the
// kind, status and text the core must have recorded afterwards.
struct ResetCase {
  const char16_t *options;
  EFI_RESET_TYPE type;
  EFI_STATUS status;
  const char16_t *data;
};

TEST_F(RuntimeTest, ResetSystemEndsTheBootWithKindStatusAndString) {
  ASSERT_TRUE(Start()) << error_;
  const ResetCase cases[] = {
      {u"string", EfiResetShutdown, EFI_ABORTED, u"bye"},         // binary data after the NUL is not text
      {u"unterminated", EfiResetWarm, EFI_SUCCESS, u"abc"},       // no further than DataSize
      {u"unknown-type", EfiResetCold, EFI_SUCCESS, u""},          // an unknown kind resets cold
  };
  for (const ResetCase &c : cases) {
    host::ResetRequest reset{};
    // Boot returns the status the image passed to the reset, so the first row expects EFI_ABORTED
    // from a boot that worked as intended.
    EXPECT_EQ(core_->Boot(RESET_IMAGE, c.options, nullptr, &reset), c.status);
    // The three boots share one core, so the record must be replaced by each reset. A leftover
    // from the row before would fail the comparisons.
    const host::ResetRequest *last = core_->LastReset();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->type, c.type);
    EXPECT_EQ(last->status, c.status);
    EXPECT_EQ(last->data, c.data);
  }
}

}  // namespace
