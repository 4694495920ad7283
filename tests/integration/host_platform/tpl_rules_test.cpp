// Services called above the level the UEFI rules allow them are refused and reported,
// naming the service, the level and the calling image; at their highest level they work.
#include <gtest/gtest.h>

#include "host/test_machine.h"

namespace {

TEST(TplRules, CallsAboveTheirLevelAreRefusedAndReported) {
  host::TestMachine machine;
  ASSERT_TRUE(machine.ok()) << machine.error();
  testing::internal::CaptureStderr();
  host::BootOutcome outcome = machine.Boot(PROBE_PATH, {"tpl-rules"});
  std::string report = testing::internal::GetCapturedStderr();
  EXPECT_EQ(outcome.status, EFI_SUCCESS);
  const std::string transcript = machine.Transcript();
  // EFI_UNSUPPORTED is 0x8000000000000003, EFI_NOT_FOUND 0x800000000000000e.
  for (const char *line : {"probe: AllocatePool at TPL_HIGH_LEVEL 0x8000000000000003",
                           "probe: AllocatePool at TPL_NOTIFY 0x0", "probe: FreePool at TPL_NOTIFY 0x0",
                           "probe: CreateEvent at TPL_HIGH_LEVEL 0x8000000000000003",
                           "probe: HandleProtocol at TPL_HIGH_LEVEL 0x8000000000000003",
                           "probe: LoadImage at TPL_CALLBACK 0x8000000000000003",
                           "probe: GetVariable at TPL_NOTIFY 0x8000000000000003",
                           "probe: GetVariable at TPL_CALLBACK 0x800000000000000e"})
    EXPECT_NE(transcript.find(line), std::string::npos) << line << "\n" << transcript;
  for (const char *line : {"AllocatePool called at TPL_HIGH_LEVEL by image PlatformProbe",
                           "LoadImage called at TPL_CALLBACK by image PlatformProbe",
                           "GetVariable called at TPL_NOTIFY by image PlatformProbe"})
    EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
  EXPECT_EQ(report.find("AllocatePool called at TPL_NOTIFY"), std::string::npos) << report;
}

}  // namespace
