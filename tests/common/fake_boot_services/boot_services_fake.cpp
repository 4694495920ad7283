/*
 * Keeps the whole fake in file-level state: the service functions change the counters, the block
 * map and the TPL, and the static accessors read them. Install() resets that state before pointing
 * gBS and gST at the tables, so code under test must run between it and Remove(). Misuse is
 * counted rather than stopping the run.
 */
#include "efi_test/boot_services_fake.h"

#include <cstdlib>
#include <cstring>
#include <map>

namespace efitest {
namespace {

BootServicesOptions gOptions;
std::map<VOID *, UINTN> gBlocks;
size_t gAllocations = 0;
// Negative never fails and 0 fails each call. With 2, two calls pass this check and bring it to 0,
// where it stays, so the third and later ones fail until it is set again.
int gFailAfter = -1;
size_t gBadFrees = 0;
size_t gWrongPoolTypes = 0;
size_t gTplMisuses = 0;
EFI_TPL gTpl = TPL_APPLICATION;
EFI_BOOT_SERVICES gTable;
EFI_SYSTEM_TABLE gSystem;

EFI_STATUS EFIAPI FakeAllocatePool(EFI_MEMORY_TYPE type, UINTN size, VOID **buffer) {
  if (buffer == nullptr) return EFI_INVALID_PARAMETER;
  if (type != EfiBootServicesData) ++gWrongPoolTypes;
  ++gAllocations;
  if (gFailAfter == 0) return EFI_OUT_OF_RESOURCES;
  if (gFailAfter > 0) --gFailAfter;
  if (gOptions.PoolLimit != 0 && size > gOptions.PoolLimit) return EFI_OUT_OF_RESOURCES;
  // malloc(0) may return null, so asking for at least one byte keeps null meaning out of memory.
  VOID *block = std::malloc(size ? size : 1);
  if (block == nullptr) return EFI_OUT_OF_RESOURCES;
  if (gOptions.TrackBlocks) {
    std::memset(block, 0xAA, size);
    gBlocks[block] = size;
  }
  *buffer = block;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeFreePool(VOID *buffer) {
  // erase returns 0 for a pointer not in the map, such as a second free or null; it is counted and
  // never reaches free().
  if (gOptions.TrackBlocks && gBlocks.erase(buffer) == 0) {
    ++gBadFrees;
    return EFI_INVALID_PARAMETER;
  }
  std::free(buffer);
  return EFI_SUCCESS;
}

EFI_TPL EFIAPI FakeRaiseTpl(EFI_TPL newTpl) {
  if (newTpl < gTpl) ++gTplMisuses;
  EFI_TPL old = gTpl;
  gTpl = newTpl;
  return old;
}

VOID EFIAPI FakeRestoreTpl(EFI_TPL oldTpl) {
  if (oldTpl > gTpl) ++gTplMisuses;
  gTpl = oldTpl;
}

void FreeLeftovers() {
  for (auto &block : gBlocks) std::free(block.first);
  gBlocks.clear();
}

}  // namespace

void BootServicesFake::Install(BootServicesOptions options) {
  // Goes by the map, not by TrackBlocks, so blocks of an earlier tracked install are freed even
  // when the new one is untracked.
  FreeLeftovers();
  gOptions = options;
  gAllocations = 0;
  gFailAfter = -1;
  gBadFrees = 0;
  gWrongPoolTypes = 0;
  gTplMisuses = 0;
  gTpl = TPL_APPLICATION;
  // Drops services a test had added to Table(); those not set below are null.
  gTable = {};
  gTable.Hdr.Signature = EFI_BOOT_SERVICES_SIGNATURE;
  gTable.AllocatePool = FakeAllocatePool;
  gTable.FreePool = FakeFreePool;
  gTable.RaiseTPL = FakeRaiseTpl;
  gTable.RestoreTPL = FakeRestoreTpl;
  gSystem = {};
  gSystem.BootServices = &gTable;
  gST = &gSystem;
  gBS = &gTable;
}

void BootServicesFake::Remove() {
  FreeLeftovers();
  gST = nullptr;
  gBS = nullptr;
}

EFI_BOOT_SERVICES &BootServicesFake::Table() { return gTable; }
EFI_SYSTEM_TABLE &BootServicesFake::System() { return gSystem; }
size_t BootServicesFake::LiveBlocks() { return gBlocks.size(); }
size_t BootServicesFake::Allocations() { return gAllocations; }
void BootServicesFake::FailAllocations(bool fail) { gFailAfter = fail ? 0 : -1; }
void BootServicesFake::FailAllocationAfter(int count) { gFailAfter = count; }
EFI_TPL BootServicesFake::CurrentTpl() { return gTpl; }
size_t BootServicesFake::BadFrees() { return gBadFrees; }
size_t BootServicesFake::WrongPoolTypes() { return gWrongPoolTypes; }
size_t BootServicesFake::TplMisuses() { return gTplMisuses; }

}  // namespace efitest
