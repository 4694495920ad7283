// Boot services that give pool memory from malloc (fresh bytes 0xAA, so missing zeroing
// shows) and check at the end of each test that every block was given back.
#pragma once
#include <gtest/gtest.h>

#include <map>

#include "base/globals.h"

class PoolFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

 private:
  static EFI_STATUS EFIAPI Allocate(EFI_MEMORY_TYPE Type, UINTN Size, VOID **Buffer);
  static EFI_STATUS EFIAPI Free(VOID *Buffer);

  static std::map<VOID *, UINTN> blocks_;
  static size_t badFrees_;
  static EFI_BOOT_SERVICES bootServices_;
};
