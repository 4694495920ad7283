/*
 * Creates the console on the fixture's core, reporting the error text on failure, and fetches
 * Input Ex from the console's handle.
 */
#include "console_fixture.h"

void ConsoleTest::Open(const host::ConsoleOptions &options) {
  std::string error;
  console_ = host::Console::Create(*core_, options, &error);
  ASSERT_TRUE(console_) << error;
}

EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *ConsoleTest::in_ex() {
  void *p = nullptr;
  EFI_STATUS status = bs()->HandleProtocol(st()->ConsoleInHandle, &gEfiSimpleTextInputExProtocolGuid, &p);
  EXPECT_EQ(status, EFI_SUCCESS);
  return static_cast<EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *>(p);
}
