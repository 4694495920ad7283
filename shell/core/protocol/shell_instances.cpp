// Installing the shell's Shell protocol instance in place of older ones, and putting
// them back at exit.
#include "base/globals.h"
#include "base/guards.h"
#include "base/pool.h"
#include "shell/shell_info.h"
#include "shell/shell_protocol.h"

namespace {

using ReplacedShellList = ListView<ReplacedShellEntry, &ReplacedShellEntry::Link>;

// Puts the older instances back where they were (or uninstalls ours when there were none).
VOID PutBackOlderInstances() {
  ReplacedShellList replaced(&gShellInfo.ReplacedShells);
  // An empty list means InstallShellProtocol found no older instance and put the table on
  // gImageHandle, because each successful swap leaves an entry here.
  if (replaced.IsEmpty()) {
    gBS->UninstallProtocolInterface(gImageHandle, &gEfiShellProtocolGuid, &gShellProtocolInstance);
    return;
  }
  for (ReplacedShellEntry &entry : replaced) {
    ReplacedShellList::Remove(entry);
    gBS->ReinstallProtocolInterface(entry.Handle, &gEfiShellProtocolGuid, &gShellProtocolInstance, entry.OldInterface);
    FreePool(&entry);
  }
}

}  // namespace

EFI_STATUS InstallShellProtocol() {
  InitializeListHead(&gShellInfo.ReplacedShells);
  // The event exists before the table is published, so a client that finds the protocol does not
  // see a null ExecutionBreak.
  EFI_STATUS status = gBS->CreateEvent(0, 0, nullptr, nullptr, &gShellProtocolInstance.ExecutionBreak);
  if (EFI_ERROR(status)) return status;

  PoolPtr<EFI_HANDLE> handles;
  UINTN count = 0;
  status = gBS->LocateHandleBuffer(ByProtocol, &gEfiShellProtocolGuid, nullptr, &count, handles.Receive());
  if (status == EFI_NOT_FOUND) {
    // InstallProtocolInterface takes the handle by address and may write to it, so it gets a local
    // copy of gImageHandle.
    EFI_HANDLE handle = gImageHandle;
    status = gBS->InstallProtocolInterface(&handle, &gEfiShellProtocolGuid, EFI_NATIVE_INTERFACE,
                                           &gShellProtocolInstance);
  } else if (!EFI_ERROR(status)) {
    ReplacedShellList replaced(&gShellInfo.ReplacedShells);
    for (UINTN i = 0; i < count; ++i) {
      VOID *old = nullptr;
      if (EFI_ERROR(gBS->OpenProtocol(handles[i], &gEfiShellProtocolGuid, &old, gImageHandle, nullptr,
                                      EFI_OPEN_PROTOCOL_GET_PROTOCOL)))
        continue;
      // The record is allocated before the swap: once the firmware holds the new interface, there
      // must be an entry to undo it from.
      auto *entry = AllocateZeroPoolOf<ReplacedShellEntry>();
      if (entry == nullptr) {
        // With an empty list PutBackOlderInstances would uninstall a table that was not installed
        // on gImageHandle, so it runs only after at least one swap.
        if (!replaced.IsEmpty()) PutBackOlderInstances();
        status = EFI_OUT_OF_RESOURCES;
        break;
      }
      entry->OldInterface = static_cast<EFI_SHELL_PROTOCOL *>(old);
      entry->Handle = handles[i];
      // A refused swap leaves status alone: with three handles and one refusal, the install still
      // succeeds with two entries.
      if (EFI_ERROR(gBS->ReinstallProtocolInterface(handles[i], &gEfiShellProtocolGuid, old, &gShellProtocolInstance))) {
        FreePool(entry);
        continue;
      }
      replaced.InsertTail(*entry);
    }
    // Not one could be replaced: this shell is not reachable through the protocol.
    if (!EFI_ERROR(status) && replaced.IsEmpty()) status = EFI_NOT_FOUND;
  }
  if (EFI_ERROR(status)) {
    gBS->CloseEvent(gShellProtocolInstance.ExecutionBreak);
    gShellProtocolInstance.ExecutionBreak = nullptr;
    return status;
  }
  gShellInfo.ShellProtocol = &gShellProtocolInstance;
  return EFI_SUCCESS;
}

EFI_STATUS RestoreOlderShellInstances() {
  // ShellProtocol is set as the last step of a successful install, so a restore without one, or a
  // second restore, does nothing.
  if (gShellInfo.ShellProtocol == nullptr) return EFI_SUCCESS;
  PutBackOlderInstances();
  gShellInfo.ShellProtocol = nullptr;
  if (gShellProtocolInstance.ExecutionBreak != nullptr) gBS->CloseEvent(gShellProtocolInstance.ExecutionBreak);
  gShellProtocolInstance.ExecutionBreak = nullptr;
  return EFI_SUCCESS;
}
