// The form helpers as inside an image: the hosted core, runtime and HII database behind
// the image globals, and the store of the test pages.
#pragma once

#include <memory>
#include <vector>

#include "forms/form_store.h"
#include "host/hii.h"
#include "hosted_tables.h"
#include "support/hii.h"

// BmmData under 642237C7-35D4-472D-8365-12E0CCF27A22.
inline constexpr EFI_GUID kBmmGuid =
    EFI_GUID_INIT(0x642237c7, 0x35d4, 0x472d, 0x83, 0x65, 0x12, 0xe0, 0xcc, 0xf2, 0x7a, 0x22);

class FormsTest : public HostedTablesTest {
 protected:
  void SetUp() override {
    hii_ = host::InstallHii(core_);
    ASSERT_NE(hii_, nullptr);
    ASSERT_EQ(LocateHiiServices(), EFI_SUCCESS);
    gFormStore = {kBmmGuid, u"BmmData", 0x1000};
  }
  void TearDown() override {
    gHiiDatabase = nullptr;
    gHiiString = nullptr;
    gFormStore = {};
  }

  std::unique_ptr<host::Hii> hii_;
};
