// The test API: an assembled machine boots the smoke test image, and its volumes,
// variables and clock are reachable from the test.
#include <gtest/gtest.h>

#include "efi/protocol/simple_file_system.h"
#include "host/test_machine.h"

namespace {

// A variable is identified by its name and vendor GUID together, so the writes and the reads after
// the restart must both pass this one.
const EFI_GUID kVendor = EFI_GUID_INIT(0x3f1e9a40, 0x1b2c, 0x4d5e, 0x8f, 0x60, 0x71, 0x82, 0x93, 0xa4, 0xb5, 0xc6);

TEST(TestMachine, BootsAnImageThatReadsTheQueuedKeys) {
  host::TestMachine machine;
  ASSERT_TRUE(machine.ok()) << machine.error();
  // The key is queued before Boot because Boot returns after the image has ended, leaving no later
  // moment to type it.
  ASSERT_TRUE(machine.TypeKeys("k{noenter}")) << machine.error();
  host::BootOutcome outcome = machine.Boot(SMOKE_TEST_PATH);
  EXPECT_EQ(outcome.status, EFI_SUCCESS) << machine.error();
  EXPECT_FALSE(outcome.reset.has_value());
  EXPECT_NE(machine.Transcript().find("smoke: key k\nsmoke: done\n"), std::string::npos) << machine.Transcript();
  std::vector<std::string> screen = machine.Screen();
  // A fatal check, since the next line indexes the rows.
  ASSERT_EQ(screen.size(), 25u);
  EXPECT_EQ(screen[0], "smoke: vendor Hosted Platform");
}

TEST(TestMachine, BootWaitingForKeysThatNeverComeEnds) {
  host::TestMachineOptions options;
  // No key is typed in this test, so the limit is what brings Boot back from the image's wait.
  options.idle_limit_ms = 50;
  host::TestMachine machine(options);
  ASSERT_TRUE(machine.ok()) << machine.error();
  host::BootOutcome outcome = machine.Boot(SMOKE_TEST_PATH);
  EXPECT_TRUE(outcome.ended_waiting_for_keys);
  EXPECT_EQ(machine.Screen()[3], "smoke: press a key");
}

TEST(TestMachine, NonVolatileVariablesSurviveARestart) {
  host::TestMachine machine;
  ASSERT_TRUE(machine.ok()) << machine.error();
  const uint32_t kept = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;
  ASSERT_EQ(machine.SetVariable(u"Kept", kVendor, kept, {1, 2, 3}), EFI_SUCCESS);
  // This variable lacks the non-volatile bit that Kept has, and that difference decides which one
  // is still there after Restart.
  ASSERT_EQ(machine.SetVariable(u"Lost", kVendor, EFI_VARIABLE_BOOTSERVICE_ACCESS, {4}), EFI_SUCCESS);
  ASSERT_TRUE(machine.Restart()) << machine.error();
  uint32_t attributes = 0;
  EXPECT_EQ(machine.Variable(u"Kept", kVendor, &attributes), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(attributes, kept);
  EXPECT_FALSE(machine.Variable(u"Lost", kVendor).has_value());
}

TEST(TestMachine, VolumeFilesAreTheFolderFiles) {
  host::TestMachine machine;
  ASSERT_TRUE(machine.ok()) << machine.error();
  machine.WriteFile(0, "efi/boot/hello.txt", "from the host");
  EFI_BOOT_SERVICES *bs = machine.machine().core().BootServices();
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *fs = nullptr;
  // Volume 0 is the same index WriteFile used, so the image side looks into the folder just
  // written.
  ASSERT_EQ(bs->HandleProtocol(machine.machine().volume_handles()[0], &gEfiSimpleFileSystemProtocolGuid,
                               reinterpret_cast<void **>(&fs)),
            EFI_SUCCESS);
  EFI_FILE_PROTOCOL *root = nullptr;
  ASSERT_EQ(fs->OpenVolume(fs, &root), EFI_SUCCESS);
  EFI_FILE_PROTOCOL *file = nullptr;
  ASSERT_EQ(root->Open(root, &file, u"\\efi\\boot\\hello.txt", EFI_FILE_MODE_READ, 0), EFI_SUCCESS);
  char text[32];
  // Read takes the capacity, 32, and returns the byte count, 13 here. No NUL is added, so the
  // string is built from the count.
  UINTN size = sizeof text;
  ASSERT_EQ(file->Read(file, &size, text), EFI_SUCCESS);
  EXPECT_EQ(std::string(text, size), "from the host");
  file->Close(file);
  ASSERT_EQ(root->Open(root, &file, u"made.txt", EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE, 0),
            EFI_SUCCESS);
  // Five bytes leave out the literal's terminating NUL, which would otherwise end up in the file.
  size = 5;
  ASSERT_EQ(file->Write(file, &size, "image"), EFI_SUCCESS);
  file->Close(file);
  root->Close(root);
  EXPECT_EQ(machine.ReadFile(0, "made.txt"), "image");
}

TEST(TestMachine, ClockMovesOnlyWhenAdvanced) {
  host::TestMachine machine;
  ASSERT_TRUE(machine.ok()) << machine.error();
  uint64_t before = machine.machine().core().Now();
  // The argument is in milliseconds and Now counts 100 ns ticks, so 5000 becomes 50,000,000. The
  // exact comparison would fail if host time leaked into the clock.
  machine.AdvanceClock(5000);
  EXPECT_EQ(machine.machine().core().Now() - before, 5000u * 10000u);
}

}  // namespace
