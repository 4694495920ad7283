// The sorted list of command names the help command walks.
#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "base/string.h"
#include "efi/protocol/shell_dynamic_command.h"
#include "help_command.h"
#include "shell/command_registration.h"

// Keeps all names in one packed buffer that grows by one name per insertion, each placed by a
// linear walk from the start. The registered commands go in first and the dynamic ones after them,
// and the insertion merges both into a single order. The list must start as a null buffer of size
// 0 or hold the result of earlier insertions.
EFI_STATUS InsertSortedName(HelpNameList *List, const CHAR16 *Name) {
  if (Name == nullptr || Name[0] == u'\0') return EFI_SUCCESS;
  UINTN name_size = StrSize(Name);
  UINTN old_size = List->SizeInBytes;
  auto *names = static_cast<CHAR16 *>(ReallocatePool(old_size, old_size + name_size, List->Names));
  if (names == nullptr) return EFI_OUT_OF_RESOURCES;

  // Only the names already in the list are walked; the new room after them is not one.
  UINTN position = 0;
  while (position < old_size) {
    const CHAR16 *existing = names + position / sizeof(CHAR16);
    // Stopping only at a greater name puts an equal one after those already present.
    if (existing[0] == u'\0' || CompareCommandNames(existing, Name) > 0) break;
    position += StrSize(existing);
  }
  auto *bytes = reinterpret_cast<UINT8 *>(names);
  // The tail moves before the name is written into the gap. Inserting "help" (10 bytes) into
  // "cls", "ver" (8 bytes each) stops at position 8, moves 8 bytes to 18 and writes the name at 8,
  // for a new size of 26.
  CopyMem(bytes + position + name_size, bytes + position, old_size - position);
  CopyMem(bytes + position, Name, name_size);
  List->Names = names;
  List->SizeInBytes = old_size + name_size;
  return EFI_SUCCESS;
}

EFI_STATUS CollectCommandNames(HelpNameList *List) {
  for (CommandEntry &entry : RegisteredCommands()) {
    EFI_STATUS status = InsertSortedName(List, entry.Name);
    if (EFI_ERROR(status)) return status;
  }
  PoolPtr<EFI_HANDLE> handles;
  UINTN count = 0;
  // Having no dynamic commands is no error: the registered names stand alone.
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &gEfiShellDynamicCommandProtocolGuid, nullptr, &count,
                                        handles.Receive())))
    return EFI_SUCCESS;
  for (UINTN i = 0; i < count; ++i) {
    VOID *interface = nullptr;
    if (EFI_ERROR(gBS->HandleProtocol(handles[i], &gEfiShellDynamicCommandProtocolGuid, &interface))) break;
    EFI_STATUS status =
        InsertSortedName(List, static_cast<EFI_SHELL_DYNAMIC_COMMAND_PROTOCOL *>(interface)->CommandName);
    if (EFI_ERROR(status)) return status;
  }
  return EFI_SUCCESS;
}
