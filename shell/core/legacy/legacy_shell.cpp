// Finding the older shell interfaces, and the one write whose size unit depends on them.
#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "shell/legacy_shell.h"

namespace {

// A GET_PROTOCOL open needs no matching CloseProtocol, so neither return path has anything to
// undo. The result is null unless the interface opens and also carries the expected signature.
ShellEnvironment2 *SignedEnvironmentOn(EFI_HANDLE Handle, EFI_HANDLE Agent) {
  VOID *interface = nullptr;
  if (EFI_ERROR(gBS->OpenProtocol(Handle, &gShellEnvironment2ProtocolGuid, &interface, Agent, nullptr,
                                  EFI_OPEN_PROTOCOL_GET_PROTOCOL)) ||
      interface == nullptr)
    return nullptr;
  auto *environment = static_cast<ShellEnvironment2 *>(interface);
  // A signature mismatch looks to the caller just like a handle without the protocol, so the
  // search moves on to the next handle.
  if (CompareMem(&environment->Signature, &gShellEnvironment2SignatureGuid, sizeof(EFI_GUID)) != 0) return nullptr;
  return environment;
}

}  // namespace

EFI_STATUS FindShellEnvironment2(EFI_HANDLE ImageHandle, ShellEnvironment2 **Environment, EFI_HANDLE *Handle) {
  if (Environment == nullptr || Handle == nullptr) return EFI_INVALID_PARAMETER;
  // The image's own handle is tried first, so an environment there wins over one found elsewhere
  // in the handle database.
  if (ShellEnvironment2 *environment = SignedEnvironmentOn(ImageHandle, ImageHandle)) {
    *Environment = environment;
    *Handle = ImageHandle;
    return EFI_SUCCESS;
  }
  UINTN size = 0;
  // With a size of zero this call can only report the bytes needed, so EFI_BUFFER_TOO_SMALL is the
  // answer that means handles exist.
  EFI_STATUS status = gBS->LocateHandle(ByProtocol, &gShellEnvironment2ProtocolGuid, nullptr, &size, nullptr);
  if (status != EFI_BUFFER_TOO_SMALL) return EFI_NOT_FOUND;
  PoolPtr<EFI_HANDLE> handles(static_cast<EFI_HANDLE *>(AllocateZeroPool(size)));
  if (!handles) return EFI_OUT_OF_RESOURCES;
  if (EFI_ERROR(gBS->LocateHandle(ByProtocol, &gShellEnvironment2ProtocolGuid, nullptr, &size, handles.Get())))
    return EFI_NOT_FOUND;
  // size counts bytes: 24 with 8-byte handles gives three rounds.
  for (UINTN i = 0; i < size / sizeof(EFI_HANDLE); ++i) {
    if (ShellEnvironment2 *environment = SignedEnvironmentOn(handles[i], ImageHandle)) {
      *Environment = environment;
      *Handle = handles[i];
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

EFI_STATUS FindShellInterface(EFI_HANDLE ImageHandle, ShellInterface **Interface) {
  if (Interface == nullptr) return EFI_INVALID_PARAMETER;
  VOID *interface = nullptr;
  EFI_STATUS status = gBS->OpenProtocol(ImageHandle, &gShellInterfaceProtocolGuid, &interface, ImageHandle, nullptr,
                                        EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  if (EFI_ERROR(status) || interface == nullptr) return EFI_NOT_FOUND;
  *Interface = static_cast<ShellInterface *>(interface);
  return EFI_SUCCESS;
}

EFI_STATUS WriteThroughShellInterface(ShellInterface *Interface, const CHAR16 *Text, UINTN Characters) {
  if (Interface == nullptr || Interface->StdOut == nullptr || Text == nullptr) return EFI_INVALID_PARAMETER;
  // The count is in bytes while RedirArgc is nonzero and in characters otherwise: five characters
  // give 10 or 5.
  UINTN size = Interface->RedirArgc != 0 ? Characters * sizeof(CHAR16) : Characters;
  return Interface->StdOut->Write(Interface->StdOut, &size, Text);
}
