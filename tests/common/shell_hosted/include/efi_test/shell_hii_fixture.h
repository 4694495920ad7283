// The shell core's libraries on the hosted platform's core, with Unicode Collation and
// the HII services, as inside the shell image.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/globals.h"
#include "base/pool.h"
#include "host/core.h"
#include "host/hii.h"
#include "host/unicode_collation.h"
#include "shell/command_registration.h"
#include "shell/protocol_names.h"
#include "support/hii.h"

class ShellHiiTest : public ::testing::Test {
 protected:
  ShellHiiTest() {
    gImageHandle = core_.PlatformImageHandle();
    gST = core_.SystemTable();
    gBS = gST->BootServices;
    gRT = gST->RuntimeServices;
    hii_ = host::InstallHii(core_);
    LocateHiiServices();
    gCommandSupport.Collation = nullptr;
    BindCollation();
  }
  ~ShellHiiTest() override {
    FreeRegisteredGuidNames();
    RemoveHandleInfoPackage();
    gCommandSupport.Collation = nullptr;
    hii_.reset();
    gHiiDatabase = nullptr;
    gHiiString = nullptr;
    gImageHandle = nullptr;
    gST = nullptr;
    gBS = nullptr;
    gRT = nullptr;
  }

  // Takes a pool string from the code under test.
  static std::u16string Take(CHAR16 *text) {
    if (text == nullptr) return u"<null>";
    std::u16string result(text);
    FreePool(text);
    return result;
  }

  host::Core core_;
  host::UnicodeCollation collation_{core_.BootServices()};
  std::unique_ptr<host::Hii> hii_;
};

// Prints UCS-2 texts in test messages.
inline std::string Narrow(const std::u16string &text) {
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}
