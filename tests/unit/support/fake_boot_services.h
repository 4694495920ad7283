// A small stand-in for the boot services the support library calls: pool memory from
// malloc (with a switch to make allocations fail), HandleProtocol over a map of device
// paths, and a console output that records what it is given.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "base/globals.h"
#include "efi/protocol/device_path.h"
#include "efi/protocol/simple_text_output.h"

class FakeFirmware : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The allocation after the next Count succeeding ones fails; -1 never fails.
  static void FailAllocationAfter(int count) { failAfter_ = count; }
  static size_t LiveBlocks() { return live_; }
  static void SetHandlePath(EFI_HANDLE handle, const void *path) { paths_[handle] = path; }
  static void RemoveConsole();
  static void FailConsole() { consoleFails_ = true; }
  static const std::u16string &ConsoleText() { return console_; }

 private:
  static EFI_STATUS EFIAPI AllocatePool(EFI_MEMORY_TYPE, UINTN size, VOID **buffer);
  static EFI_STATUS EFIAPI FreePool(VOID *buffer);
  static EFI_STATUS EFIAPI HandleProtocol(EFI_HANDLE, const EFI_GUID *, VOID **);
  static EFI_STATUS EFIAPI OutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, const CHAR16 *);

  static int failAfter_;
  static size_t live_;
  static std::map<EFI_HANDLE, const void *> paths_;
  static bool consoleFails_;
  static std::u16string console_;
  static EFI_BOOT_SERVICES bootServices_;
  static EFI_SYSTEM_TABLE systemTable_;
  static EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL conOut_;
};

// Owns a pool block handed out by the code under test.
struct PoolFree {
  void operator()(void *p) const {
    if (p) gBS->FreePool(p);
  }
};
