// Booting one boot option.
#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "base/string.h"
#include "boot.h"
#include "connect.h"
#include "driver_health.h"
#include "efi/event_groups.h"
#include "efi/global_variable.h"
#include "efi/protocol/loaded_image.h"
#include "memory_type_info.h"
#include "performance.h"
#include "setupra_guids.h"
#include "status_code.h"
#include "support/device_path.h"

namespace {

typedef EFI_STATUS(EFIAPI *BootLogoSetter)(VOID *This, VOID *Blt, UINTN DestinationX, UINTN DestinationY,
                                           UINTN Width, UINTN Height);

// A null description counts as an empty text. The byte compares run only once the sizes agree, so
// neither buffer is read past its end, and with no optional data those pointers are not used at
// all.
bool SameStoredOption(const LoadOptionRecord &Stored, const LoadOptionRecord &Record) {
  const UINTN a = GetDevicePathSize(Stored.FilePath), b = GetDevicePathSize(Record.FilePath);
  return Stored.Attributes == Record.Attributes && StrCmp(Stored.Description ? Stored.Description : u"",
                                                          Record.Description ? Record.Description : u"") == 0 &&
         a == b && CompareMem(Stored.FilePath, Record.FilePath, a) == 0 &&
         Stored.OptionalDataSize == Record.OptionalDataSize &&
         (Record.OptionalDataSize == 0 ||
          CompareMem(Stored.OptionalData, Record.OptionalData, Record.OptionalDataSize) == 0);
}

// The number the option is stored under: its own when that variable holds it, else that
// of an equal option of "BootOrder", else a free number it is written under now.
EFI_STATUS SettleNumber(LoadOptionRecord *Record, UINT16 *Number) {
  // The variable of that number may hold another option by now, so it is read back and compared. A
  // missing or different one falls through to the search below.
  if (Record->Number < LoadOptionNoNumber) {
    CHAR16 name[LoadOptionNameLength];
    LoadOptionRecord stored{};
    if (FormatLoadOptionName(LoadOptionBoot, Record->Number, name) == EFI_SUCCESS &&
        ReadLoadOptionVariable(name, &gEfiGlobalVariableGuid, &stored) == EFI_SUCCESS) {
      const bool same = SameStoredOption(stored, *Record);
      FreeLoadOptionRecord(&stored);
      if (same) {
        *Number = static_cast<UINT16>(Record->Number);
        return EFI_SUCCESS;
      }
    }
  }
  LoadOptionRecord *options = nullptr;
  UINTN count = 0;
  LoadBootOptionsFromOrder(&options, &count);
  const INTN index = FindLoadOptionInArray(Record, options, count);
  // Copied out before the array that holds it is freed.
  if (index >= 0) *Number = static_cast<UINT16>(options[index].Number);
  FreeLoadOptionArray(options, count);
  if (index >= 0) return EFI_SUCCESS;
  UINT64 free = 0;
  EFI_STATUS status = FindFreeOptionNumber(LoadOptionBoot, &free);
  if (EFI_ERROR(status)) return status;
  // The write takes its number from the record, so the free one is lent to it. The caller's own
  // number is put back before the status is tested, on success and failure alike.
  const UINT64 own = Record->Number;
  Record->Number = free;
  status = WriteLoadOptionVariable(Record);
  Record->Number = own;
  if (EFI_ERROR(status)) return status;
  *Number = static_cast<UINT16>(free);
  return EFI_SUCCESS;
}

// An EVT_NOTIFY_SIGNAL event must have a notify function, even one created just to set off its
// group.
VOID EFIAPI NothingToDo(EFI_EVENT, VOID *) {}

VOID SignalReadyToBoot() {
  // CreateEventEx came with UEFI 2.0, revision 0x20000. An EFI 1.10 table has 0x1000A and lacks
  // that service.
  if (gST->Hdr.Revision < ((2U << 16) | 0)) return;
  EFI_EVENT event = nullptr;
  if (EFI_ERROR(gBS->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, NothingToDo, nullptr, &gEfiEventReadyToBootGuid,
                                   &event)))
    return;
  gBS->SignalEvent(event);
  gBS->CloseEvent(event);
}

VOID CallBootLogo() {
  VOID *logo = nullptr;
  if (gBS->LocateProtocol(&gBootLogoProtocolGuid, nullptr, &logo) != EFI_SUCCESS || !logo) return;
  // The setter is the first member of the interface, so the interface pointer is read as a pointer
  // to it.
  BootLogoSetter set = *static_cast<BootLogoSetter *>(logo);
  if (set) set(logo, nullptr, 0, 0, 0, 0);
}

bool IsAutoCreatedData(const LoadOptionRecord &Record) {
  return Record.OptionalDataSize == sizeof gAutoCreatedOptionGuid &&
         CompareMem(Record.OptionalData, &gAutoCreatedOptionGuid, sizeof gAutoCreatedOptionGuid) == 0;
}

}  // namespace

// The outcome is left in Record->Status. An image that takes over the machine does not come back
// from here; the code after StartImage serves images that fail or exit.
VOID BootLoadOption(LoadOptionRecord *Record) {
  if (!Record) return;
  if (!Record->FilePath || Record->Kind != LoadOptionBoot) {
    Record->Status = EFI_INVALID_PARAMETER;
    return;
  }
  // What an earlier attempt left behind is not this attempt's.
  FreePool(Record->ExitData);
  // Cleared at once because early returns follow, which would otherwise leave the caller a freed
  // pointer.
  Record->ExitData = nullptr;
  Record->ExitDataSize = 0;

  // BootCurrent names a stored option by its 16-bit number, so the option needs one before
  // anything is announced or loaded.
  UINT16 number = 0;
  EFI_STATUS status = SettleNumber(Record, &number);
  if (EFI_ERROR(status)) {
    Record->Status = status;
    return;
  }
  SetVariableReportingFailure(u"BootCurrent", &gEfiGlobalVariableGuid,
                              EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS, sizeof number, &number);

  if (!IsPathOfThisApplication(Record->FilePath)) {
    SignalReadyToBoot();
    ReportProgressCode(kCodeReadyToBoot);
    RepairAllControllers();
  }
  PerfStart(gImageHandle, "BdsAttempt", nullptr, 0, number);
  UpdateMemoryTypeInformation();

  // Type 5 is a BIOS Boot Specification path. It names no image file, so loading is skipped and
  // the attempt ends with EFI_UNSUPPORTED.
  const bool bbs = Record->FilePath->Type == 5;
  EFI_HANDLE image = nullptr;
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> fullPath;
  if (!bbs) {
    ConnectDevicePath(Record->FilePath, nullptr);
    PoolPtr<VOID> buffer;
    UINTN size = 0;
    // Tries one full path after another until an image can be read. The path that failed is handed
    // back to find the next one, so it is freed only after that call.
    for (EFI_DEVICE_PATH_PROTOCOL *path = ExpandLoadOptionPath(Record->FilePath, nullptr); path;) {
      fullPath.Reset(path);
      if (ReadBootImage(path, buffer.Receive(), &size) == EFI_SUCCESS) break;
      DestroyRamDiskOf(path);
      path = ExpandLoadOptionPath(Record->FilePath, fullPath.Get());
      fullPath.Reset();
    }
    if (!buffer) {
      Record->Status = EFI_NOT_FOUND;
      return;
    }
    ReportProgressCode(kCodeLoadImage);
    // The image comes from the buffer, and the full path tells it where it was loaded from.
    // LoadImage makes its own copy, so the buffer may go at the end of this block.
    status = gBS->LoadImage(TRUE, gImageHandle, fullPath.Get(), buffer.Get(), size, &image);
    if (!EFI_ERROR(status)) {
      // The hosted platform's images say what they are only once loaded.
      VOID *interface = nullptr;
      // Applications are loaded as EfiLoaderCode, drivers as other types. A driver is unloaded and
      // then takes the same error exit as a failed load.
      if (!EFI_ERROR(gBS->HandleProtocol(image, &gEfiLoadedImageProtocolGuid, &interface)) &&
          static_cast<EFI_LOADED_IMAGE_PROTOCOL *>(interface)->ImageCodeType != EfiLoaderCode) {
        gBS->UnloadImage(image);
        status = EFI_UNSUPPORTED;
      }
    }
    if (EFI_ERROR(status)) {
      ReportErrorCode(kCodeLoadError, nullptr, nullptr, 0);
      Record->Status = status;
      DestroyRamDiskOf(fullPath.Get());
      return;
    }
  }
  if (bbs) {
    Record->Status = EFI_UNSUPPORTED;
    PerfEnd(gImageHandle, "BdsAttempt", nullptr, number);
    return;
  }

  VOID *interface = nullptr;
  if (!EFI_ERROR(gBS->HandleProtocol(image, &gEfiLoadedImageProtocolGuid, &interface))) {
    auto *loaded = static_cast<EFI_LOADED_IMAGE_PROTOCOL *>(interface);
    // The GUID only marks options made by the application and is not passed on as arguments. Other
    // data is passed by pointer, so the record must outlive the image.
    if (!IsAutoCreatedData(*Record)) {
      loaded->LoadOptionsSize = Record->OptionalDataSize;
      loaded->LoadOptions = Record->OptionalData;
    }
    loaded->ParentHandle = nullptr;
  }
  // Five minutes, in seconds, for an image that hangs; setting 0 after it returns turns the timer
  // off.
  gBS->SetWatchdogTimer(300, 0, 0, nullptr);
  WriteBootPerformanceData();
  ReportProgressCode(kCodeStartImage);
  UINTN exitDataSize = 0;
  CHAR16 *exitData = nullptr;
  Record->Status = gBS->StartImage(image, &exitDataSize, &exitData);
  Record->ExitData = exitData;
  Record->ExitDataSize = exitDataSize;
  if (EFI_ERROR(Record->Status)) ReportErrorCode(kCodeStartError, nullptr, nullptr, 0);
  PerfEnd(gImageHandle, "BdsAttempt", nullptr, number);
  // Not earlier, because the image may still read from the RAM disk while it runs.
  DestroyRamDiskOf(fullPath.Get());
  gBS->SetWatchdogTimer(0, 0, 0, nullptr);

  CallBootLogo();
  // A size of 0 deletes the variable, as no boot option is running any more.
  gRT->SetVariable(u"BootCurrent", &gEfiGlobalVariableGuid, 0, 0, nullptr);
}
