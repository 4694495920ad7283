// Pool memory from malloc and one current TPL behind a boot-services table, for code
// that runs without the hosted platform. Install() puts the table in gBS and a system
// table naming it in gST; a test adds the other services it needs to Table().
//
// Tracked (the default), every block handed out is remembered: freshly allocated bytes
// are 0xAA so that a missing zeroing shows, a FreePool of anything else is counted, and
// what is left is freed by Remove(). A fuzzer installs it untracked, so that a block
// leaked by an input stays visible to the leak checker.
#pragma once
#include <cstddef>

#include "base/globals.h"

namespace efitest {

struct BootServicesOptions {
  bool TrackBlocks = true;
  // Larger allocations fail, as a firmware's pool is not endless; 0 for no limit.
  UINTN PoolLimit = 0;
};

class BootServicesFake {
 public:
  static void Install(BootServicesOptions options = {});
  // Frees what is left and clears gST and gBS.
  static void Remove();

  static EFI_BOOT_SERVICES &Table();
  static EFI_SYSTEM_TABLE &System();

  static size_t LiveBlocks();
  // AllocatePool calls, failed ones included.
  static size_t Allocations();
  // Every allocation from now on fails (or succeeds again).
  static void FailAllocations(bool fail);
  // The allocation after the next Count succeeding ones fails; -1 never fails.
  static void FailAllocationAfter(int count);
  static EFI_TPL CurrentTpl();

  // Misuses, for a test to check at its end.
  static size_t BadFrees();        // FreePool of a block that was not handed out
  static size_t WrongPoolTypes();  // pool other than EfiBootServicesData
  static size_t TplMisuses();      // RaiseTPL to a lower level, RestoreTPL to a higher one
};

}  // namespace efitest
