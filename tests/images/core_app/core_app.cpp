// Test application for the host core. Its load options choose what it does:
//   (none)        return EFI_SUCCESS
//   "count"       return how often this copy's entry has run (its globals are its own)
//   "exit"        Exit with EFI_ABORTED and pool exit data "exit data"
//   "exit-static" Exit with EFI_ABORTED and exit data that is not pool
//   "reset"       ResetSystem(EfiResetWarm, EFI_ABORTED, "bye")
//   "options"     return EFI_SUCCESS when the options arrived as one NUL-terminated string
//   "leave-timer" arm a timer whose notify function is in this image, and return
#include "base/globals.h"
#include "efi/protocol/loaded_image.h"

namespace {

UINT32 Starts = 0;

bool Equal(const CHAR16 *a, const CHAR16 *b) {
  while (*a != 0 && *a == *b) ++a, ++b;
  return *a == *b;
}

UINTN Length(const CHAR16 *text) {
  UINTN n = 0;
  while (text[n] != 0) ++n;
  return n;
}

const CHAR16 StaticExitData[] = u"static";

VOID EFIAPI Tick(EFI_EVENT, VOID *) { ++Starts; }

}  // namespace

extern "C" EFI_STATUS EFIAPI CoreTestAppMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  ++Starts;
  EFI_GUID loaded_image_guid = EFI_LOADED_IMAGE_PROTOCOL_GUID;
  EFI_LOADED_IMAGE_PROTOCOL *loaded = nullptr;
  EFI_STATUS status = gBS->HandleProtocol(ImageHandle, &loaded_image_guid, reinterpret_cast<VOID **>(&loaded));
  if (EFI_ERROR(status)) return status;
  const CHAR16 *options = static_cast<const CHAR16 *>(loaded->LoadOptions);
  if (options == nullptr) return EFI_SUCCESS;

  if (Equal(options, u"count")) return Starts;
  if (Equal(options, u"exit")) {
    const CHAR16 text[] = u"exit data";
    CHAR16 *data = nullptr;
    status = gBS->AllocatePool(EfiLoaderData, sizeof text, reinterpret_cast<VOID **>(&data));
    if (EFI_ERROR(status)) return status;
    gBS->CopyMem(data, text, sizeof text);
    gBS->Exit(ImageHandle, EFI_ABORTED, sizeof text, data);
    return EFI_DEVICE_ERROR;  // Exit does not come back
  }
  if (Equal(options, u"exit-static")) {
    gBS->Exit(ImageHandle, EFI_ABORTED, sizeof StaticExitData, const_cast<CHAR16 *>(StaticExitData));
    return EFI_DEVICE_ERROR;
  }
  if (Equal(options, u"reset")) {
    CHAR16 data[] = u"bye";
    gRT->ResetSystem(EfiResetWarm, EFI_ABORTED, sizeof data, data);
    return EFI_DEVICE_ERROR;
  }
  if (Equal(options, u"leave-timer")) {
    EFI_EVENT timer = nullptr;
    status = gBS->CreateEvent(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK, Tick, nullptr, &timer);
    if (EFI_ERROR(status)) return status;
    return gBS->SetTimer(timer, TimerPeriodic, 100);
  }
  if (Equal(options, u"options"))
    return loaded->LoadOptionsSize == (Length(options) + 1) * sizeof(CHAR16) ? EFI_SUCCESS : EFI_BAD_BUFFER_SIZE;
  return EFI_INVALID_PARAMETER;
}
