// Booting a host file: status, exit data, load options and resets come back to the caller.
#include <gtest/gtest.h>

#include "host/core.h"

namespace {

TEST(CoreBoot, ReturnsTheImageStatus) {
  host::Core core;
  host::ResetRequest reset{};
  EXPECT_EQ(core.Boot(CORE_TEST_APP, u"", nullptr, &reset), EFI_SUCCESS);
  EXPECT_EQ(core.Boot(CORE_TEST_APP, u"exit", nullptr, &reset), EFI_ABORTED);
  EXPECT_EQ(core.LastReset(), nullptr);
}

TEST(CoreBoot, PassesLoadOptionsWithTheirTerminator) {
  host::Core core;
  EXPECT_EQ(core.Boot(CORE_TEST_APP, u"options", nullptr, nullptr), EFI_SUCCESS);
}

TEST(CoreBoot, MissingHostFileIsNotFound) {
  host::Core core;
  EXPECT_EQ(core.Boot("/nonexistent/image.so", u"", nullptr, nullptr), EFI_NOT_FOUND);
}

TEST(CoreBoot, ResetUnwindsToBoot) {
  host::Core core;
  host::ResetRequest reset{};
  EXPECT_EQ(core.Boot(CORE_TEST_APP, u"reset", nullptr, &reset), EFI_ABORTED);
  EXPECT_EQ(reset.type, EfiResetWarm);
  EXPECT_EQ(reset.status, EFI_ABORTED);
  EXPECT_EQ(reset.data, u"bye");
  ASSERT_NE(core.LastReset(), nullptr);
  // The machine goes on booting after a reset.
  EXPECT_EQ(core.Boot(CORE_TEST_APP, u"", nullptr, &reset), EFI_SUCCESS);
}

}  // namespace

namespace {

TEST(CoreBoot, EventsLeftByAnUnloadedImageAreClosed) {
  host::Core core;
  ASSERT_EQ(core.Boot(CORE_TEST_APP, u"leave-timer", nullptr, nullptr), EFI_SUCCESS);
  // The timer's notify function went with the image; time passing must not call it.
  core.AdvanceClock(10000);
  SUCCEED();
}

}  // namespace
