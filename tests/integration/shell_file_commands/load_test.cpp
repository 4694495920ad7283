// load: a test driver loaded from the volume shows in the handle database afterwards,
// started on its controller when connected and not with -nc; an application and a file
// that is no image are refused.
#include <gtest/gtest.h>

#include <filesystem>

#include "efi/protocol/loaded_image.h"
#include "file_commands_driver.h"
#include "file_session.h"

namespace {

// Two markers that tell loading from connecting: a handle with the first is expected after each
// successful load, one with the second only when the driver was also connected.
constexpr EFI_GUID kLoadedGuid = TEST_LOADED_CONTROLLER_PROTOCOL_GUID;
constexpr EFI_GUID kStartedGuid = TEST_STARTED_CONTROLLER_PROTOCOL_GUID;

// Asks the boot services directly, so the answer does not depend on what the shell printed.
UINTN HandlesWith(host::TestMachine &Machine, const EFI_GUID &Guid) {
  EFI_BOOT_SERVICES *boot = Machine.machine().core().BootServices();
  UINTN count = 0;
  EFI_HANDLE *handles = nullptr;
  // LocateHandleBuffer reports an error when no handle has the protocol, so "none" is returned as
  // 0. There is no buffer to free in that case; on success it belongs to the caller.
  if (EFI_ERROR(boot->LocateHandleBuffer(ByProtocol, &Guid, nullptr, &count, &handles))) return 0;
  boot->FreePool(handles);
  return count;
}

// A machine whose volume holds the driver, an application and a text file.
class Load : public ::testing::Test {
 protected:
  // A constructor cannot use ASSERT, hence EXPECT. copy_file throws if an image is missing, which
  // also fails the test.
  Load() : machine_(FileMachineOptions()) {
    EXPECT_TRUE(machine_.ok()) << machine_.error();
    std::filesystem::copy_file(TEST_DRIVER_IMAGE, machine_.VolumeFolder(0) / "drv.efi");
    std::filesystem::copy_file(TEST_APPLICATION_IMAGE, machine_.VolumeFolder(0) / "app.efi");
    machine_.WriteFile(0, "a.txt", "not an image");
  }
  // gtest builds a new fixture for each test, so handle counts start afresh every time.
  host::TestMachine machine_;
};

TEST_F(Load, LoadsStartsAndConnectsADriver) {
  SessionResult result = RunSession(machine_, "load drv.efi\necho %lasterror%");
  Lines shown = OutputOf(result, "load drv.efi");
  ASSERT_EQ(shown.size(), 1u) << result.transcript;
  // rfind with position 0 matches only at the start of the line. The address that follows varies,
  // so only the text before and after it is compared.
  EXPECT_EQ(shown[0].rfind("Image 'FS0:\\drv.efi' loaded at ", 0), 0u) << shown[0];
  // " - Success" is 10 characters long.
  EXPECT_EQ(shown[0].substr(shown[0].size() - 10), " - Success") << shown[0];
  EXPECT_EQ(LastErrorAt(result), "0x0");
  EXPECT_EQ(HandlesWith(machine_, kLoadedGuid), 1u);
  EXPECT_EQ(HandlesWith(machine_, kStartedGuid), 1u);
}

TEST_F(Load, WithNcTheDriverIsNotConnected) {
  SessionResult result = RunSession(machine_, "load -nc drv.efi\necho %lasterror%");
  EXPECT_EQ(LastErrorAt(result), "0x0") << result.transcript;
  EXPECT_EQ(HandlesWith(machine_, kLoadedGuid), 1u);
  EXPECT_EQ(HandlesWith(machine_, kStartedGuid), 0u);
}

TEST_F(Load, RefusesAnApplicationAndUnloadsIt) {
  // Compared with a count taken beforehand because images may already be loaded before the shell
  // runs.
  const UINTN images_before = HandlesWith(machine_, gEfiLoadedImageProtocolGuid);
  SessionResult result = RunSession(machine_, "load app.efi\necho %lasterror%");
  EXPECT_EQ(OutputOf(result, "load app.efi"), Lines{"Image 'FS0:\\app.efi' is not a driver."});
  EXPECT_EQ(LastErrorAt(result), "0x7");
  // The shell has ended too: no image is left behind.
  EXPECT_EQ(HandlesWith(machine_, gEfiLoadedImageProtocolGuid), images_before);
}

TEST_F(Load, ReportsWhatItCannotLoad) {
  SessionResult result = RunSession(machine_,
                                    "load a.txt\necho %lasterror%\n"
                                    "load nosuch.efi\necho %lasterror%\n"
                                    "load\necho %lasterror%");
  EXPECT_EQ(OutputOf(result, "load a.txt"), Lines{"Image 'FS0:\\a.txt' is not an image."});
  EXPECT_EQ(LastErrorAt(result, 1), "0x7");
  EXPECT_EQ(OutputOf(result, "load nosuch.efi"), Lines{"load: File not found - 'nosuch.efi'"});
  EXPECT_EQ(LastErrorAt(result, 2), "0xE");
  EXPECT_EQ(OutputOf(result, "load"), Lines{"load: Too few arguments."});
  EXPECT_EQ(LastErrorAt(result, 3), "0x2");
  // None of the three failed attempts may have started the driver, although drv.efi lies on the
  // same volume.
  EXPECT_EQ(HandlesWith(machine_, kLoadedGuid), 0u);
}

}  // namespace
