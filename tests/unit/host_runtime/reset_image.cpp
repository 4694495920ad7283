// Test image: calls ResetSystem as its load options say.
//   "string"        EfiResetShutdown, EFI_ABORTED, "bye", its NUL, then binary data
//   "unterminated"  EfiResetWarm, EFI_SUCCESS, 6 bytes of "abcd" (no NUL within them)
//   "unknown-type"  reset type 9, EFI_SUCCESS, no data
#include "base/globals.h"
#include "efi/protocol/loaded_image.h"

namespace {

bool Equal(const CHAR16 *a, const CHAR16 *b) {
  while (*a != 0 && *a == *b) ++a, ++b;
  return *a == *b;
}

}  // namespace

extern "C" EFI_STATUS EFIAPI ResetImageMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *) {
  EFI_GUID loaded_image_guid = EFI_LOADED_IMAGE_PROTOCOL_GUID;
  EFI_LOADED_IMAGE_PROTOCOL *loaded = nullptr;
  EFI_STATUS status = gBS->HandleProtocol(ImageHandle, &loaded_image_guid, reinterpret_cast<VOID **>(&loaded));
  if (EFI_ERROR(status)) return status;
  const auto *options = static_cast<const CHAR16 *>(loaded->LoadOptions);
  if (options == nullptr) return EFI_INVALID_PARAMETER;
  if (Equal(options, u"string")) {
    CHAR16 data[] = {u'b', u'y', u'e', 0, 0x1234, 0x5678};
    gRT->ResetSystem(EfiResetShutdown, EFI_ABORTED, sizeof data, data);
  } else if (Equal(options, u"unterminated")) {
    CHAR16 data[] = {u'a', u'b', u'c', u'd'};
    gRT->ResetSystem(EfiResetWarm, EFI_SUCCESS, 6, data);
  } else if (Equal(options, u"unknown-type")) {
    gRT->ResetSystem(static_cast<EFI_RESET_TYPE>(9), EFI_SUCCESS, 0, nullptr);
  }
  return EFI_DEVICE_ERROR;  // ResetSystem returned, or unknown options
}
