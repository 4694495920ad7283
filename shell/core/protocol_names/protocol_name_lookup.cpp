// Looking protocol names up by GUID and GUIDs by name, and the names images register.
#include "base/guards.h"
#include "base/memory.h"
#include "base/string.h"
#include "guid_name_rows.h"
#include "HandleInfoStrings.h"
#include "shell/command_registration.h"
#include "support/hii.h"

namespace {

// Translates between GUIDs and display names over three row sets: two built-in tables and the rows
// images register at run time. A row holds a string id instead of text, so getting a name, or
// searching by one, goes through the HII package behind this handle. The lookups publish that
// package on demand, and registration adds its strings to it. Registered rows share the built-in
// row layout but carry no dump routine.
EFI_HII_HANDLE gHandleInfoHiiHandle = nullptr;

// The run-time rows: a pool array of RegisteredCount rows, each GUID a pool copy.
GuidNameRow *gRegisteredRows = nullptr;
UINTN gRegisteredCount = 0;

bool GuidsEqual(const EFI_GUID *First, const EFI_GUID *Second) {
  return CompareMem(First, Second, sizeof(EFI_GUID)) == 0;
}

// Stops only at a null GUID, so it suits the built-in tables; the registered rows have no such end
// row and are walked by count.
const GuidNameRow *FindInTable(const GuidNameRow *Rows, const EFI_GUID *Guid) {
  for (const GuidNameRow *row = Rows; row->Guid != nullptr; ++row) {
    if (GuidsEqual(row->Guid, Guid)) return row;
  }
  return nullptr;
}

// The first row of the table whose name in Language equals Name caselessly.
const GuidNameRow *FindNameInRows(const GuidNameRow *Rows, UINTN Count, const CHAR16 *Name, const CHAR8 *Language) {
  // Count is what ends the walk over the registered rows; with a count of 0 their null array is
  // never read.
  for (UINTN i = 0; i < Count && Rows[i].Guid != nullptr; ++i) {
    PoolPtr<CHAR16> text(LookupHiiText(gHandleInfoHiiHandle, static_cast<EFI_STRING_ID>(Rows[i].Token), Language));
    if (text && CompareCommandNames(text.Get(), Name) == 0) return &Rows[i];
  }
  return nullptr;
}

// Stores Name under a new string id in every language of the package but the x-UEFI
// ones; 0 when any string call fails or the package offers no such language.
EFI_STRING_ID StoreNameInEveryLanguage(const CHAR16 *Name) {
  if (gHiiString == nullptr) return 0;
  PoolPtr<CHAR8> languages(ListPackageLanguages(gHandleInfoHiiHandle));
  if (!languages) return 0;
  EFI_STRING_ID id = 0;
  CHAR8 *walker = languages.Get();
  while (*walker != '\0') {
    CHAR8 *language = walker;
    while (*walker != '\0' && *walker != ';') ++walker;
    if (*walker == ';') *walker++ = '\0';
    if (language[0] == '\0' || CompareMem(language, "x-UEFI", 6) == 0) continue;
    // The first language creates the id and later ones attach their text to it: for "en-US;fr-FR",
    // NewString handles en-US and SetString fr-FR.
    EFI_STATUS status = id == 0 ? gHiiString->NewString(gHiiString, gHandleInfoHiiHandle, &id, language, nullptr,
                                                        Name, nullptr)
                                : gHiiString->SetString(gHiiString, gHandleInfoHiiHandle, id, language, Name, nullptr);
    if (EFI_ERROR(status)) return 0;
  }
  return id;
}

}  // namespace

EFI_HII_HANDLE EnsureHandleInfoPackage() {
  // A null handle after a publish attempt means the next call tries again.
  if (gHandleInfoHiiHandle == nullptr) {
    gHandleInfoHiiHandle = PublishPackageList(&HandleInfoStringsGuid, gImageHandle, HandleInfoStrings,
                                              static_cast<const VOID *>(nullptr));
  }
  return gHandleInfoHiiHandle;
}

VOID RemoveHandleInfoPackage() {
  if (gHandleInfoHiiHandle == nullptr) return;
  WithdrawPackageList(gHandleInfoHiiHandle);
  gHandleInfoHiiHandle = nullptr;
}

// A result among the registered rows points into the pool array, so it holds only until the next
// registration or FreeRegisteredGuidNames.
const GuidNameRow *FindGuidNameRow(const EFI_GUID *Guid) {
  if (Guid == nullptr) return nullptr;
  EnsureHandleInfoPackage();
  for (UINTN i = 0; i < gRegisteredCount; ++i) {
    if (GuidsEqual(gRegisteredRows[i].Guid, Guid)) return &gRegisteredRows[i];
  }
  if (const GuidNameRow *row = FindInTable(HostGuidNameRows, Guid)) return row;
  return FindInTable(MainGuidNameRows, Guid);
}

CHAR16 *LookupProtocolName(const EFI_GUID *Guid, const CHAR8 *Language) {
  const GuidNameRow *row = FindGuidNameRow(Guid);
  if (row == nullptr) return nullptr;
  return LookupHiiText(gHandleInfoHiiHandle, static_cast<EFI_STRING_ID>(row->Token), Language);
}

// Built-in rows win when a registered name equals one of theirs, since registration refuses
// duplicate GUIDs but not duplicate names. The GUID handed back still belongs to its row, and
// *Guid is left alone on failure.
EFI_STATUS LookupGuidByName(const CHAR16 *Name, const CHAR8 *Language, const EFI_GUID **Guid) {
  if (Name == nullptr || Guid == nullptr) return EFI_INVALID_PARAMETER;
  EnsureHandleInfoPackage();
  const GuidNameRow *row = FindNameInRows(HostGuidNameRows, HostGuidNameRowCount, Name, Language);
  if (row == nullptr) row = FindNameInRows(MainGuidNameRows, MainGuidNameRowCount, Name, Language);
  if (row == nullptr) row = FindNameInRows(gRegisteredRows, gRegisteredCount, Name, Language);
  if (row == nullptr) return EFI_NOT_FOUND;
  *Guid = row->Guid;
  return EFI_SUCCESS;
}

EFI_STATUS ListKnownProtocolGuids(const EFI_GUID **Guids, UINTN *Count) {
  if (Count == nullptr) return EFI_INVALID_PARAMETER;
  EnsureHandleInfoPackage();
  // The built-in part is 3 + 296 = 299, so two registered names make 301. A caller can ask with a
  // null Guids first, then allocate that many pointers.
  UINTN needed = BuiltinGuidNameCount + gRegisteredCount;
  if (*Count < needed || Guids == nullptr) {
    *Count = needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  UINTN index = 0;
  for (UINTN i = 0; i < HostGuidNameRowCount; ++i) Guids[index++] = HostGuidNameRows[i].Guid;
  for (UINTN i = 0; i < MainGuidNameRowCount; ++i) Guids[index++] = MainGuidNameRows[i].Guid;
  for (UINTN i = 0; i < gRegisteredCount; ++i) Guids[index++] = gRegisteredRows[i].Guid;
  *Count = needed;
  return EFI_SUCCESS;
}

CHAR16 *DumpProtocolOnHandle(EFI_HANDLE Handle, const EFI_GUID *Guid, BOOLEAN Verbose) {
  const GuidNameRow *row = FindGuidNameRow(Guid);
  if (row == nullptr || row->Dump == nullptr) return nullptr;
  return row->Dump(Handle, Verbose);
}

EFI_STATUS EFIAPI ShellRegisterGuidName(const EFI_GUID *Guid, const CHAR16 *GuidName) {
  if (Guid == nullptr || GuidName == nullptr) return EFI_INVALID_PARAMETER;
  // This lookup also publishes the package, which is why the handle is tested only afterwards.
  if (FindGuidNameRow(Guid) != nullptr) return EFI_ACCESS_DENIED;
  if (gHandleInfoHiiHandle == nullptr) return EFI_OUT_OF_RESOURCES;

  EFI_STRING_ID id = StoreNameInEveryLanguage(GuidName);
  if (id == 0) return EFI_OUT_OF_RESOURCES;
  // The row needs its own copy, as the caller's GUID may not outlive the call.
  PoolPtr<EFI_GUID> guid(static_cast<EFI_GUID *>(AllocateCopyPool(sizeof(EFI_GUID), Guid)));
  if (!guid) return EFI_OUT_OF_RESOURCES;
  // A failed growth keeps the rows registered so far.
  auto *rows = static_cast<GuidNameRow *>(ReallocatePool(gRegisteredCount * sizeof(GuidNameRow),
                                                         (gRegisteredCount + 1) * sizeof(GuidNameRow), gRegisteredRows));
  if (rows == nullptr) return EFI_OUT_OF_RESOURCES;
  gRegisteredRows = rows;
  // Ownership of the copy passes to the row only here; on the earlier failure return, guid still
  // frees it.
  gRegisteredRows[gRegisteredCount++] = GuidNameRow{id, guid.Release(), nullptr};
  return EFI_SUCCESS;
}

VOID FreeRegisteredGuidNames() {
  // The cast is sound because each registered GUID is a pool copy made at registration.
  for (UINTN i = 0; i < gRegisteredCount; ++i) FreePool(const_cast<EFI_GUID *>(gRegisteredRows[i].Guid));
  FreePool(gRegisteredRows);
  gRegisteredRows = nullptr;
  gRegisteredCount = 0;
}
