// The client library's binding to the Shell and Shell-parameters protocols, or to the
// older ShellEnvironment2 and ShellInterface pair where those are missing.
#include "base/globals.h"
#include "shell/client_library.h"
#include "shell/legacy_shell.h"
#include "support/file.h"

// Holds the one binding through which the client library reaches the shell. BindClientLibrary
// fills it, UnbindClientLibrary closes what was opened and clears it, and the query functions only
// read it. The older pair is looked up when either newer protocol is missing, so a newer half and
// the older pair can be bound together. Queries ask the Shell protocol first and the older
// environment second.
ClientBinding gClient;

namespace {

// Whether the Shell protocol was opened on the image (and so is closed there again).
BOOLEAN gShellOpenedOnImage;

// The image is both the handle searched and the agent, so the matching CloseProtocol calls in
// UnbindClientLibrary must name the same two.
VOID *OpenOnImage(EFI_HANDLE ImageHandle, const EFI_GUID &Protocol) {
  VOID *interface = nullptr;
  EFI_STATUS status =
      gBS->OpenProtocol(ImageHandle, &Protocol, &interface, ImageHandle, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  return EFI_ERROR(status) ? nullptr : interface;
}

// The initializer is positional: its order must match the fields of ClientFileOperations and the
// list in FillPlainFileOperations.
VOID FillFileOperations(EFI_SHELL_PROTOCOL *Shell) {
  gClient.FileOps = ClientFileOperations{Shell->GetFileInfo,     Shell->SetFileInfo,     Shell->ReadFile,
                                         Shell->WriteFile,       Shell->CloseFile,       Shell->DeleteFile,
                                         Shell->GetFilePosition, Shell->SetFilePosition, Shell->FlushFile,
                                         Shell->GetFileSize};
}

// Without the Shell protocol the handles are plain File protocol handles.
VOID FillPlainFileOperations() {
  gClient.FileOps = ClientFileOperations{GetFileInfo,     SetFileInfo,     ReadFile,  WriteFile, CloseFileChecked,
                                         DeleteFile,      GetFilePosition, SetFilePosition, FlushFile, GetFileSize};
}

// Each half is stored only when its lookup succeeds; after a failure the field stays null, as
// UnbindClientLibrary left it.
VOID BindLegacyPair(EFI_HANDLE ImageHandle) {
  ShellEnvironment2 *environment = nullptr;
  EFI_HANDLE handle = nullptr;
  if (!EFI_ERROR(FindShellEnvironment2(ImageHandle, &environment, &handle))) {
    gClient.LegacyEnvironment = environment;
    // The environment may sit on a handle other than the image, and closing it later needs that
    // handle.
    gClient.LegacyEnvironmentHandle = handle;
  }
  ShellInterface *interface = nullptr;
  if (!EFI_ERROR(FindShellInterface(ImageHandle, &interface))) gClient.LegacyInterface = interface;
}

}  // namespace

EFI_STATUS BindClientLibrary(EFI_HANDLE ImageHandle) {
  gClient.Shell = static_cast<EFI_SHELL_PROTOCOL *>(OpenOnImage(ImageHandle, gEfiShellProtocolGuid));
  gShellOpenedOnImage = gClient.Shell != nullptr;
  // LocateProtocol opens nothing, so a Shell found this way must not be closed;
  // gShellOpenedOnImage stays FALSE to record that.
  if (gClient.Shell == nullptr) {
    VOID *interface = nullptr;
    if (!EFI_ERROR(gBS->LocateProtocol(&gEfiShellProtocolGuid, nullptr, &interface))) {
      gClient.Shell = static_cast<EFI_SHELL_PROTOCOL *>(interface);
    }
  }
  gClient.ShellParameters =
      static_cast<EFI_SHELL_PARAMETERS_PROTOCOL *>(OpenOnImage(ImageHandle, gEfiShellParametersProtocolGuid));
  const BOOLEAN pair = gClient.Shell != nullptr && gClient.ShellParameters != nullptr;
  if (!pair) BindLegacyPair(ImageHandle);
  // Half of the newer pair is not enough: a Shell without parameters still needs both older
  // interfaces. What was found stays in gClient on this return, and the next unbind releases it.
  if (!pair && (gClient.LegacyEnvironment == nullptr || gClient.LegacyInterface == nullptr)) return EFI_NOT_FOUND;
  // The Shell pointer alone decides here, so a Shell completed by the older pair still uses its
  // own file functions.
  if (gClient.Shell != nullptr) {
    FillFileOperations(gClient.Shell);
  } else {
    FillPlainFileOperations();
  }
  return EFI_SUCCESS;
}

EFI_STATUS UnbindClientLibrary(EFI_HANDLE ImageHandle) {
  if (gClient.Shell != nullptr && gShellOpenedOnImage) {
    gBS->CloseProtocol(ImageHandle, &gEfiShellProtocolGuid, ImageHandle, nullptr);
  }
  if (gClient.ShellParameters != nullptr) {
    gBS->CloseProtocol(ImageHandle, &gEfiShellParametersProtocolGuid, ImageHandle, nullptr);
  }
  if (gClient.LegacyEnvironment != nullptr) {
    EFI_HANDLE handle = gClient.LegacyEnvironmentHandle != nullptr ? gClient.LegacyEnvironmentHandle : ImageHandle;
    gBS->CloseProtocol(handle, &gShellEnvironment2ProtocolGuid, ImageHandle, nullptr);
  }
  if (gClient.LegacyInterface != nullptr) {
    gBS->CloseProtocol(ImageHandle, &gShellInterfaceProtocolGuid, ImageHandle, nullptr);
  }
  // Cleared last, because the closes above read these fields. A second call then finds nothing to
  // close.
  gClient = ClientBinding{};
  gShellOpenedOnImage = FALSE;
  return EFI_SUCCESS;
}

// Unbinding first keeps opens from piling up when commands start one after another; on the first
// call there is nothing to close.
EFI_STATUS RebindClientLibrary() {
  UnbindClientLibrary(gImageHandle);
  return BindClientLibrary(gImageHandle);
}

BOOLEAN ClientBreakRequested() {
  if (gClient.Shell != nullptr) {
    if (gClient.Shell->ExecutionBreak == nullptr) return FALSE;
    // CheckEvent also clears the signal it finds, so one break is reported by one call only.
    return gBS->CheckEvent(gClient.Shell->ExecutionBreak) == EFI_SUCCESS;
  }
  if (gClient.LegacyEnvironment != nullptr) return gClient.LegacyEnvironment->GetExecutionBreak();
  return FALSE;
}

const CHAR16 *ClientGetEnv(const CHAR16 *Name) {
  if (gClient.Shell != nullptr) return gClient.Shell->GetEnv(Name);
  if (gClient.LegacyEnvironment != nullptr) return gClient.LegacyEnvironment->GetEnv(Name);
  return nullptr;
}

const CHAR16 *ClientGetCurDir(const CHAR16 *Mapping) {
  if (gClient.Shell != nullptr) return gClient.Shell->GetCurDir(Mapping);
  if (gClient.LegacyEnvironment != nullptr) return gClient.LegacyEnvironment->CurDir(Mapping);
  return nullptr;
}
