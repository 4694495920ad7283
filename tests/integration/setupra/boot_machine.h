// A headless hosted machine whose first volume holds the boot target as its
// removable-media file, with the image globals pointing at it so the test calls the
// boot path as Setupra would.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/globals.h"
#include "host/test_machine.h"
#include "load_option/load_option.h"
#include "support/device_path.h"

class BootMachine : public ::testing::Test {
 protected:
  explicit BootMachine(const std::vector<std::filesystem::path> &drivers = {}) : machine_(Options(drivers)) {
    EXPECT_TRUE(machine_.ok()) << machine_.error();
    std::filesystem::create_directories(machine_.VolumeFolder(0) / "EFI" / "BOOT");
    std::filesystem::copy_file(BOOT_TARGET_IMAGE, machine_.VolumeFolder(0) / "EFI" / "BOOT" / "BOOTAA64.EFI");
    std::filesystem::create_directories(machine_.VolumeFolder(1) / "tools" / "image.efi");  // a directory
    gImageHandle = machine_.machine().core().PlatformImageHandle();
    gST = machine_.machine().core().SystemTable();
    gBS = gST->BootServices;
    gRT = gST->RuntimeServices;
  }
  ~BootMachine() override {
    gImageHandle = nullptr;
    gST = nullptr;
    gBS = nullptr;
    gRT = nullptr;
  }
  static host::TestMachineOptions Options(const std::vector<std::filesystem::path> &drivers) {
    host::TestMachineOptions options;
    options.volumes = {{false, u"BOOT"}, {false, u"DATA"}};
    options.drivers = drivers;
    options.idle_limit_ms = 300;
    return options;
  }

  // The device path of a volume (the firmware's copy).
  EFI_DEVICE_PATH_PROTOCOL *VolumePath(size_t volume) {
    return GetHandleDevicePath(machine_.machine().volume_handles().at(volume));
  }
  // The volume's hard-drive node alone, followed by a file node when given.
  std::vector<uint8_t> HardDriveShortForm(size_t volume, const char16_t *file);
  // A file-path node (and the end), or the volume's path followed by it.
  static std::vector<uint8_t> FileNode(const char16_t *file);
  std::vector<uint8_t> FullPath(size_t volume, const char16_t *file);

  // A boot record of the path; the test frees it.
  LoadOptionRecord Record(const std::vector<uint8_t> &path, const char16_t *description = u"Test",
                          const std::vector<uint8_t> &optional = {});

  std::optional<std::vector<uint8_t>> Variable(const std::u16string &name) const;

  host::TestMachine machine_;
};
