// Loops that poll: one polling until a timer fires or a time comes ends as on a board,
// and one polling without end is caught by the idle detector, on the virtual clock.
#include <gtest/gtest.h>

#include "host/test_machine.h"

namespace {

constexpr uint64_t kSecond = 10000000;  // in 100 ns units

struct Probe {
  const char *name;
  EFI_STATUS status;
  bool ended_idle;
  const char *shown;
};

void PrintTo(const Probe &probe, std::ostream *out) { *out << probe.name; }

class PollingTest : public ::testing::TestWithParam<Probe> {};

TEST_P(PollingTest, EndsAsOnABoard) {
  const Probe &probe = GetParam();
  host::TestMachine machine;
  ASSERT_TRUE(machine.ok()) << machine.error();
  host::BootOutcome outcome = machine.Boot(PROBE_PATH, {probe.name});
  EXPECT_EQ(outcome.ended_waiting_for_keys, probe.ended_idle);
  if (!probe.ended_idle) EXPECT_EQ(outcome.status, probe.status);
  EXPECT_NE(machine.Transcript().find(probe.shown), std::string::npos) << machine.Transcript();
  // Whatever ended the loop, time passed as the loop waited for it.
  EXPECT_GE(machine.machine().core().Now(), 2 * kSecond);
}

INSTANTIATE_TEST_SUITE_P(Probes, PollingTest,
                         ::testing::Values(Probe{"poll-timer", EFI_SUCCESS, false, "probe: timer fired"},
                                           Probe{"poll-time", EFI_SUCCESS, false, "probe: two seconds passed"},
                                           Probe{"poll-forever", EFI_SUCCESS, true, "probe: polling"},
                                           Probe{"keys-forever", EFI_SUCCESS, true, "probe: reading keys"}),
                         [](const auto &info) {
                           std::string name = info.param.name;
                           for (char &c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

}  // namespace
