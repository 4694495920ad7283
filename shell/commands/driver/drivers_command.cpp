// drivers: one line for each driver that follows the driver model.
#include "base/guards.h"
#include "base/memory.h"
#include "base/string.h"
#include "driver_command.h"
#include "efi/pi_firmware_file.h"
#include "efi/protocol/driver_binding.h"
#include "efi/protocol/driver_configuration.h"
#include "efi/protocol/driver_diagnostics2.h"
#include "efi/protocol/firmware_volume2.h"
#include "efi/protocol/loaded_image.h"
#include "handle_relations_view.h"
#include "shell/client_library.h"
#include "shell/handle_info.h"
#include "support/device_path.h"
#include "support/device_path_text.h"
#include "support/hii.h"

namespace {

// Prints a table row for each handle that carries Driver Binding. For each driver it gathers the
// managed controllers, counts the children created on them, reads the binding's version and tests
// for the configuration and diagnostics protocols. The row format is looked up once, before the
// loop, and comes in two shapes: "-sfo" rows carry plain numbers and the full image path, while
// table rows carry counts cut to two characters, a shortened name and the image name. The
// arguments of each print call must match the order in its format string.
const ArgSpec DriversFlags[] = {{u"-sfo", ArgSwitch}, {u"-l", ArgValue}, {nullptr, ArgTableEnd}};

// The interface belongs to the firmware, so callers read it and never free it.
EFI_LOADED_IMAGE_PROTOCOL *LoadedImageOf(EFI_HANDLE Handle) {
  EFI_LOADED_IMAGE_PROTOCOL *image = nullptr;
  if (Handle == nullptr || EFI_ERROR(gBS->OpenProtocol(Handle, const_cast<EFI_GUID *>(&gEfiLoadedImageProtocolGuid),
                                                       reinterpret_cast<VOID **>(&image), gImageHandle, nullptr,
                                                       EFI_OPEN_PROTOCOL_GET_PROTOCOL)))
    return nullptr;
  return image;
}

// The firmware file's name in its user-interface section, when the image came from a
// firmware volume; else the text of its file path.
CHAR16 *ImageNameOf(EFI_HANDLE ImageHandle) {
  EFI_LOADED_IMAGE_PROTOCOL *image = LoadedImageOf(ImageHandle);
  if (image == nullptr || image->FilePath == nullptr) return nullptr;
  // Walks the nodes up to the end node, looking for a firmware file node; other nodes are skipped.
  for (const EFI_DEVICE_PATH_PROTOCOL *node = image->FilePath; !IsEndEntireNode(node); node = StepToNextNode(node)) {
    if (node->Type != MEDIA_DEVICE_PATH || node->SubType != MEDIA_PIWG_FW_FILE_DP) continue;
    EFI_FIRMWARE_VOLUME2_PROTOCOL *volume = nullptr;
    // The file can only be read through the volume on the device the image came from. When that
    // fails, the break leads to the path text after the loop, so the image still gets a name.
    if (EFI_ERROR(gBS->HandleProtocol(image->DeviceHandle, const_cast<EFI_GUID *>(&gEfiFirmwareVolume2ProtocolGuid),
                                      reinterpret_cast<VOID **>(&volume))))
      break;
    const auto *file = reinterpret_cast<const MEDIA_FW_VOL_FILEPATH_DEVICE_PATH *>(node);
    VOID *section = nullptr;
    UINTN size = 0;
    UINT32 authentication = 0;
    // With section null on entry, the firmware allocates the buffer itself, so it has to be freed
    // after the copy.
    if (EFI_ERROR(volume->ReadSection(volume, &file->FvFileName, EFI_SECTION_USER_INTERFACE, 0, &section, &size,
                                      &authentication)))
      break;
    // The section holds a NUL-terminated UCS-2 name; keep what fits.
    UINTN characters = size / sizeof(CHAR16);
    // One zeroed character more than the section holds, so the name ends properly even if the
    // section lacks its NUL. A 10-byte section gives 5 characters and a 12-byte buffer.
    auto *name = static_cast<CHAR16 *>(AllocateZeroPool((characters + 1) * sizeof(CHAR16)));
    if (name != nullptr) CopyMem(name, section, characters * sizeof(CHAR16));
    gBS->FreePool(section);
    return name;
  }
  return ConvertDevicePathToText(image->FilePath, TRUE, TRUE);
}

// The path of the driver's own image, as a file path when the shell can name one.
CHAR16 *ImagePathOf(EFI_HANDLE Driver) {
  // The stored file path is relative to the device, so it is joined to the device's own path
  // before the shell is asked to name it. If there is no shell, or it knows no name, the device
  // path's text is used.
  EFI_LOADED_IMAGE_PROTOCOL *image = LoadedImageOf(Driver);
  if (image == nullptr || image->FilePath == nullptr) return nullptr;
  EFI_DEVICE_PATH_PROTOCOL *full = AppendDevicePath(GetHandleDevicePath(image->DeviceHandle), image->FilePath);
  if (full == nullptr) return nullptr;
  CHAR16 *text = gClient.Shell != nullptr ? gClient.Shell->GetFilePathFromDevicePath(full) : nullptr;
  if (text == nullptr) text = ConvertDevicePathToText(full, TRUE, TRUE);
  // The joined path is a fresh allocation and is done with once the text exists.
  FreePool(full);
  return text;
}

// A count for the two-character columns: decimal, "-" for none, and "++" when it does not
// fit.
VOID FormatSmallCount(UINTN Count, CHAR16 (&Text)[3]) {
  // Traced: 0 gives "-", 7 gives "7", 42 gives "4" from 42 / 10 and "2" from 42 % 10, and 100 or
  // more gives "++".
  if (Count == 0) {
    Text[0] = u'-';
    Text[1] = 0;
  } else if (Count < 10) {
    Text[0] = static_cast<CHAR16>(u'0' + Count);
    Text[1] = 0;
  } else if (Count < 100) {
    Text[0] = static_cast<CHAR16>(u'0' + Count / 10);
    Text[1] = static_cast<CHAR16>(u'0' + Count % 10);
  } else {
    Text[0] = u'+';
    Text[1] = u'+';
  }
  // The one-character texts are already terminated at index 1; the two-character ones get their
  // terminator at index 2, the last place in the array.
  if (Count < 10) return;
  Text[2] = 0;
}

}  // namespace

SHELL_STATUS EFIAPI DriversCommandMain(EFI_HANDLE, EFI_SYSTEM_TABLE *) {
  CommandArgs args;
  SHELL_STATUS status = SHELL_SUCCESS;
  // On FALSE, status already holds the value to return, so nothing more is printed here.
  if (!DriverKit::Start({u"drivers", DriversFlags}, args, &status)) return status;
  if (args.Count() > 0) {
    DriverKit::Print(DrvToken::TooManyArguments, u"drivers");
    return SHELL_INVALID_PARAMETER;
  }
  if (LanguageFlagLacksValue(args, u"drivers")) return SHELL_INVALID_PARAMETER;
  PoolPtr<CHAR8> language(LanguageFromText(args.Value(u"-l")));
  BOOLEAN sfo = args.Has(u"-sfo");
  // The format text comes from the string package in the chosen language and is held for the whole
  // loop.
  PoolPtr<CHAR16> format(
      LookupHiiText(gDriverHiiHandle, sfo ? DrvToken::DriversSfoLine : DrvToken::DriversLine, language.Get()));
  if (!format) return SHELL_NOT_FOUND;
  if (sfo)
    PrintHiiAt(AtCursor, AtCursor, language.Get(), DrvToken::SfoHeader, gDriverHiiHandle, u"drivers");
  else
    PrintHiiAt(AtCursor, AtCursor, language.Get(), DrvToken::DriversHeading, gDriverHiiHandle);

  PoolPtr<EFI_HANDLE> drivers(CollectHandlesForGuid(&gEfiDriverBindingProtocolGuid));
  // No driver at all is not an error: the heading stands alone and the command succeeds.
  if (!drivers) return SHELL_SUCCESS;
  for (EFI_HANDLE *walk = drivers.Get(); *walk != nullptr; ++walk) {
    EFI_HANDLE driver = *walk;
    HandleSet controllers;
    ControllersManagedBy(driver, controllers);
    // Summed over all controllers: two controllers with one and two children give 3.
    UINTN children = 0;
    for (UINTN i = 0; i < controllers.Count; ++i) {
      HandleSet created;
      ChildrenCreatedBy(driver, controllers[i], created);
      children += created.Count;
    }
    EFI_DRIVER_BINDING_PROTOCOL *binding = nullptr;
    // Stays at all ones when the binding cannot be opened, so the row is still printed.
    UINT32 version = 0xFFFFFFFF;
    if (!EFI_ERROR(gBS->OpenProtocol(driver, const_cast<EFI_GUID *>(&gEfiDriverBindingProtocolGuid),
                                     reinterpret_cast<VOID **>(&binding), gImageHandle, nullptr,
                                     EFI_OPEN_PROTOCOL_GET_PROTOCOL)) &&
        binding != nullptr)
      version = binding->Version;
    BOOLEAN configurable = HandleHasProtocol(driver, gEfiDriverConfigurationProtocolGuid);
    BOOLEAN diagnosable = HandleHasProtocol(driver, gEfiDriverDiagnostics2ProtocolGuid) ||
                          HandleHasProtocol(driver, gEfiDriverDiagnosticsProtocolGuid);
    const CHAR16 *name = GetDriverDisplayName(driver, language.Get());
    // Any child makes the driver a "B", even if some of its controllers have none. Controllers
    // without children give "D", and a driver that manages nothing gives "?".
    CHAR16 type = children != 0 ? u'B' : controllers.Count > 0 ? u'D' : u'?';
    if (sfo) {
      // Looked up inside the branch because only the "-sfo" row shows the full path.
      PoolPtr<CHAR16> path(ImagePathOf(driver));
      PrintFormatAt(AtCursor, AtCursor, format.Get(), HandleNumber(driver), version, static_cast<UINTN>(type),
                    static_cast<UINTN>(configurable ? u'Y' : u'N'), static_cast<UINTN>(diagnosable ? u'Y' : u'N'),
                    static_cast<UINT32>(controllers.Count), static_cast<UINT32>(children), name != nullptr ? name : u"",
                    path ? path.Get() : u"");
    } else {
      // The binding names the image that installed it, which may sit on another handle than the
      // binding; the driver handle is the fallback.
      PoolPtr<CHAR16> image(ImageNameOf(binding != nullptr ? binding->ImageHandle : driver));
      CHAR16 managed[3] = {};
      CHAR16 created[3] = {};
      FormatSmallCount(controllers.Count, managed);
      FormatSmallCount(children, created);
      // Room for 35 characters and the terminator, so a longer name is cut to keep the columns
      // aligned.
      CHAR16 shortName[36] = {};
      if (name != nullptr) StrnCpy(shortName, 36, name, 35);
      PrintFormatAt(AtCursor, AtCursor, format.Get(), HandleNumber(driver), version, static_cast<UINTN>(type),
                    static_cast<UINTN>(configurable ? u'X' : u'-'), static_cast<UINTN>(diagnosable ? u'X' : u'-'),
                    managed, created, shortName, image ? image.Get() : u"");
    }
    // Checked after each row, so a break ends the listing between rows; the guards free what was
    // collected.
    if (ClientBreakRequested()) return SHELL_ABORTED;
  }
  return SHELL_SUCCESS;
}
