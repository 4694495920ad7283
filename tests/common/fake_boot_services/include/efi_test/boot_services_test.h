// A GoogleTest fixture with the fake boot services installed for each test. At its end
// every pool block must have been given back, every FreePool must have named a live
// block, every pool must be EfiBootServicesData and the TPL must be back at
// TPL_APPLICATION, used as RaiseTPL and RestoreTPL allow.
#pragma once
#include <gtest/gtest.h>

#include "efi_test/boot_services_fake.h"

namespace efitest {

class BootServicesTest : public ::testing::Test, protected BootServicesFake {
 protected:
  void SetUp() override { Install(); }
  void TearDown() override {
    EXPECT_EQ(LiveBlocks(), 0u) << "pool blocks left allocated";
    EXPECT_EQ(BadFrees(), 0u) << "FreePool of a block that was not allocated";
    EXPECT_EQ(WrongPoolTypes(), 0u) << "pool of a type other than EfiBootServicesData";
    EXPECT_EQ(TplMisuses(), 0u) << "RaiseTPL to a lower level or RestoreTPL to a higher one";
    EXPECT_EQ(CurrentTpl(), TPL_APPLICATION) << "task priority level not restored";
    Remove();
  }
};

}  // namespace efitest
