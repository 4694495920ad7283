// The shared fake boot services (pool memory from malloc with failure injection, checked
// at the end of each test) with HandleProtocol over a map of device paths, and a console
// output that records what it is given.
#pragma once
#include <map>
#include <string>

#include "efi/protocol/device_path.h"
#include "efi/protocol/simple_text_output.h"
#include "efi_test/boot_services_test.h"

class FakeFirmware : public efitest::BootServicesTest {
 protected:
  void SetUp() override;

  static void SetHandlePath(EFI_HANDLE handle, const void *path) { paths_[handle] = path; }
  static void RemoveConsole() { System().ConOut = nullptr; }
  static void FailConsole() { consoleFails_ = true; }
  static const std::u16string &ConsoleText() { return console_; }

 private:
  static EFI_STATUS EFIAPI HandleProtocol(EFI_HANDLE, const EFI_GUID *, VOID **);
  static EFI_STATUS EFIAPI OutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, const CHAR16 *);

  static std::map<EFI_HANDLE, const void *> paths_;
  static bool consoleFails_;
  static std::u16string console_;
  static EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL conOut_;
};

// Owns a pool block handed out by the code under test.
struct PoolFree {
  void operator()(void *p) const {
    if (p) gBS->FreePool(p);
  }
};
