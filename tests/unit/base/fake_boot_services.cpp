/*
 * Puts its own OpenProtocol and CloseProtocol into the boot services table, which answer as a test
 * has told them and log their arguments. The table holds plain function pointers without an
 * object, so the answer and both logs are static. SetUp runs the base class first, then resets
 * this state, then installs the two functions.
 */
#include "fake_boot_services.h"

EFI_STATUS FakeBootServices::openStatus_ = EFI_SUCCESS;
VOID *FakeBootServices::openInterface_ = nullptr;
std::vector<ProtocolOpening> FakeBootServices::opened_;
std::vector<ProtocolOpening> FakeBootServices::closed_;

void FakeBootServices::SetUp() {
  efitest::BootServicesTest::SetUp();
  // Static members outlive a test, so without this reset the next one would see the previous
  // answer and logs.
  openStatus_ = EFI_SUCCESS;
  openInterface_ = nullptr;
  opened_.clear();
  closed_.clear();
  Table().OpenProtocol = FakeOpenProtocol;
  Table().CloseProtocol = FakeCloseProtocol;
}

EFI_STATUS EFIAPI FakeBootServices::FakeOpenProtocol(EFI_HANDLE handle, const EFI_GUID *protocol, VOID **interface,
                                                 EFI_HANDLE agent, EFI_HANDLE controller, UINT32) {
  *interface = openInterface_;
  // The interface has been stored by now even if the status is an error; just successful opens are
  // logged.
  if (!EFI_ERROR(openStatus_)) opened_.push_back({handle, *protocol, agent, controller});
  return openStatus_;
}

EFI_STATUS EFIAPI FakeBootServices::FakeCloseProtocol(EFI_HANDLE handle, const EFI_GUID *protocol, EFI_HANDLE agent,
                                                  EFI_HANDLE controller) {
  // The GUID is copied by value, so the log does not depend on the caller's pointer. No matching
  // open is required.
  closed_.push_back({handle, *protocol, agent, controller});
  return EFI_SUCCESS;
}
