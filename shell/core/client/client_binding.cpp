// The client library's binding to the Shell and Shell-parameters protocols.
#include "base/globals.h"
#include "shell/client_library.h"

ClientBinding gClient;

namespace {

// Whether the Shell protocol was opened on the image (and so is closed there again).
BOOLEAN gShellOpenedOnImage;

VOID *OpenOnImage(EFI_HANDLE ImageHandle, const EFI_GUID &Protocol) {
  VOID *interface = nullptr;
  EFI_STATUS status =
      gBS->OpenProtocol(ImageHandle, &Protocol, &interface, ImageHandle, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  return EFI_ERROR(status) ? nullptr : interface;
}

VOID FillFileOperations(EFI_SHELL_PROTOCOL *Shell) {
  gClient.FileOps = ClientFileOperations{Shell->GetFileInfo,     Shell->SetFileInfo,     Shell->ReadFile,
                                         Shell->WriteFile,       Shell->CloseFile,       Shell->DeleteFile,
                                         Shell->GetFilePosition, Shell->SetFilePosition, Shell->FlushFile,
                                         Shell->GetFileSize};
}

}  // namespace

EFI_STATUS BindClientLibrary(EFI_HANDLE ImageHandle) {
  gClient.Shell = static_cast<EFI_SHELL_PROTOCOL *>(OpenOnImage(ImageHandle, gEfiShellProtocolGuid));
  gShellOpenedOnImage = gClient.Shell != nullptr;
  if (gClient.Shell == nullptr) {
    VOID *interface = nullptr;
    if (!EFI_ERROR(gBS->LocateProtocol(&gEfiShellProtocolGuid, nullptr, &interface))) {
      gClient.Shell = static_cast<EFI_SHELL_PROTOCOL *>(interface);
    }
  }
  gClient.ShellParameters =
      static_cast<EFI_SHELL_PARAMETERS_PROTOCOL *>(OpenOnImage(ImageHandle, gEfiShellParametersProtocolGuid));
  if (gClient.Shell == nullptr || gClient.ShellParameters == nullptr) return EFI_NOT_FOUND;
  FillFileOperations(gClient.Shell);
  return EFI_SUCCESS;
}

EFI_STATUS UnbindClientLibrary(EFI_HANDLE ImageHandle) {
  if (gClient.Shell != nullptr && gShellOpenedOnImage) {
    gBS->CloseProtocol(ImageHandle, &gEfiShellProtocolGuid, ImageHandle, nullptr);
  }
  if (gClient.ShellParameters != nullptr) {
    gBS->CloseProtocol(ImageHandle, &gEfiShellParametersProtocolGuid, ImageHandle, nullptr);
  }
  gClient = ClientBinding{};
  gShellOpenedOnImage = FALSE;
  return EFI_SUCCESS;
}

EFI_STATUS RebindClientLibrary() {
  UnbindClientLibrary(gImageHandle);
  return BindClientLibrary(gImageHandle);
}

BOOLEAN ClientBreakRequested() {
  if (gClient.Shell == nullptr || gClient.Shell->ExecutionBreak == nullptr) return FALSE;
  return gBS->CheckEvent(gClient.Shell->ExecutionBreak) == EFI_SUCCESS;
}

const CHAR16 *ClientGetEnv(const CHAR16 *Name) {
  return gClient.Shell != nullptr ? gClient.Shell->GetEnv(Name) : nullptr;
}

const CHAR16 *ClientGetCurDir(const CHAR16 *Mapping) {
  return gClient.Shell != nullptr ? gClient.Shell->GetCurDir(Mapping) : nullptr;
}
