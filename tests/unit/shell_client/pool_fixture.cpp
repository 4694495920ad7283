/*
 * Puts malloc and free behind gBS and records live blocks by address, so a leak or a stray free
 * fails the test that caused it. The records are static because the service table holds plain
 * function pointers, which carry no object; SetUp therefore clears them for each test.
 */
#include "pool_fixture.h"

#include <cstdlib>
#include <cstring>

std::map<VOID *, UINTN> PoolFixture::blocks_;
size_t PoolFixture::badFrees_ = 0;
EFI_BOOT_SERVICES PoolFixture::bootServices_;

void PoolFixture::SetUp() {
  blocks_.clear();
  badFrees_ = 0;
  // Services other than the two set below stay null.
  bootServices_ = {};
  bootServices_.Hdr.Signature = EFI_BOOT_SERVICES_SIGNATURE;
  bootServices_.AllocatePool = Allocate;
  bootServices_.FreePool = Free;
  gBS = &bootServices_;
}

void PoolFixture::TearDown() {
  EXPECT_EQ(blocks_.size(), 0u) << "pool blocks left allocated";
  EXPECT_EQ(badFrees_, 0u) << "FreePool of a block that was not allocated";
  for (auto &block : blocks_) std::free(block.first);
  blocks_.clear();
  gBS = nullptr;
}

EFI_STATUS EFIAPI PoolFixture::Allocate(EFI_MEMORY_TYPE, UINTN Size, VOID **Buffer) {
  // A request for no bytes still takes one, so it has an address of its own to record.
  VOID *block = std::malloc(Size ? Size : 1);
  std::memset(block, 0xAA, Size);
  blocks_[block] = Size;
  *Buffer = block;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PoolFixture::Free(VOID *Buffer) {
  auto found = blocks_.find(Buffer);
  if (found == blocks_.end()) {
    ++badFrees_;
    return EFI_INVALID_PARAMETER;
  }
  std::free(Buffer);
  blocks_.erase(found);
  return EFI_SUCCESS;
}
