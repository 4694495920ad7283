// What the driver-model handlers share: typed handle numbers, names and the status
// mapping.
#include "base/ascii.h"
#include "base/globals.h"
#include "base/pool.h"
#include "base/string.h"
#include "driver_command.h"
#include "efi/protocol/component_name.h"
#include "efi/protocol/component_name2.h"
#include "efi/protocol/loaded_image.h"
#include "shell/client_library.h"
#include "shell/handle_info.h"
#include "shell/number_text.h"
#include "support/device_path.h"
#include "support/device_path_text.h"
#include "support/hii.h"

// Turns typed text into handles and languages, and handles into numbers, names and paths, for the
// driver commands. A handle number goes through HandleFromText on the way in and HandleNumber on
// the way out, both relying on the same handle index. Lookups that give a pointer return null when
// there is no answer, so callers must test before use. Text results belong to the caller, who
// frees them.
EFI_HANDLE HandleFromText(const CHAR16 *Text) {
  if (Text == nullptr) return nullptr;
  UINT64 number = 0;
  if (EFI_ERROR(TextToUint64(Text, &number, TRUE, FALSE))) return nullptr;
  return HandleFromIndex(number);
}

// Narrowed to 32 bits because the print formats take the number as a UINT32.
UINT32 HandleNumber(EFI_HANDLE Handle) { return static_cast<UINT32>(IndexFromHandle(Handle)); }

// TEST_PROTOCOL only asks whether the protocol is installed, so no interface pointer is needed and
// nothing has to be closed.
BOOLEAN HandleHasProtocol(EFI_HANDLE Handle, const EFI_GUID &Guid) {
  if (Handle == nullptr) return FALSE;
  return !EFI_ERROR(gBS->OpenProtocol(Handle, const_cast<EFI_GUID *>(&Guid), nullptr, gImageHandle, nullptr,
                                      EFI_OPEN_PROTOCOL_TEST_PROTOCOL));
}

// Security violations and bad parameters keep their meaning; every other error becomes "not
// found", so EFI_UNSUPPORTED, for one, gives SHELL_NOT_FOUND.
SHELL_STATUS DriverModelStatusOf(EFI_STATUS Status) {
  if (!EFI_ERROR(Status)) return SHELL_SUCCESS;
  if (Status == EFI_SECURITY_VIOLATION) return SHELL_SECURITY_VIOLATION;
  if (Status == EFI_INVALID_PARAMETER) return SHELL_INVALID_PARAMETER;
  return SHELL_NOT_FOUND;
}

// Null means either that no language was typed or that memory ran out; the caller cannot tell
// which.
CHAR8 *LanguageFromText(const CHAR16 *Text) {
  if (Text == nullptr) return nullptr;
  UINTN length = StrLen(Text);
  // One byte for each character plus the terminator: "en-US" needs 6.
  auto *language = static_cast<CHAR8 *>(AllocateZeroPool(length + 1));
  if (language == nullptr) return nullptr;
  StrToAsciiStr(language, length + 1, Text);
  return language;
}

// TRUE means the message has already been printed, so the caller only has to return its error
// status. An absent flag gives FALSE.
BOOLEAN LanguageFlagLacksValue(const CommandArgs &Args, const CHAR16 *Command) {
  if (!Args.Has(u"-l") || Args.Value(u"-l") != nullptr) return FALSE;
  DriverKit::Print(DrvToken::MissingArgument, Command, u"-l");
  return TRUE;
}

// Component Name 2 is preferred over the older protocol, and which of the two pointers is set then
// steers the language matching and the final call. The result is a copy the caller frees.
CHAR16 *ComponentDriverName(EFI_HANDLE Driver, const CHAR8 *Language) {
  if (Driver == nullptr) return nullptr;
  EFI_COMPONENT_NAME2_PROTOCOL *name2 = nullptr;
  EFI_COMPONENT_NAME_PROTOCOL *name = nullptr;
  CHAR8 *supported = nullptr;
  if (!EFI_ERROR(gBS->OpenProtocol(Driver, const_cast<EFI_GUID *>(&gEfiComponentName2ProtocolGuid),
                                   reinterpret_cast<VOID **>(&name2), gImageHandle, nullptr,
                                   EFI_OPEN_PROTOCOL_GET_PROTOCOL)) &&
      name2 != nullptr) {
    supported = name2->SupportedLanguages;
  } else if (!EFI_ERROR(gBS->OpenProtocol(Driver, const_cast<EFI_GUID *>(&gEfiComponentNameProtocolGuid),
                                          reinterpret_cast<VOID **>(&name), gImageHandle, nullptr,
                                          EFI_OPEN_PROTOCOL_GET_PROTOCOL)) &&
             name != nullptr) {
    supported = name->SupportedLanguages;
  } else {
    return nullptr;
  }
  // The two versions write their language lists differently, so each has its own matcher. The
  // older one also offers "eng" as a second candidate.
  CHAR8 *chosen = name2 != nullptr
                      ? ChoosePlatformLanguage(supported, Language)
                      : MatchSupportedLanguage(supported, TRUE, Language != nullptr ? Language : "", "eng", nullptr);
  if (chosen == nullptr && name2 == nullptr && supported != nullptr && AsciiStrLen(supported) >= 3) {
    // Version 1 codes are packed three letters each: the first is the fallback.
    chosen = static_cast<CHAR8 *>(AllocateCopyPool(4, supported));
    if (chosen != nullptr) chosen[3] = 0;
  }
  // The driver never sees a missing language.
  if (chosen == nullptr) return nullptr;
  CHAR16 *text = nullptr;
  // The text returned here stays the driver's property, which is why it is duplicated below and
  // not handed on.
  EFI_STATUS status =
      name2 != nullptr ? name2->GetDriverName(name2, chosen, &text) : name->GetDriverName(name, chosen, &text);
  FreePool(chosen);
  if (EFI_ERROR(status) || text == nullptr) return nullptr;
  return StrDuplicate(text);
}

// Gives only the path stored in the loaded image, without the path of the device it was loaded
// from.
CHAR16 *ImageFilePathText(EFI_HANDLE Image) {
  if (Image == nullptr) return nullptr;
  EFI_LOADED_IMAGE_PROTOCOL *loaded = nullptr;
  if (EFI_ERROR(gBS->OpenProtocol(Image, const_cast<EFI_GUID *>(&gEfiLoadedImageProtocolGuid),
                                  reinterpret_cast<VOID **>(&loaded), gImageHandle, nullptr,
                                  EFI_OPEN_PROTOCOL_GET_PROTOCOL)) ||
      loaded == nullptr || loaded->FilePath == nullptr)
    return nullptr;
  return ConvertDevicePathToText(loaded->FilePath, TRUE, TRUE);
}

// Needs the shell protocol to be bound; without it there is no name, just as when the shell
// reports an error.
CHAR16 *DeviceNameOf(EFI_HANDLE Handle, UINT32 Flags, const CHAR8 *Language) {
  if (Handle == nullptr || gClient.Shell == nullptr) return nullptr;
  CHAR16 *name = nullptr;
  if (EFI_ERROR(gClient.Shell->GetDeviceName(Handle, Flags, Language, &name))) return nullptr;
  return name;
}

// Shortcuts is passed on to the text conversion as its last argument, so the caller picks the
// short or the full form of the nodes.
CHAR16 *HandlePathText(EFI_HANDLE Handle, BOOLEAN Shortcuts) {
  EFI_DEVICE_PATH_PROTOCOL *path = GetHandleDevicePath(Handle);
  if (path == nullptr) return nullptr;
  return ConvertDevicePathToText(path, TRUE, Shortcuts);
}
