/*
 * Serves device paths by handle and records console text. The callbacks receive no fixture
 * pointer, so their state is static and outlives a test; SetUp clears it, then installs both
 * callbacks once the base SetUp has run.
 */
#include "fake_boot_services.h"

std::map<EFI_HANDLE, const void *> FakeFirmware::paths_;
bool FakeFirmware::consoleFails_ = false;
std::u16string FakeFirmware::console_;
EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL FakeFirmware::conOut_;

void FakeFirmware::SetUp() {
  efitest::BootServicesTest::SetUp();
  paths_.clear();
  consoleFails_ = false;
  console_.clear();
  // Zeroing first leaves every member except OutputString null.
  conOut_ = {};
  conOut_.OutputString = OutputString;
  Table().HandleProtocol = HandleProtocol;
  System().ConOut = &conOut_;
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
