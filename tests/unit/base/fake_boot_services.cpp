#include "fake_boot_services.h"

#include <cstdlib>
#include <cstring>

std::map<VOID *, UINTN> FakeBootServices::blocks_;
size_t FakeBootServices::allocations_ = 0;
bool FakeBootServices::failing_ = false;
size_t FakeBootServices::badFrees_ = 0;
EFI_TPL FakeBootServices::tpl_ = TPL_APPLICATION;
EFI_STATUS FakeBootServices::openStatus_ = EFI_SUCCESS;
VOID *FakeBootServices::openInterface_ = nullptr;
std::vector<ProtocolOpening> FakeBootServices::opened_;
std::vector<ProtocolOpening> FakeBootServices::closed_;
EFI_BOOT_SERVICES FakeBootServices::bootServices_;

void FakeBootServices::SetUp() {
  blocks_.clear();
  allocations_ = 0;
  failing_ = false;
  badFrees_ = 0;
  tpl_ = TPL_APPLICATION;
  openStatus_ = EFI_SUCCESS;
  openInterface_ = nullptr;
  opened_.clear();
  closed_.clear();
  bootServices_ = {};
  bootServices_.Hdr.Signature = EFI_BOOT_SERVICES_SIGNATURE;
  bootServices_.AllocatePool = FakeAllocatePool;
  bootServices_.FreePool = FakeFreePool;
  bootServices_.RaiseTPL = FakeRaiseTpl;
  bootServices_.RestoreTPL = FakeRestoreTpl;
  bootServices_.OpenProtocol = FakeOpenProtocol;
  bootServices_.CloseProtocol = FakeCloseProtocol;
  gBS = &bootServices_;
}

void FakeBootServices::TearDown() {
  EXPECT_EQ(blocks_.size(), 0u) << "pool blocks left allocated";
  EXPECT_EQ(badFrees_, 0u) << "FreePool of a block that was not allocated";
  EXPECT_EQ(tpl_, TPL_APPLICATION) << "task priority level not restored";
  for (auto &block : blocks_) std::free(block.first);
  blocks_.clear();
  gBS = nullptr;
}

EFI_STATUS EFIAPI FakeBootServices::FakeAllocatePool(EFI_MEMORY_TYPE type, UINTN size, VOID **buffer) {
  EXPECT_EQ(type, EfiBootServicesData);
  ++allocations_;
  if (failing_) return EFI_OUT_OF_RESOURCES;
  VOID *block = std::malloc(size ? size : 1);
  std::memset(block, 0xAA, size);
  blocks_[block] = size;
  *buffer = block;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeBootServices::FakeFreePool(VOID *buffer) {
  auto found = blocks_.find(buffer);
  if (found == blocks_.end()) {
    ++badFrees_;
    return EFI_INVALID_PARAMETER;
  }
  blocks_.erase(found);
  std::free(buffer);
  return EFI_SUCCESS;
}

EFI_TPL EFIAPI FakeBootServices::FakeRaiseTpl(EFI_TPL newTpl) {
  EFI_TPL old = tpl_;
  tpl_ = newTpl;
  return old;
}

VOID EFIAPI FakeBootServices::FakeRestoreTpl(EFI_TPL oldTpl) { tpl_ = oldTpl; }

EFI_STATUS EFIAPI FakeBootServices::FakeOpenProtocol(EFI_HANDLE handle, const EFI_GUID *protocol, VOID **interface,
                                                 EFI_HANDLE agent, EFI_HANDLE controller, UINT32) {
  *interface = openInterface_;
  if (!EFI_ERROR(openStatus_)) opened_.push_back({handle, *protocol, agent, controller});
  return openStatus_;
}

EFI_STATUS EFIAPI FakeBootServices::FakeCloseProtocol(EFI_HANDLE handle, const EFI_GUID *protocol, EFI_HANDLE agent,
                                                  EFI_HANDLE controller) {
  closed_.push_back({handle, *protocol, agent, controller});
  return EFI_SUCCESS;
}
