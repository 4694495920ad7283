// Shared fixture of the host core tests: a core, handles to act as agents and
// controllers, and a driver written in the test that records what it is asked to do.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "efi/protocol/driver_binding.h"
#include "host/core.h"

namespace core_test {

inline constexpr EFI_GUID kMarkerGuid =
    EFI_GUID_INIT(0x0c5f2a61, 0x7d1e, 0x4a3b, 0x8c, 0x44, 0x19, 0x2e, 0x6b, 0x70, 0x1a, 0x01);
inline constexpr EFI_GUID kWidgetGuid =
    EFI_GUID_INIT(0x0c5f2a61, 0x7d1e, 0x4a3b, 0x8c, 0x44, 0x19, 0x2e, 0x6b, 0x70, 0x1a, 0x02);
inline constexpr EFI_GUID kGadgetGuid =
    EFI_GUID_INIT(0x0c5f2a61, 0x7d1e, 0x4a3b, 0x8c, 0x44, 0x19, 0x2e, 0x6b, 0x70, 0x1a, 0x03);
inline constexpr EFI_GUID kDriverBindingGuid = EFI_DRIVER_BINDING_PROTOCOL_GUID;

inline EFI_BOOT_SERVICES *BS() { return host::Core::Current().BootServices(); }

// A device driver: manages controllers that carry `needs`, opening it BY_DRIVER.
struct TestDriver {
  EFI_DRIVER_BINDING_PROTOCOL binding;  // first: This leads back to the driver
  std::string name;
  EFI_GUID needs;
  std::vector<std::string> *log = nullptr;
  bool refuse_stop = false;
  EFI_HANDLE handle = nullptr;

  TestDriver(std::string driver_name, const EFI_GUID &protocol, UINT32 version, std::vector<std::string> *journal)
      : binding{Supported, Start, Stop, version, nullptr, nullptr},
        name(std::move(driver_name)),
        needs(protocol),
        log(journal) {}

  // Puts the binding on a handle of its own, as a driver's entry would.
  void Install() {
    EXPECT_EQ(BS()->InstallProtocolInterface(&handle, &kDriverBindingGuid, EFI_NATIVE_INTERFACE, &binding),
              EFI_SUCCESS);
    binding.ImageHandle = handle;
    binding.DriverBindingHandle = handle;
  }

  static TestDriver *From(EFI_DRIVER_BINDING_PROTOCOL *This) { return reinterpret_cast<TestDriver *>(This); }
  void Note(const std::string &what) {
    if (log) log->push_back(what + " " + name);
  }

  static EFI_STATUS EFIAPI Supported(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE controller,
                                     EFI_DEVICE_PATH_PROTOCOL *) {
    TestDriver *self = From(This);
    self->Note("supported");
    void *interface = nullptr;
    EFI_STATUS status = BS()->OpenProtocol(controller, &self->needs, &interface, self->handle, controller,
                                           EFI_OPEN_PROTOCOL_BY_DRIVER);
    if (EFI_ERROR(status)) return status;
    BS()->CloseProtocol(controller, &self->needs, self->handle, controller);
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI Start(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE controller,
                                 EFI_DEVICE_PATH_PROTOCOL *) {
    TestDriver *self = From(This);
    void *interface = nullptr;
    EFI_STATUS status = BS()->OpenProtocol(controller, &self->needs, &interface, self->handle, controller,
                                           EFI_OPEN_PROTOCOL_BY_DRIVER);
    if (EFI_ERROR(status)) return status;
    self->Note("start");
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI Stop(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE controller, UINTN,
                                EFI_HANDLE *) {
    TestDriver *self = From(This);
    if (self->refuse_stop) return EFI_DEVICE_ERROR;
    BS()->CloseProtocol(controller, &self->needs, self->handle, controller);
    self->Note("stop");
    return EFI_SUCCESS;
  }
};

class CoreTest : public ::testing::Test {
 protected:
  host::Core core;
  EFI_BOOT_SERVICES *bs = core.BootServices();

  // A new handle with a marker protocol of its own: an agent or a controller.
  EFI_HANDLE NewHandle() {
    EFI_HANDLE handle = nullptr;
    markers_.push_back(0);
    EXPECT_EQ(bs->InstallProtocolInterface(&handle, &kMarkerGuid, EFI_NATIVE_INTERFACE, &markers_.back()),
              EFI_SUCCESS);
    return handle;
  }

  // How many opens, and with which attributes, the protocol on handle has.
  std::vector<EFI_OPEN_PROTOCOL_INFORMATION_ENTRY> Opens(EFI_HANDLE handle, const EFI_GUID &protocol) {
    EFI_OPEN_PROTOCOL_INFORMATION_ENTRY *entries = nullptr;
    UINTN count = 0;
    std::vector<EFI_OPEN_PROTOCOL_INFORMATION_ENTRY> result;
    if (bs->OpenProtocolInformation(handle, &protocol, &entries, &count) != EFI_SUCCESS) return result;
    result.assign(entries, entries + count);
    EXPECT_EQ(bs->FreePool(entries), EFI_SUCCESS);
    return result;
  }

 private:
  std::deque<int> markers_;
};

}  // namespace core_test
