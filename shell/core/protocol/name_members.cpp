// The Shell protocol's members that name things: devices, GUIDs and help texts.
#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "base/pool.h"
#include "base/string.h"
#include "efi/protocol/component_name.h"
#include "efi/protocol/component_name2.h"
#include "shell/command_registration.h"
#include "shell/handle_info.h"
#include "shell/help_reader.h"
#include "shell/protocol_names.h"
#include "shell/shell_info.h"
#include "shell/shell_protocol.h"
#include "support/device_path_text.h"
#include "support/hii.h"

namespace {

// The controller name that one driver gives Controller (with Child, or none).
CHAR16 *ControllerNameFromDriver(EFI_HANDLE Driver, EFI_HANDLE Controller, EFI_HANDLE Child, const CHAR8 *Language) {
  VOID *interface = nullptr;
  CHAR16 *name = nullptr;
  // The newer protocol decides alone when the driver has it: if it gives no name, the older one is
  // not asked. Opening with GET_PROTOCOL needs no matching close.
  if (!EFI_ERROR(gBS->OpenProtocol(Driver, &gEfiComponentName2ProtocolGuid, &interface, gImageHandle, nullptr,
                                   EFI_OPEN_PROTOCOL_GET_PROTOCOL))) {
    auto *component = static_cast<EFI_COMPONENT_NAME2_PROTOCOL *>(interface);
    // The language has to be one the driver lists as supported. Without a usable one the driver
    // counts as giving no name.
    PoolPtr<CHAR8> language(ChoosePlatformLanguage(component->SupportedLanguages, Language));
    if (language && !EFI_ERROR(component->GetControllerName(component, Controller, Child, language.Get(), &name)))
      return name;
    return nullptr;
  }
  // Reached only for drivers without the newer protocol. The two differ in their language codes,
  // so the choice is made again from this protocol's own list.
  if (!EFI_ERROR(gBS->OpenProtocol(Driver, &gEfiComponentNameProtocolGuid, &interface, gImageHandle, nullptr,
                                   EFI_OPEN_PROTOCOL_GET_PROTOCOL))) {
    auto *component = static_cast<EFI_COMPONENT_NAME_PROTOCOL *>(interface);
    PoolPtr<CHAR8> language(ChoosePlatformLanguage(component->SupportedLanguages, Language));
    if (language && !EFI_ERROR(component->GetControllerName(component, Controller, Child, language.Get(), &name)))
      return name;
  }
  return nullptr;
}

// The first name a driver managing Controller gives it.
CHAR16 *ControllerNameFromManagers(EFI_HANDLE Controller, EFI_HANDLE Child, const CHAR8 *Language) {
  UINTN count = 0;
  PoolPtr<EFI_HANDLE> drivers;
  // The guard receives the handle array and frees it on each way out, including the early return
  // with a name.
  if (EFI_ERROR(SelectHandlesByMask(nullptr, Controller, Rel::BindingDriver | Rel::ManagingDriver, &count,
                                    drivers.Receive())))
    return nullptr;
  for (UINTN i = 0; i < count; ++i) {
    // The order of the handles decides when several drivers have a name. The string stays the
    // driver's and must not be freed.
    if (CHAR16 *name = ControllerNameFromDriver(drivers[i], Controller, Child, Language)) return name;
  }
  return nullptr;
}

// The name a parent's driver gives Device as its child.
CHAR16 *ControllerNameFromParents(EFI_HANDLE Device, const CHAR8 *Language) {
  UINTN count = 0;
  PoolPtr<EFI_HANDLE> parents;
  // Each parent becomes the controller and Device its child, so the drivers managing the parent
  // are asked what they call the device below it.
  if (EFI_ERROR(SelectRelatedHandles(nullptr, Device, Rel::Parent, &count, parents.Receive()))) return nullptr;
  for (UINTN i = 0; i < count; ++i) {
    if (CHAR16 *name = ControllerNameFromManagers(parents[i], Device, Language)) return name;
  }
  return nullptr;
}

}  // namespace

// A driver's name is preferred to the device path text when both flags are set. The caller owns
// the text it gets, and the result is null on failure once the arguments have passed.
EFI_STATUS EFIAPI ShellGetDeviceName(EFI_HANDLE DeviceHandle, EFI_SHELL_DEVICE_NAME_FLAGS Flags, const CHAR8 *Language,
                                     CHAR16 **BestDeviceName) {
  if (BestDeviceName == nullptr || DeviceHandle == nullptr) return EFI_INVALID_PARAMETER;
  // At least one source has to be asked for; other flags alone are not enough.
  if ((Flags & (EFI_DEVICE_NAME_USE_COMPONENT_NAME | EFI_DEVICE_NAME_USE_DEVICE_PATH)) == 0)
    return EFI_INVALID_PARAMETER;
  *BestDeviceName = nullptr;
  if ((Flags & EFI_DEVICE_NAME_USE_COMPONENT_NAME) != 0) {
    CHAR16 *name = ControllerNameFromManagers(DeviceHandle, nullptr, Language);
    // A device that its own drivers leave unnamed may still have a name from the driver of its
    // parent, so the parents come second.
    if (name == nullptr) name = ControllerNameFromParents(DeviceHandle, Language);
    if (name != nullptr) {
      // The driver keeps its own string; the caller gets a copy.
      *BestDeviceName = StrDuplicate(name);
      // Running out of memory for the copy ends the call here; the device path is no substitute
      // for a name that was found.
      return *BestDeviceName != nullptr ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
    }
  }
  // Reached when driver names were not asked for or none was found.
  if ((Flags & EFI_DEVICE_NAME_USE_DEVICE_PATH) != 0) {
    VOID *path = nullptr;
    if (!EFI_ERROR(gBS->HandleProtocol(DeviceHandle, &gEfiDevicePathProtocolGuid, &path)) && path != nullptr) {
      *BestDeviceName = ConvertDevicePathToText(static_cast<EFI_DEVICE_PATH_PROTOCOL *>(path), TRUE, TRUE);
      // A path that cannot be turned into text leaves the result null and ends as "not found".
      if (*BestDeviceName != nullptr) return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI ShellGetGuidName(const EFI_GUID *Guid, const CHAR16 **GuidName) {
  if (Guid == nullptr || GuidName == nullptr) return EFI_INVALID_PARAMETER;
  CHAR16 *name = LookupProtocolName(Guid, nullptr);
  // An empty name counts as no name, but its buffer still has to be freed.
  if (name == nullptr || name[0] == u'\0') {
    FreePool(name);
    return EFI_NOT_FOUND;
  }
  *GuidName = QueueForRelease(name);
  // A failed queueing leaves the name with this method, which frees it; on success the caller must
  // not.
  if (*GuidName == nullptr) {
    FreePool(name);
    return EFI_OUT_OF_RESOURCES;
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ShellGetGuidFromName(const CHAR16 *GuidName, EFI_GUID *Guid) {
  if (GuidName == nullptr || Guid == nullptr) return EFI_INVALID_PARAMETER;
  const EFI_GUID *found = nullptr;
  EFI_STATUS status = LookupGuidByName(GuidName, nullptr, &found);
  // The lookup returns a pointer, so the GUID is copied out, and only on success: a failed lookup
  // leaves the caller's value alone.
  if (!EFI_ERROR(status)) *Guid = *found;
  return status;
}

// A registered command's own help file is tried first, then the name without ".efi", then the name
// as given.
EFI_STATUS EFIAPI ShellGetHelpText(const CHAR16 *Command, const CHAR16 *Sections, CHAR16 **HelpText) {
  if (Command == nullptr) return EFI_INVALID_PARAMETER;
  if (CommandEntry *entry = FindCommandEntry(Command)) {
    // Both the function and its result may be null; the command then falls through to the lookup
    // by name.
    const CHAR16 *file = entry->HelpFileName != nullptr ? entry->HelpFileName() : nullptr;
    if (file != nullptr) return GetCommandHelpText(file, Command, Sections, HelpText);
  }
  // An image's name ("ping.efi") asks for the help of the name without its extension.
  UINTN length = StrLen(Command);
  // Longer than 4, so that ".efi" alone is not cut to nothing. "ping.efi" has 8 characters; the
  // NUL goes to index 4 and leaves "ping".
  if (length > 4 && CompareCommandNames(Command + length - 4, u".efi") == 0) {
    PoolPtr<CHAR16> name(StrDuplicate(Command));
    if (!name) return EFI_OUT_OF_RESOURCES;
    name[length - 4] = u'\0';
    // The shortened name serves both as the help file and as the command looked up in it.
    return GetCommandHelpText(name.Get(), name.Get(), Sections, HelpText);
  }
  return GetCommandHelpText(Command, Command, Sections, HelpText);
}
