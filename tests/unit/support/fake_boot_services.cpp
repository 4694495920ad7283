#include "fake_boot_services.h"

#include <cstdlib>
#include <cstring>

int FakeFirmware::failAfter_ = -1;
size_t FakeFirmware::live_ = 0;
std::map<EFI_HANDLE, const void *> FakeFirmware::paths_;
bool FakeFirmware::consoleFails_ = false;
std::u16string FakeFirmware::console_;
EFI_BOOT_SERVICES FakeFirmware::bootServices_;
EFI_SYSTEM_TABLE FakeFirmware::systemTable_;
EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL FakeFirmware::conOut_;

void FakeFirmware::SetUp() {
  failAfter_ = -1;
  live_ = 0;
  paths_.clear();
  consoleFails_ = false;
  console_.clear();
  std::memset(&bootServices_, 0, sizeof bootServices_);
  std::memset(&systemTable_, 0, sizeof systemTable_);
  std::memset(&conOut_, 0, sizeof conOut_);
  bootServices_.AllocatePool = AllocatePool;
  bootServices_.FreePool = FreePool;
  bootServices_.HandleProtocol = HandleProtocol;
  conOut_.OutputString = OutputString;
  systemTable_.BootServices = &bootServices_;
  systemTable_.ConOut = &conOut_;
  gST = &systemTable_;
  gBS = &bootServices_;
}

void FakeFirmware::TearDown() {
  EXPECT_EQ(live_, 0u) << "pool blocks leaked";
  gST = nullptr;
  gBS = nullptr;
}

void FakeFirmware::RemoveConsole() { systemTable_.ConOut = nullptr; }

EFI_STATUS EFIAPI FakeFirmware::AllocatePool(EFI_MEMORY_TYPE, UINTN size, VOID **buffer) {
  if (failAfter_ == 0) return EFI_OUT_OF_RESOURCES;
  if (failAfter_ > 0) --failAfter_;
  *buffer = std::malloc(size ? size : 1);
  if (!*buffer) return EFI_OUT_OF_RESOURCES;
  // Fresh blocks hold garbage, as pool memory does.
  std::memset(*buffer, 0xA5, size);
  ++live_;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeFirmware::FreePool(VOID *buffer) {
  if (!buffer) return EFI_INVALID_PARAMETER;
  std::free(buffer);
  --live_;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeFirmware::HandleProtocol(EFI_HANDLE handle, const EFI_GUID *guid, VOID **iface) {
  auto it = paths_.find(handle);
  if (*guid != gEfiDevicePathProtocolGuid || it == paths_.end()) return EFI_UNSUPPORTED;
  *iface = const_cast<void *>(it->second);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeFirmware::OutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, const CHAR16 *text) {
  if (consoleFails_) return EFI_DEVICE_ERROR;
  console_ += text;
  return EFI_SUCCESS;
}
