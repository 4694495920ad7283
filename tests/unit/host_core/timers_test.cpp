// Timers on the virtual clock: relative, periodic and cancelled timers, Stall, and
// WaitForEvent moving time on to the next timer instead of sleeping.
#include "core_test.h"

namespace core_test {
namespace {

constexpr UINT64 kSecond = 10000000;  // in 100 ns units

std::vector<UINT64> gFiredAt;

VOID EFIAPI NoteTime(EFI_EVENT, VOID *) { gFiredAt.push_back(host::Core::Current().Now()); }

class TimerTest : public CoreTest {
 protected:
  void SetUp() override { gFiredAt.clear(); }
  EFI_EVENT Timer(bool notify = false) {
    EFI_EVENT event = nullptr;
    EXPECT_EQ(bs->CreateEvent(EVT_TIMER | (notify ? EVT_NOTIFY_SIGNAL : 0), notify ? TPL_CALLBACK : 0,
                              notify ? NoteTime : nullptr, nullptr, &event),
              EFI_SUCCESS);
    return event;
  }
};

TEST_F(TimerTest, RelativeTimerFiresOnceWhenItsTimeComes) {
  EFI_EVENT timer = Timer();
  ASSERT_EQ(bs->SetTimer(timer, TimerRelative, 1000), EFI_SUCCESS);
  core.AdvanceClock(999);
  EXPECT_EQ(bs->CheckEvent(timer), EFI_NOT_READY);
  core.AdvanceClock(1);
  EXPECT_EQ(bs->CheckEvent(timer), EFI_SUCCESS);
  core.AdvanceClock(5000);
  EXPECT_EQ(bs->CheckEvent(timer), EFI_NOT_READY);
}

TEST_F(TimerTest, PollingWithCheckEventLetsTimePassUntilTheTimerFires) {
  EFI_EVENT timer = Timer();
  ASSERT_EQ(bs->SetTimer(timer, TimerRelative, kSecond), EFI_SUCCESS);
  // A board polls far faster than once per 10 us, so a million polls is ample there.
  int polls = 0;
  while (bs->CheckEvent(timer) == EFI_NOT_READY && polls < 1000000) ++polls;
  EXPECT_LT(polls, 1000000);
  EXPECT_GE(core.Now(), kSecond);
}

TEST_F(TimerTest, StallPastTheClocksRangeStopsAtItsEnd) {
  core.AdvanceClock(kSecond);
  // 1844674407370955161 us is 18446744073709551610 ticks: with the second already
  // passed, beyond 2^64 - 1.
  ASSERT_EQ(bs->Stall(1844674407370955161ULL), EFI_SUCCESS);
  EXPECT_EQ(core.Now(), UINT64_MAX);
  ASSERT_EQ(bs->Stall(UINT64_MAX), EFI_SUCCESS);
  EXPECT_EQ(core.Now(), UINT64_MAX);
  // Timers still fire there rather than never.
  EFI_EVENT timer = Timer();
  ASSERT_EQ(bs->SetTimer(timer, TimerRelative, 1000), EFI_SUCCESS);
  EFI_STATUS status = bs->CheckEvent(timer);
  if (status == EFI_NOT_READY) status = bs->CheckEvent(timer);
  EXPECT_EQ(status, EFI_SUCCESS);
}

TEST_F(TimerTest, PeriodicTimerFiresEveryPeriodInOrder) {
  EFI_EVENT timer = Timer(true);
  ASSERT_EQ(bs->SetTimer(timer, TimerPeriodic, 100), EFI_SUCCESS);
  core.AdvanceClock(350);
  EXPECT_EQ(gFiredAt, (std::vector<UINT64>{100, 200, 300}));
  EXPECT_EQ(core.Now(), 350u);
}

TEST_F(TimerTest, CancelledTimerNeverFires) {
  EFI_EVENT timer = Timer(true);
  ASSERT_EQ(bs->SetTimer(timer, TimerPeriodic, 100), EFI_SUCCESS);
  core.AdvanceClock(150);
  ASSERT_EQ(bs->SetTimer(timer, TimerCancel, 0), EFI_SUCCESS);
  core.AdvanceClock(1000);
  EXPECT_EQ(gFiredAt, (std::vector<UINT64>{100}));
}

TEST_F(TimerTest, SettingAgainReplacesTheTrigger) {
  EFI_EVENT timer = Timer(true);
  ASSERT_EQ(bs->SetTimer(timer, TimerRelative, 100), EFI_SUCCESS);
  ASSERT_EQ(bs->SetTimer(timer, TimerRelative, 300), EFI_SUCCESS);
  core.AdvanceClock(1000);
  EXPECT_EQ(gFiredAt, (std::vector<UINT64>{300}));
}

TEST_F(TimerTest, OnlyTimerEventsTakeATimer) {
  EFI_EVENT plain = nullptr;
  ASSERT_EQ(bs->CreateEvent(0, 0, nullptr, nullptr, &plain), EFI_SUCCESS);
  EXPECT_EQ(bs->SetTimer(plain, TimerRelative, 10), EFI_INVALID_PARAMETER);
  EXPECT_EQ(bs->SetTimer(Timer(), static_cast<EFI_TIMER_DELAY>(7), 10), EFI_INVALID_PARAMETER);
}

TEST_F(TimerTest, WaitForEventMovesTimeToTheNextTimer) {
  EFI_EVENT later = Timer(), sooner = Timer();
  ASSERT_EQ(bs->SetTimer(later, TimerRelative, 5 * kSecond), EFI_SUCCESS);
  ASSERT_EQ(bs->SetTimer(sooner, TimerRelative, 2 * kSecond), EFI_SUCCESS);
  EFI_EVENT events[2] = {later, sooner};
  UINTN index = 9;
  ASSERT_EQ(bs->WaitForEvent(2, events, &index), EFI_SUCCESS);
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(core.Now(), 2 * kSecond);
  ASSERT_EQ(bs->WaitForEvent(2, events, &index), EFI_SUCCESS);
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(core.Now(), 5 * kSecond);
}

TEST_F(TimerTest, AZeroRelativeTimerFiresAtTheNextWait) {
  EFI_EVENT timer = Timer();
  ASSERT_EQ(bs->SetTimer(timer, TimerRelative, 0), EFI_SUCCESS);
  UINTN index = 9;
  EXPECT_EQ(bs->WaitForEvent(1, &timer, &index), EFI_SUCCESS);
  EXPECT_EQ(core.Now(), 0u);
}

TEST_F(TimerTest, StallAdvancesTheClockAndFiresTimers) {
  EFI_EVENT timer = Timer(true);
  ASSERT_EQ(bs->SetTimer(timer, TimerRelative, 15000), EFI_SUCCESS);
  ASSERT_EQ(bs->Stall(1000), EFI_SUCCESS);  // 1 ms
  EXPECT_EQ(core.Now(), 10000u);
  EXPECT_TRUE(gFiredAt.empty());
  ASSERT_EQ(bs->Stall(1000), EFI_SUCCESS);
  EXPECT_EQ(gFiredAt, (std::vector<UINT64>{15000}));
  EXPECT_EQ(core.Now(), 20000u);
}

TEST_F(TimerTest, ATimerDueWhileTheLevelIsRaisedNotifiesWhenItDrops) {
  EFI_EVENT timer = Timer(true);
  ASSERT_EQ(bs->SetTimer(timer, TimerRelative, 100), EFI_SUCCESS);
  EFI_TPL old = bs->RaiseTPL(TPL_NOTIFY);
  bs->Stall(100);  // 1000 ticks: due at 100, notified only once the level drops
  EXPECT_TRUE(gFiredAt.empty());
  bs->RestoreTPL(old);
  EXPECT_EQ(gFiredAt, (std::vector<UINT64>{1000}));
}

}  // namespace
}  // namespace core_test

namespace core_test {
namespace {

// On a real clock waits sleep and time follows the host; only lower bounds are certain.
TEST(RealClock, TimersFireAsTimePasses) {
  host::CoreOptions options;
  options.virtual_clock = false;
  host::Core core(options);
  EFI_BOOT_SERVICES *bs = core.BootServices();
  EFI_EVENT timer = nullptr;
  ASSERT_EQ(bs->CreateEvent(EVT_TIMER, 0, nullptr, nullptr, &timer), EFI_SUCCESS);
  const UINT64 start = core.Now();
  ASSERT_EQ(bs->SetTimer(timer, TimerRelative, 20000), EFI_SUCCESS);  // 2 ms
  UINTN index = 9;
  ASSERT_EQ(bs->WaitForEvent(1, &timer, &index), EFI_SUCCESS);
  EXPECT_EQ(index, 0u);
  EXPECT_GE(core.Now() - start, 20000u);

  const UINT64 before_stall = core.Now();
  ASSERT_EQ(bs->Stall(1000), EFI_SUCCESS);
  EXPECT_GE(core.Now() - before_stall, 10000u);
}

// Devices keep polling during a long stall (a terminal tells a lone Escape from an escape
// sequence by the pause after it), not only once before it.
TEST(RealClock, StallKeepsPollingDevices) {
  host::CoreOptions options;
  options.virtual_clock = false;
  host::Core core(options);
  int polls = 0;
  int hook = core.AddPollHook([&polls] { ++polls; });
  ASSERT_EQ(core.BootServices()->Stall(50000), EFI_SUCCESS);  // 50 ms
  core.RemovePollHook(hook);
  EXPECT_GE(polls, 2);
}

}  // namespace
}  // namespace core_test
