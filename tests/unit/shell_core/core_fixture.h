// The shell core's code as inside the image: a hosted core with Unicode Collation whose
// tables gImageHandle, gST and gBS point at for the test's life.
#pragma once

#include <gtest/gtest.h>

#include "base/globals.h"
#include "host/core.h"
#include "host/unicode_collation.h"
#include "shell/command_registration.h"

class ShellCoreTest : public ::testing::Test {
 protected:
  ShellCoreTest() {
    gImageHandle = core_.PlatformImageHandle();
    gST = core_.SystemTable();
    gBS = gST->BootServices;
    gCommandSupport.Collation = nullptr;
  }
  ~ShellCoreTest() override {
    gCommandSupport.Collation = nullptr;
    gImageHandle = nullptr;
    gST = nullptr;
    gBS = nullptr;
  }

  host::Core core_;
  host::UnicodeCollation collation_{core_.BootServices()};
};
