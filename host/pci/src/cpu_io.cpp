// CPU I/O 2: the processor's memory and I/O spaces; see host/pci.h.
#include <cstring>

#include "access_steps.h"
#include "host/pci.h"
#include "io_access.h"

namespace host {

namespace {

// The address is one in the process itself, so This is not needed.
EFI_STATUS EFIAPI MemRead(EFI_CPU_IO2_PROTOCOL *, EFI_CPU_IO_PROTOCOL_WIDTH Width, UINT64 Address, UINTN Count,
                          VOID *Buffer) {
  return ProcessorMemoryAccess(Width, Address, Count, Buffer, false);
}
EFI_STATUS EFIAPI MemWrite(EFI_CPU_IO2_PROTOCOL *, EFI_CPU_IO_PROTOCOL_WIDTH Width, UINT64 Address, UINTN Count,
                           VOID *Buffer) {
  return ProcessorMemoryAccess(Width, Address, Count, Buffer, true);
}
// The protocol is the first member of Instance, so a pointer to it is also a pointer to the
// Instance, whose owner leads back to the CpuIo2. Only a This that came from protocol() or the
// handle may be passed.
IoSpace &SpaceOf(EFI_CPU_IO2_PROTOCOL *This) {
  return *reinterpret_cast<CpuIo2::Instance *>(This)->owner->io();
}
EFI_STATUS EFIAPI IoRead(EFI_CPU_IO2_PROTOCOL *This, EFI_CPU_IO_PROTOCOL_WIDTH Width, UINT64 Address, UINTN Count,
                         VOID *Buffer) {
  return IoSpaceAccess(SpaceOf(This), Width, Address, Count, Buffer, false);
}
EFI_STATUS EFIAPI IoWrite(EFI_CPU_IO2_PROTOCOL *This, EFI_CPU_IO_PROTOCOL_WIDTH Width, UINT64 Address, UINTN Count,
                          VOID *Buffer) {
  return IoSpaceAccess(SpaceOf(This), Width, Address, Count, Buffer, true);
}

}  // namespace

CpuIo2::CpuIo2(Core &core, std::shared_ptr<IoSpace> io) : core_(core), io_(std::move(io)) {
  instance_.protocol = {{MemRead, MemWrite}, {IoRead, IoWrite}};
  instance_.owner = this;
  // handle_ is null here, so a new handle is made. The address of instance_ is registered, so the
  // object must stay where it is until the destructor has run.
  status_ = core_.BootServices()->InstallMultipleProtocolInterfaces(&handle_, &gEfiCpuIo2ProtocolGuid,
                                                                    &instance_.protocol, nullptr);
}

CpuIo2::~CpuIo2() {
  // Nothing was registered when the install failed, so there is nothing to take back.
  if (status_ == EFI_SUCCESS)
    core_.BootServices()->UninstallMultipleProtocolInterfaces(handle_, &gEfiCpuIo2ProtocolGuid, &instance_.protocol,
                                                              nullptr);
}

}  // namespace host
