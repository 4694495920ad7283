// The shell core's libraries on the hosted platform, as inside the shell image: a core
// with Unicode Collation, whose tables gImageHandle, gST and gBS point at for the test's
// life.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/globals.h"
#include "host/core.h"
#include "host/unicode_collation.h"
#include "shell/command_registration.h"
#include "support/device_path.h"
#include "support/device_path_text.h"

class HostedShellTest : public ::testing::Test {
 protected:
  HostedShellTest() {
    gImageHandle = core_.PlatformImageHandle();
    gST = core_.SystemTable();
    gBS = gST->BootServices;
    gCommandSupport.Collation = nullptr;
  }
  ~HostedShellTest() override {
    gCommandSupport.Collation = nullptr;
    gImageHandle = nullptr;
    gST = nullptr;
    gBS = nullptr;
  }

  // A device path from its text, owned by the test.
  EFI_DEVICE_PATH_PROTOCOL *Path(const std::u16string &text) {
    EFI_DEVICE_PATH_PROTOCOL *path = ConvertTextToDevicePath(text.c_str());
    EXPECT_NE(path, nullptr) << "device path text";
    paths_.push_back(path);
    return path;
  }
  static std::u16string Text(const EFI_DEVICE_PATH_PROTOCOL *path) {
    CHAR16 *text = ConvertDevicePathToText(path, FALSE, FALSE);
    std::u16string result = text != nullptr ? text : u"<none>";
    if (text != nullptr) gBS->FreePool(text);
    return result;
  }

  host::Core core_;
  host::UnicodeCollation collation_{core_.BootServices()};

 private:
  std::vector<EFI_DEVICE_PATH_PROTOCOL *> paths_;

 public:
  void TearDown() override {
    for (EFI_DEVICE_PATH_PROTOCOL *path : paths_) gBS->FreePool(path);
    paths_.clear();
  }
};

// Prints UCS-2 texts in test messages.
inline std::string Narrow(const std::u16string &text) {
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}
