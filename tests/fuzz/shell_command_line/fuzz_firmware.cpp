/*
 * Keeps UEFI variables in one ordered map and serves them through the runtime table, while every
 * protocol or handle lookup finds nothing. ResetFuzzFirmware must run first: it installs the
 * tables and empties the map. PutFuzzVariable then fills the map through the same SetVariable that
 * code under test reaches by gRT, so both meet the same rules.
 */
#include "fuzz_firmware.h"

#include <cstring>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "base/globals.h"
#include "efi_test/boot_services_fake.h"

namespace {

struct Key {
  std::u16string name;
  std::vector<UINT8> guid;
  // Orders by GUID first and then by name, which is also the order GetNextVariableName walks.
  bool operator<(const Key &Other) const { return std::tie(guid, name) < std::tie(Other.guid, Other.name); }
};
struct Value {
  UINT32 attributes;
  std::vector<UINT8> data;
};
std::map<Key, Value> variables;

// Name must be non-null and end in a NUL; the callers test for null first.
Key KeyOf(const CHAR16 *Name, const EFI_GUID *Guid) {
  const auto *bytes = reinterpret_cast<const UINT8 *>(Guid);
  return Key{std::u16string(Name), std::vector<UINT8>(bytes, bytes + sizeof(EFI_GUID))};
}

EFI_STATUS EFIAPI GetVariable(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 *Attributes, UINTN *Size, VOID *Data) {
  if (Name == nullptr || Guid == nullptr || Size == nullptr) return EFI_INVALID_PARAMETER;
  auto found = variables.find(KeyOf(Name, Guid));
  if (found == variables.end()) return EFI_NOT_FOUND;
  if (Attributes != nullptr) *Attributes = found->second.attributes;
  UINTN needed = found->second.data.size();
  // A null Data counts as too small whatever the size, so a caller can ask for the length first.
  // For a value of 2 bytes, a call with size 0 sets *Size to 2, and a second call with a buffer
  // copies them. No NUL is added to what was stored.
  if (*Size < needed || Data == nullptr) {
    *Size = needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  std::memcpy(Data, found->second.data.data(), needed);
  *Size = needed;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SetVariable(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 Attributes, UINTN Size,
                              const VOID *Data) {
  if (Name == nullptr || Guid == nullptr || Name[0] == 0) return EFI_INVALID_PARAMETER;
  Key key = KeyOf(Name, Guid);
  auto found = variables.find(key);
  // Deletion is decided before attributes are compared, so it works whatever attributes the
  // variable has.
  if (Size == 0 || Attributes == 0) {
    if (found == variables.end()) return EFI_NOT_FOUND;
    variables.erase(found);
    return EFI_SUCCESS;
  }
  // An existing variable keeps its attributes; to change them it must be deleted first.
  if (found != variables.end() && found->second.attributes != Attributes) return EFI_INVALID_PARAMETER;
  // A small store, so that growing values meet its limit as they would on a machine.
  if (Size > 8192) return EFI_OUT_OF_RESOURCES;
  const auto *bytes = static_cast<const UINT8 *>(Data);
  variables[key] = Value{Attributes, std::vector<UINT8>(bytes, bytes + Size)};
  return EFI_SUCCESS;
}

// An empty name starts the walk; otherwise the caller's name and GUID are the only cursor. If that
// variable has been deleted meanwhile, the walk ends with EFI_INVALID_PARAMETER.
EFI_STATUS EFIAPI GetNextVariableName(UINTN *Size, CHAR16 *Name, EFI_GUID *Guid) {
  if (Size == nullptr || Name == nullptr || Guid == nullptr) return EFI_INVALID_PARAMETER;
  auto next = variables.begin();
  if (Name[0] != 0) {
    auto current = variables.find(KeyOf(Name, Guid));
    if (current == variables.end()) return EFI_INVALID_PARAMETER;
    next = std::next(current);
  }
  if (next == variables.end()) return EFI_NOT_FOUND;
  // In bytes, with the NUL: "path" needs 10. When the buffer is too small, Name and Guid stay
  // untouched, so the same step can be retried.
  UINTN needed = (next->first.name.size() + 1) * sizeof(CHAR16);
  if (*Size < needed) {
    *Size = needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  std::memcpy(Name, next->first.name.c_str(), needed);
  std::memcpy(Guid, next->first.guid.data(), sizeof(EFI_GUID));
  *Size = needed;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI LocateHandleBuffer(EFI_LOCATE_SEARCH_TYPE, const EFI_GUID *, VOID *, UINTN *Count, EFI_HANDLE **Buffer) {
  *Count = 0;
  *Buffer = nullptr;
  return EFI_NOT_FOUND;
}
EFI_STATUS EFIAPI LocateProtocol(const EFI_GUID *, VOID *, VOID **Interface) {
  *Interface = nullptr;
  return EFI_NOT_FOUND;
}

}  // namespace

void ResetFuzzFirmware() {
  // Static, because gRT and the system table still point to it after the return.
  static EFI_RUNTIME_SERVICES runtime;
  // Untracked, so that a block an input leaks stays visible to the leak checker.
  efitest::BootServicesFake::Install({.TrackBlocks = false});
  EFI_BOOT_SERVICES &boot = efitest::BootServicesFake::Table();
  boot.LocateHandleBuffer = LocateHandleBuffer;
  boot.LocateProtocol = LocateProtocol;
  runtime.GetVariable = GetVariable;
  runtime.SetVariable = SetVariable;
  runtime.GetNextVariableName = GetNextVariableName;
  efitest::BootServicesFake::System().RuntimeServices = &runtime;
  gRT = &runtime;
  variables.clear();
}

void PutFuzzVariable(const std::u16string &Name, const EFI_GUID &Guid, UINT32 Attributes, const void *Data,
                     UINTN Size) {
  // The status is dropped, so a refused write leaves the store unchanged without notice, and a
  // Size of 0 deletes.
  SetVariable(Name.c_str(), &Guid, Attributes, Size, Data);
}
