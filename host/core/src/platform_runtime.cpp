// The core's own runtime services: the monotonic count and reset belong to the core; the
// rest (variables, time, capsules) answer EFI_UNSUPPORTED, as runtime services a
// platform does not offer do, until the runtime module installs its table.
#include "core_impl.h"

namespace host {
namespace {
namespace entry {

// Stubs like this one leave their parameters unnamed and write nothing through them, so a caller's
// output buffers and sizes keep their old contents and only the status tells it anything.
EFI_STATUS EFIAPI GetTime(EFI_TIME *, EFI_TIME_CAPABILITIES *) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI SetTime(EFI_TIME *) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI GetWakeupTime(BOOLEAN *, BOOLEAN *, EFI_TIME *) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI SetWakeupTime(BOOLEAN, EFI_TIME *) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI SetVirtualAddressMap(UINTN, UINTN, UINT32, EFI_MEMORY_DESCRIPTOR *) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI ConvertPointer(UINTN, VOID **) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI GetVariable(const CHAR16 *, const EFI_GUID *, UINT32 *, UINTN *, VOID *) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI GetNextVariableName(UINTN *, CHAR16 *, EFI_GUID *) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI SetVariable(const CHAR16 *, const EFI_GUID *, UINT32, UINTN, const VOID *) {
  return EFI_UNSUPPORTED;
}
// The table holds plain function pointers with no context argument, so the entry has to look up
// the core through ActiveCore() on each call.
EFI_STATUS EFIAPI GetNextHighMonotonicCount(UINT32 *high) { return ActiveCore().GetNextHighMonotonicCount(high); }
VOID EFIAPI ResetSystem(EFI_RESET_TYPE type, EFI_STATUS status, UINTN data_size, VOID *data) {
  ResetRequest request{type, status, {}};
  // The data begins with a NUL-terminated string; binary data may follow it.
  const auto *text = static_cast<const CHAR16 *>(data);
  // data_size counts bytes, so the division bounds the scan in whole characters: 7 bytes allow at
  // most 3, and the odd byte is ignored. The scan also ends at the first NUL, dropping what
  // follows it. Null data leaves the string empty, whatever data_size says.
  for (UINTN i = 0; text != nullptr && i < data_size / sizeof(CHAR16) && text[i] != 0; ++i) request.data.push_back(text[i]);
  ActiveCore().core.RequestReset(request);
}
EFI_STATUS EFIAPI UpdateCapsule(EFI_CAPSULE_HEADER **, UINTN, EFI_PHYSICAL_ADDRESS) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI QueryCapsuleCapabilities(EFI_CAPSULE_HEADER **, UINTN, UINT64 *, EFI_RESET_TYPE *) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI QueryVariableInfo(UINT32, UINT64 *, UINT64 *, UINT64 *) { return EFI_UNSUPPORTED; }

}  // namespace entry

// Takes the table's pointer by reference so the assignment reaches the table. F is deduced from
// both arguments, so an entry whose signature differs from its member's fails to compile.
template <typename F>
void FillIfNull(F *&member, F *own) {
  if (member == nullptr) member = own;
}

}  // namespace

// Members that are already set keep their value, so this can run on a partly filled table without
// displacing services installed earlier.
void Core::Impl::FillPlatformRuntime(EFI_RUNTIME_SERVICES *rt) {
  FillIfNull(rt->GetTime, entry::GetTime);
  FillIfNull(rt->SetTime, entry::SetTime);
  FillIfNull(rt->GetWakeupTime, entry::GetWakeupTime);
  FillIfNull(rt->SetWakeupTime, entry::SetWakeupTime);
  FillIfNull(rt->SetVirtualAddressMap, entry::SetVirtualAddressMap);
  FillIfNull(rt->ConvertPointer, entry::ConvertPointer);
  FillIfNull(rt->GetVariable, entry::GetVariable);
  FillIfNull(rt->GetNextVariableName, entry::GetNextVariableName);
  FillIfNull(rt->SetVariable, entry::SetVariable);
  FillIfNull(rt->GetNextHighMonotonicCount, entry::GetNextHighMonotonicCount);
  FillIfNull(rt->ResetSystem, entry::ResetSystem);
  FillIfNull(rt->UpdateCapsule, entry::UpdateCapsule);
  FillIfNull(rt->QueryCapsuleCapabilities, entry::QueryCapsuleCapabilities);
  FillIfNull(rt->QueryVariableInfo, entry::QueryVariableInfo);
  rt->Hdr.Signature = EFI_RUNTIME_SERVICES_SIGNATURE;
  rt->Hdr.Revision = EFI_SPECIFICATION_VERSION;
  rt->Hdr.HeaderSize = sizeof(EFI_RUNTIME_SERVICES);
  // Must stay last: the checksum covers the header fields and the pointers above, so a later
  // change to any of them needs it computed again.
  UpdateCrc(&rt->Hdr);
}

}  // namespace host
