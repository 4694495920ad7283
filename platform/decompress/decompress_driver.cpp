// The Decompress protocol over the support library's decoder, which checks every stream it
// is given: the protocol's callers (option ROM loaders, efidecompress) pass it outside data.
#include "base/globals.h"
#include "efi/protocol/decompress.h"
#include "support/uefi_compression.h"

namespace {

EFI_STATUS EFIAPI GetInfo(EFI_DECOMPRESS_PROTOCOL *This, const VOID *Source, UINT32 SourceSize,
                          UINT32 *DestinationSize, UINT32 *ScratchSize) {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  return UefiDecompressGetInfo(Source, SourceSize, DestinationSize, ScratchSize);
}

EFI_STATUS EFIAPI Decompress(EFI_DECOMPRESS_PROTOCOL *This, const VOID *Source, UINT32 SourceSize,
                             VOID *Destination, UINT32 DestinationSize, VOID *Scratch, UINT32 ScratchSize) {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  return UefiDecompress(Source, SourceSize, Destination, DestinationSize, Scratch, ScratchSize);
}

EFI_DECOMPRESS_PROTOCOL gDecompress = {GetInfo, Decompress};
EFI_HANDLE gServiceHandle;

}  // namespace

extern "C" EFI_STATUS EFIAPI DecompressEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  // A firmware that has the protocol keeps its own.
  VOID *existing = nullptr;
  if (!EFI_ERROR(gBS->LocateProtocol(const_cast<EFI_GUID *>(&gEfiDecompressProtocolGuid), nullptr, &existing)))
    return EFI_ALREADY_STARTED;
  return gBS->InstallMultipleProtocolInterfaces(&gServiceHandle, &gEfiDecompressProtocolGuid, &gDecompress, nullptr);
}
