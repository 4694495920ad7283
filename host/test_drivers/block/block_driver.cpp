// Test block driver: started on the bus driver's SATA controller it puts a 32 KiB RAM
// disk behind Block I/O on that controller. Names in both versions, diagnostics and
// configuration in version 2 only, and Driver Health. It has no Unload routine.
#include "base/container_of.h"
#include "base/globals.h"
#include "base/memory.h"
#include "base/pool.h"
#include "efi/protocol/block_io.h"
#include "efi/protocol/component_name.h"
#include "efi/protocol/component_name2.h"
#include "efi/protocol/driver_binding.h"
#include "efi/protocol/driver_configuration2.h"
#include "efi/protocol/driver_diagnostics2.h"
#include "efi/protocol/driver_health.h"
#include "test_driver.h"

namespace {

// GUIDs are kept in variables because the boot services take the address of a GUID.
EFI_GUID PciDeviceGuid = TEST_PCI_DEVICE_PROTOCOL_GUID;
EFI_GUID BlockIoGuid = EFI_BLOCK_IO_PROTOCOL_GUID;
EFI_GUID BindingGuid = EFI_DRIVER_BINDING_PROTOCOL_GUID;
EFI_GUID NameGuid = EFI_COMPONENT_NAME_PROTOCOL_GUID;
EFI_GUID Name2Guid = EFI_COMPONENT_NAME2_PROTOCOL_GUID;
EFI_GUID Diag2Guid = EFI_DRIVER_DIAGNOSTICS2_PROTOCOL_GUID;
EFI_GUID Config2Guid = EFI_DRIVER_CONFIGURATION2_PROTOCOL_GUID;
EFI_GUID HealthGuid = EFI_DRIVER_HEALTH_PROTOCOL_GUID;

constexpr UINT32 BlockSize = 512;
// Gives valid block numbers 0 to 63 and 64 * 512 = 32768 bytes of data.
constexpr UINTN BlockCount = 64;

// English comes first and French second, matching the indexes 0 and 1 that TestLanguageIndex
// returns.
const CHAR16 *const DriverNames[2] = {u"Test RAM Disk Driver", u"Pilote de disque RAM de test"};
const CHAR16 *const DiskNames[2] = {u"Test RAM Disk", u"Disque RAM de test"};

// One pool block per started controller. BlockIo is embedded so that ContainerOf can get back from
// the protocol pointer to Data, and BlockIo.Media points at the Media beside it, so a Disk must
// not be copied or moved once set up.
struct Disk {
  EFI_BLOCK_IO_PROTOCOL BlockIo;
  EFI_BLOCK_IO_MEDIA Media;
  UINT8 Data[BlockSize * BlockCount];
};

// Filled in by TestBlockDriverMain. CheckManaged reads the driver handle from it, because the
// diagnostics, configuration and health calls are not handed a binding instance.
EFI_DRIVER_BINDING_PROTOCOL Binding;

EFI_STATUS EFIAPI Reset(EFI_BLOCK_IO_PROTOCOL *, BOOLEAN) { return EFI_SUCCESS; }
// Shared by reads and writes. A stale media id is reported first, then a null buffer or a partial
// block, then the range. A size of 0 passes if the buffer is not null and Lba is valid, and then
// copies nothing.
EFI_STATUS CheckRange(EFI_BLOCK_IO_PROTOCOL *This, UINT32 MediaId, EFI_LBA Lba, UINTN Size, const VOID *Buffer) {
  if (MediaId != This->Media->MediaId) return EFI_MEDIA_CHANGED;
  if (Buffer == nullptr || Size % BlockSize != 0) return EFI_BAD_BUFFER_SIZE;
  // Testing Lba first keeps the subtraction from wrapping, and comparing block counts avoids an
  // overflowing Lba + count. With Lba 60, 2048 bytes are 4 blocks and fit in 64 - 60 = 4, while
  // 2560 bytes are 5 blocks and are refused.
  if (Lba >= BlockCount || Size / BlockSize > BlockCount - Lba) return EFI_INVALID_PARAMETER;
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI ReadBlocks(EFI_BLOCK_IO_PROTOCOL *This, UINT32 MediaId, EFI_LBA Lba, UINTN Size, VOID *Buffer) {
  EFI_STATUS status = CheckRange(This, MediaId, Lba, Size, Buffer);
  if (EFI_ERROR(status)) return status;
  CopyMem(Buffer, ContainerOf(This, &Disk::BlockIo)->Data + Lba * BlockSize, Size);
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI WriteBlocks(EFI_BLOCK_IO_PROTOCOL *This, UINT32 MediaId, EFI_LBA Lba, UINTN Size,
                              const VOID *Buffer) {
  EFI_STATUS status = CheckRange(This, MediaId, Lba, Size, Buffer);
  if (EFI_ERROR(status)) return status;
  CopyMem(ContainerOf(This, &Disk::BlockIo)->Data + Lba * BlockSize, Buffer, Size);
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI FlushBlocks(EFI_BLOCK_IO_PROTOCOL *) { return EFI_SUCCESS; }

// Probes by opening the bus protocol exactly as Start does, so a controller already taken by this
// or another driver fails here with the status of OpenProtocol.
EFI_STATUS EFIAPI Supported(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, EFI_DEVICE_PATH_PROTOCOL *) {
  TEST_PCI_DEVICE_PROTOCOL *device = nullptr;
  EFI_STATUS status = gBS->OpenProtocol(Controller, &PciDeviceGuid, reinterpret_cast<VOID **>(&device),
                                        This->DriverBindingHandle, Controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (EFI_ERROR(status)) return status;
  BOOLEAN storage = device->BaseClass == TestClassStorage;
  // The probe must leave nothing open, or the later open in Start would be refused.
  gBS->CloseProtocol(Controller, &PciDeviceGuid, This->DriverBindingHandle, Controller);
  return storage ? EFI_SUCCESS : EFI_UNSUPPORTED;
}

// On success the BY_DRIVER open is deliberately kept: it claims the controller until Stop and is
// the mark CheckManaged looks for. Each failure after it closes it again.
EFI_STATUS EFIAPI Start(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, EFI_DEVICE_PATH_PROTOCOL *) {
  VOID *device = nullptr;
  EFI_STATUS status = gBS->OpenProtocol(Controller, &PciDeviceGuid, &device, This->DriverBindingHandle, Controller,
                                        EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (EFI_ERROR(status)) return status;
  auto *disk = static_cast<Disk *>(AllocateZeroPool(sizeof(Disk)));
  if (disk == nullptr) {
    gBS->CloseProtocol(Controller, &PciDeviceGuid, This->DriverBindingHandle, Controller);
    return EFI_OUT_OF_RESOURCES;
  }
  // Media id 1, fixed, present, writable, with no write caching. The last block is 64 - 1 = 63, an
  // inclusive number and not a count.
  disk->Media = {1, FALSE, TRUE, FALSE, FALSE, FALSE, BlockSize, 0, BlockCount - 1, 0, 1, 0};
  disk->BlockIo = {0x00010000, &disk->Media, Reset, ReadBlocks, WriteBlocks, FlushBlocks};
  // The install call takes a pointer to a handle. A copy that is not null adds Block I/O to the
  // existing controller instead of creating a new handle.
  EFI_HANDLE controller = Controller;
  status = gBS->InstallProtocolInterface(&controller, &BlockIoGuid, EFI_NATIVE_INTERFACE, &disk->BlockIo);
  // Undo in reverse order, so that a failed start leaves neither the disk nor the claim on the
  // controller behind.
  if (EFI_ERROR(status)) {
    FreePool(disk);
    gBS->CloseProtocol(Controller, &PciDeviceGuid, This->DriverBindingHandle, Controller);
  }
  return status;
}

// Recovers the disk from the Block I/O interface on the controller, so no list of started disks is
// needed. The child arguments are ignored since Start creates no child handles.
EFI_STATUS EFIAPI Stop(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, UINTN, EFI_HANDLE *) {
  EFI_BLOCK_IO_PROTOCOL *blockIo = nullptr;
  if (EFI_ERROR(gBS->OpenProtocol(Controller, &BlockIoGuid, reinterpret_cast<VOID **>(&blockIo),
                                  This->DriverBindingHandle, Controller, EFI_OPEN_PROTOCOL_GET_PROTOCOL)))
    return EFI_DEVICE_ERROR;
  // The interface has to be gone before its memory is freed. If it can't be removed, for instance
  // because a user won't release it, the disk and the claim stay and the controller keeps running.
  EFI_STATUS status = gBS->UninstallProtocolInterface(Controller, &BlockIoGuid, blockIo);
  if (EFI_ERROR(status)) return status;
  FreePool(ContainerOf(blockIo, &Disk::BlockIo));
  // Gives up the claim made in Start, after which Supported can succeed on this controller again.
  gBS->CloseProtocol(Controller, &PciDeviceGuid, This->DriverBindingHandle, Controller);
  return EFI_SUCCESS;
}

// A controller this driver runs, with no children of its own: its bus protocol is
// already opened by this driver.
EFI_STATUS CheckManaged(EFI_HANDLE Controller, EFI_HANDLE Child) {
  if (Controller == nullptr) return EFI_INVALID_PARAMETER;
  if (Child != nullptr) return EFI_UNSUPPORTED;
  VOID *device = nullptr;
  EFI_STATUS status = gBS->OpenProtocol(Controller, &PciDeviceGuid, &device, Binding.DriverBindingHandle, Controller,
                                        EFI_OPEN_PROTOCOL_BY_DRIVER);
  // Opening BY_DRIVER a second time as the same agent on the same controller yields
  // EFI_ALREADY_STARTED, which here is the proof that Start ran and Stop has not.
  if (status == EFI_ALREADY_STARTED) return EFI_SUCCESS;
  // A successful open means that the driver was not running here, so the probe's own claim is
  // dropped before answering no.
  if (!EFI_ERROR(status)) gBS->CloseProtocol(Controller, &PciDeviceGuid, Binding.DriverBindingHandle, Controller);
  return EFI_UNSUPPORTED;
}

// Gives the disk names for a controller this driver runs and null for any other controller or for
// a child.
const CHAR16 *const *DiskTexts(EFI_HANDLE Controller, EFI_HANDLE Child) {
  return EFI_ERROR(CheckManaged(Controller, Child)) ? nullptr : DiskNames;
}
using Names = TestComponentNames<DriverNames, DiskTexts>;

// The two FALSE arguments select RFC language codes and a manufacturing test that passes.
EFI_STATUS EFIAPI RunDiagnostics2(EFI_DRIVER_DIAGNOSTICS2_PROTOCOL *, EFI_HANDLE Controller, EFI_HANDLE Child,
                                  EFI_DRIVER_DIAGNOSTIC_TYPE Type, const CHAR8 *Language, EFI_GUID **ErrorType,
                                  UINTN *Size, CHAR16 **Buffer) {
  EFI_STATUS status = CheckManaged(Controller, Child);
  if (EFI_ERROR(status)) return status;
  return TestRunDiagnostics(Type, Language, FALSE, FALSE, ErrorType, Size, Buffer);
}

EFI_STATUS EFIAPI SetOptions2(EFI_DRIVER_CONFIGURATION2_PROTOCOL *, EFI_HANDLE Controller, EFI_HANDLE Child,
                              const CHAR8 *Language, EFI_DRIVER_CONFIGURATION_ACTION_REQUIRED *Action) {
  // A null controller means the options of the driver as a whole, so there is nothing to check and
  // Child is not looked at.
  if (Controller != nullptr) {
    EFI_STATUS status = CheckManaged(Controller, Child);
    if (EFI_ERROR(status)) return status;
  }
  return TestSetOptions(Language, FALSE, Action);
}
// A fresh RAM disk holds no valid options until defaults are forced.
BOOLEAN DefaultsForced;
// Unlike SetOptions2 this needs a controller: null is answered with EFI_INVALID_PARAMETER by
// CheckManaged.
EFI_STATUS EFIAPI OptionsValid2(EFI_DRIVER_CONFIGURATION2_PROTOCOL *, EFI_HANDLE Controller, EFI_HANDLE Child) {
  EFI_STATUS status = CheckManaged(Controller, Child);
  if (EFI_ERROR(status)) return status;
  return DefaultsForced ? EFI_SUCCESS : EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI ForceDefaults2(EFI_DRIVER_CONFIGURATION2_PROTOCOL *, EFI_HANDLE Controller, EFI_HANDLE Child,
                                 UINT32 Type, EFI_DRIVER_CONFIGURATION_ACTION_REQUIRED *Action) {
  EFI_STATUS status = CheckManaged(Controller, Child);
  if (EFI_ERROR(status)) return status;
  status = TestForceDefaults(Type, Action);
  // A refused default type or a null Action leaves the flag, and so the answer of OptionsValid2,
  // as it was.
  if (!EFI_ERROR(status)) DefaultsForced = TRUE;
  return status;
}

EFI_STATUS EFIAPI GetHealthStatus(EFI_DRIVER_HEALTH_PROTOCOL *, EFI_HANDLE Controller, EFI_HANDLE Child,
                                  EFI_DRIVER_HEALTH_STATUS *Health, EFI_DRIVER_HEALTH_HII_MESSAGE **Messages,
                                  EFI_HII_HANDLE *Form) {
  if (Health == nullptr) return EFI_INVALID_PARAMETER;
  // A null controller asks about the driver itself. The outputs are written after this check, so
  // they stay untouched on an error.
  if (Controller != nullptr) {
    EFI_STATUS status = CheckManaged(Controller, Child);
    if (EFI_ERROR(status)) return status;
  }
  *Health = EfiDriverHealthStatusHealthy;
  // Messages and Form are optional. Null in them says that there is no text and no form to show.
  if (Messages != nullptr) *Messages = nullptr;
  if (Form != nullptr) *Form = nullptr;
  return EFI_SUCCESS;
}
// The disk is always reported healthy, so a repair has no work to do and the progress callback is
// not called.
EFI_STATUS EFIAPI Repair(EFI_DRIVER_HEALTH_PROTOCOL *, EFI_HANDLE Controller, EFI_HANDLE Child,
                         EFI_DRIVER_HEALTH_REPAIR_NOTIFY) {
  return CheckManaged(Controller, Child);
}

EFI_DRIVER_DIAGNOSTICS2_PROTOCOL Diag2 = {RunDiagnostics2, const_cast<CHAR8 *>(TestRfcLanguages)};
EFI_DRIVER_CONFIGURATION2_PROTOCOL Config2 = {SetOptions2, OptionsValid2, ForceDefaults2,
                                              const_cast<CHAR8 *>(TestRfcLanguages)};
EFI_DRIVER_HEALTH_PROTOCOL Health = {GetHealthStatus, Repair};

}  // namespace

extern "C" EFI_STATUS EFIAPI TestBlockDriverMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *) {
  // The table must be complete before it is published below, since it may be called as soon as it
  // is installed. The image handle serves as both image and driver binding handle.
  Binding = {Supported, Start, Stop, 0x0a, ImageHandle, ImageHandle};
  EFI_HANDLE handle = ImageHandle;
  // All six protocols go on the image handle in one call, which installs all of them or none. The
  // null ends the list of GUID and interface pairs.
  return gBS->InstallMultipleProtocolInterfaces(&handle, &BindingGuid, &Binding, &NameGuid, &Names::V1, &Name2Guid,
                                                &Names::V2, &Diag2Guid, &Diag2, &Config2Guid, &Config2, &HealthGuid,
                                                &Health, nullptr);
}
