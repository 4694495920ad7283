// Setupra's parts as inside the image: the hosted core, runtime and HII database behind
// the image globals.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/hii.h"
#include "hosted_tables.h"
#include "support/hii.h"

class SetupraTest : public HostedTablesTest {
 protected:
  void SetUp() override {
    hii_ = host::InstallHii(core_);
    ASSERT_NE(hii_, nullptr);
    ASSERT_EQ(LocateHiiServices(), EFI_SUCCESS);
  }
  void TearDown() override {
    gHiiDatabase = nullptr;
    gHiiString = nullptr;
  }
  // A string of a package list in one language, as UTF-16.
  std::u16string String(EFI_HII_HANDLE list, EFI_STRING_ID id, const char *language) {
    char16_t buffer[256] = {};
    UINTN size = sizeof buffer;
    if (gHiiString->GetString(gHiiString, language, list, id, buffer, &size, nullptr) != EFI_SUCCESS) return u"<none>";
    return buffer;
  }

  std::unique_ptr<host::Hii> hii_;
};
