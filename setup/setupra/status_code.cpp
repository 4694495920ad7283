/*
 * Sends progress and error codes through the platform's status code protocol, tagged with
 * gSetupraFileGuid as the caller. SetVariableReportingFailure packs the details of a failed write
 * into one record and passes it to ReportErrorCode, which puts the standard data header in front.
 */
#include "status_code.h"

#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "base/string.h"
#include "setupra_guids.h"

namespace {

// Extended data of a kind particular to the code that carries it.
constexpr EFI_GUID kSetVariableErrorDataGuid =
    EFI_GUID_INIT(0x335984bd, 0xe805, 0x409a, 0xb8, 0xf8, 0xd2, 0x7e, 0xce, 0x5f, 0xf7, 0xa6);

// Looked up anew for each report, so no pointer is kept between calls.
EFI_STATUS_CODE_PROTOCOL *StatusCode() {
  VOID *interface = nullptr;
  if (gBS->LocateProtocol(&gEfiStatusCodeRuntimeProtocolGuid, nullptr, &interface) != EFI_SUCCESS) return nullptr;
  return static_cast<EFI_STATUS_CODE_PROTOCOL *>(interface);
}

#pragma pack(push, 1)
// Packed to 44 bytes on a 64-bit platform. A 10-byte name then starts at offset 44 and its data at
// 54.
struct SetVariableErrorData {
  EFI_GUID VendorGuid;
  UINT64 NameSize;
  UINT64 DataSize;
  EFI_STATUS SetStatus;
  UINT32 Attributes;
  // the name and the data follow
};
#pragma pack(pop)

}  // namespace

VOID ReportProgressCode(EFI_STATUS_CODE_VALUE Value) {
  if (EFI_STATUS_CODE_PROTOCOL *sc = StatusCode()) sc->ReportStatusCode(EFI_PROGRESS_CODE, Value, 0, &gSetupraFileGuid, nullptr);
}

VOID ReportErrorCode(EFI_STATUS_CODE_VALUE Value, const EFI_GUID *DataType, const VOID *Data, UINTN Size) {
  EFI_STATUS_CODE_PROTOCOL *sc = StatusCode();
  if (!sc) return;
  const EFI_STATUS_CODE_TYPE type = EFI_ERROR_CODE | EFI_ERROR_MINOR;
  // The header's Size field has 16 bits. Larger data, or data without a type, is left out and the
  // bare code is still sent.
  if (!Data || !DataType || Size > 0xFFFF) {
    sc->ReportStatusCode(type, Value, 0, &gSetupraFileGuid, nullptr);
    return;
  }
  PoolPtr<UINT8> record(static_cast<UINT8 *>(AllocateZeroPool(sizeof(EFI_STATUS_CODE_DATA) + Size)));
  if (!record) return;
  auto *header = reinterpret_cast<EFI_STATUS_CODE_DATA *>(record.Get());
  header->HeaderSize = sizeof(EFI_STATUS_CODE_DATA);
  header->Size = static_cast<UINT16>(Size);
  header->Type = *DataType;
  CopyMem(record.Get() + sizeof(EFI_STATUS_CODE_DATA), Data, Size);
  sc->ReportStatusCode(type, Value, 0, &gSetupraFileGuid, header);
}

EFI_STATUS SetVariableReportingFailure(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 Attributes, UINTN Size,
                                       const VOID *Data) {
  EFI_STATUS status = gRT->SetVariable(Name, Guid, Attributes, Size, const_cast<VOID *>(Data));
  if (!EFI_ERROR(status)) return status;
  const UINTN nameSize = StrSize(Name);
  const UINTN total = sizeof(SetVariableErrorData) + nameSize + Size;
  PoolPtr<UINT8> data(static_cast<UINT8 *>(AllocateZeroPool(total)));
  // Without memory for the record the report is skipped, yet the caller still gets the status of
  // SetVariable.
  if (data) {
    auto *d = reinterpret_cast<SetVariableErrorData *>(data.Get());
    d->VendorGuid = *Guid;
    d->NameSize = nameSize;
    d->DataSize = Size;
    d->SetStatus = status;
    d->Attributes = Attributes;
    CopyMem(data.Get() + sizeof *d, Name, nameSize);
    // A deletion has Size 0 and no data to copy.
    if (Size && Data) CopyMem(data.Get() + sizeof *d + nameSize, Data, Size);
    ReportErrorCode(kCodeSetVariableError, &kSetVariableErrorDataGuid, data.Get(), total);
  }
  return status;
}
