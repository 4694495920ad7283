// The shared fake boot services (pool memory from malloc with failure injection, one
// current TPL, all checked at the end of each test) with OpenProtocol/CloseProtocol that
// record what was opened and closed.
#pragma once
#include <vector>

#include "efi_test/boot_services_test.h"

struct ProtocolOpening {
  EFI_HANDLE Handle;
  EFI_GUID Protocol;
  EFI_HANDLE Agent;
  EFI_HANDLE Controller;
  bool operator==(const ProtocolOpening &) const = default;
};

class FakeBootServices : public efitest::BootServicesTest {
 protected:
  void SetUp() override;

  // The interface OpenProtocol hands out, and the status it returns.
  static void AnswerOpenWith(EFI_STATUS status, VOID *interface) {
    openStatus_ = status;
    openInterface_ = interface;
  }
  static const std::vector<ProtocolOpening> &Opened() { return opened_; }
  static const std::vector<ProtocolOpening> &Closed() { return closed_; }

 private:
  static EFI_STATUS EFIAPI FakeOpenProtocol(EFI_HANDLE handle, const EFI_GUID *protocol, VOID **interface,
                                        EFI_HANDLE agent, EFI_HANDLE controller, UINT32 attributes);
  static EFI_STATUS EFIAPI FakeCloseProtocol(EFI_HANDLE handle, const EFI_GUID *protocol, EFI_HANDLE agent,
                                         EFI_HANDLE controller);

  static EFI_STATUS openStatus_;
  static VOID *openInterface_;
  static std::vector<ProtocolOpening> opened_;
  static std::vector<ProtocolOpening> closed_;
};
