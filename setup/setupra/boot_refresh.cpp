// Boot options for the devices found now: one per removable then fixed Block I/O device
// (not partitions), per file system without Block I/O, and per Load File device; the
// options made earlier for devices now gone are deleted.
#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "base/string.h"
#include "boot.h"
#include "boot_options.h"
#include "efi/protocol/block_io.h"
#include "efi/protocol/load_file.h"
#include "efi/protocol/simple_file_system.h"
#include "load_option/load_option.h"
#include "setupra_guids.h"
#include "support/device_path.h"
#include "support/print.h"

namespace {

// A growable array of created options.
struct Candidates {
  LoadOptionRecord *Records = nullptr;
  // Counts the finished records; slots from here up to Capacity are uninitialized, and the
  // destructor must not reach them.
  UINTN Count = 0;
  UINTN Capacity = 0;
  ~Candidates() { FreeLoadOptionArray(Records, Count); }
};

// A device without a path or description, or one met when memory is short, is left out without an
// error.
VOID AddCandidate(Candidates *List, EFI_HANDLE Handle) {
  EFI_DEVICE_PATH_PROTOCOL *path = GetHandleDevicePath(Handle);
  if (!path) return;
  PoolPtr<CHAR16> description(BuildBootDescription(Handle));
  if (!description) return;
  if (List->Count == List->Capacity) {
    // Room grows 8, 16, 32 and so on: the ninth device finds Count and Capacity both 8 and gets 16
    // slots. The list takes the new array and capacity only when the allocation worked.
    const UINTN capacity = List->Capacity ? List->Capacity * 2 : 8;
    auto *grown = static_cast<LoadOptionRecord *>(ReallocatePool(List->Capacity * sizeof(LoadOptionRecord),
                                                                 capacity * sizeof(LoadOptionRecord), List->Records));
    if (!grown) return;
    List->Records = grown;
    List->Capacity = capacity;
  }
  // Attribute 1 marks the option active, and the GUID as optional data is what IsAutoCreated looks
  // for on a later refresh. Count rises only on success, so a failed slot is used again.
  if (BuildLoadOptionRecord(&List->Records[List->Count], LoadOptionNoNumber, LoadOptionBoot, 1, description.Get(), path,
                            &gAutoCreatedOptionGuid, sizeof gAutoCreatedOptionGuid) == EFI_SUCCESS)
    ++List->Count;
}

VOID HandlesWith(const EFI_GUID &Protocol, UINTN *Count, EFI_HANDLE **Handles) {
  *Count = 0;
  *Handles = nullptr;
  // On failure both outputs are reset, so callers can loop over zero handles without a check.
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &Protocol, nullptr, Count, Handles))) {
    *Count = 0;
    *Handles = nullptr;
  }
}

bool HasProtocol(EFI_HANDLE Handle, const EFI_GUID &Protocol) {
  VOID *interface = nullptr;
  return !EFI_ERROR(gBS->HandleProtocol(Handle, &Protocol, &interface));
}

VOID FindCandidates(Candidates *List) {
  UINTN count = 0;
  EFI_HANDLE *raw = nullptr;
  HandlesWith(gEfiBlockIoProtocolGuid, &count, &raw);
  PoolPtr<EFI_HANDLE> blocks(raw);
  // Two passes over the same handles put removable devices ahead of fixed ones, which is also the
  // order in which new options are added. A fixed disk fails the test in pass 1 and is taken in
  // pass 0.
  for (int removablePass = 1; removablePass >= 0; --removablePass) {
    for (UINTN i = 0; i < count; ++i) {
      VOID *interface = nullptr;
      if (EFI_ERROR(gBS->HandleProtocol(blocks[i], &gEfiBlockIoProtocolGuid, &interface))) continue;
      const EFI_BLOCK_IO_MEDIA *media = static_cast<EFI_BLOCK_IO_PROTOCOL *>(interface)->Media;
      if (!media || media->LogicalPartition || media->RemovableMedia != (removablePass == 1)) continue;
      AddCandidate(List, blocks[i]);
    }
  }
  HandlesWith(gEfiSimpleFileSystemProtocolGuid, &count, &raw);
  // Takes ownership of the handle array before raw is filled again.
  PoolPtr<EFI_HANDLE> fileSystems(raw);
  for (UINTN i = 0; i < count; ++i)
    if (!HasProtocol(fileSystems[i], gEfiBlockIoProtocolGuid)) AddCandidate(List, fileSystems[i]);
  HandlesWith(gEfiLoadFileProtocolGuid, &count, &raw);
  PoolPtr<EFI_HANDLE> loadFiles(raw);
  for (UINTN i = 0; i < count; ++i)
    if (!IsPathOfThisApplication(GetHandleDevicePath(loadFiles[i]))) AddCandidate(List, loadFiles[i]);
}

// Equal descriptions get " 2", " 3", ... after the first.
VOID NumberDuplicateDescriptions(Candidates *List) {
  // Three records called "UEFI Disk" become "UEFI Disk", "UEFI Disk 2" and "UEFI Disk 3". The
  // later rounds then find no equal text. If a numbered text can't be made, the record keeps its
  // old one.
  for (UINTN i = 0; i < List->Count; ++i) {
    PoolPtr<CHAR16> first(StrDuplicate(List->Records[i].Description));
    if (!first) continue;
    UINTN counter = 2;
    for (UINTN j = i + 1; j < List->Count; ++j) {
      if (StrCmp(List->Records[j].Description, first.Get()) != 0) continue;
      CHAR16 *numbered = AppendFormatted(nullptr, u"%s %d", first.Get(), counter++);
      if (!numbered) continue;
      FreePool(List->Records[j].Description);
      List->Records[j].Description = numbered;
    }
  }
}

bool IsAutoCreated(const LoadOptionRecord &Record) {
  return Record.OptionalDataSize == sizeof gAutoCreatedOptionGuid &&
         CompareMem(Record.OptionalData, &gAutoCreatedOptionGuid, sizeof gAutoCreatedOptionGuid) == 0;
}

bool IsBbsPath(const EFI_DEVICE_PATH_PROTOCOL *Path) { return Path && Path->Type == 5 && Path->SubType == 1; }

}  // namespace

VOID RefreshAllBootOptions() {
  Candidates created;
  FindCandidates(&created);
  // Before the comparison with the stored options, since these are the texts that get stored.
  NumberDuplicateDescriptions(&created);

  LoadOptionRecord *existing = nullptr;
  UINTN existingCount = 0;
  LoadBootOptionsFromOrder(&existing, &existingCount);
  for (UINTN i = 0; i < existingCount; ++i) {
    const LoadOptionRecord &option = existing[i];
    // Options without the marker belong to the user and are passed over here, whether their device
    // is present or not.
    if (!IsAutoCreated(option) || IsBbsPath(option.FilePath)) continue;
    if (FindLoadOptionInArray(&option, created.Records, created.Count) < 0)
      DeleteLoadOptionVariable(option.Number, LoadOptionBoot);
  }
  // Options already stored are not written again. The array read before the deletions still
  // serves: what was deleted had no match among the created records.
  for (UINTN i = 0; i < created.Count; ++i) {
    if (FindLoadOptionInArray(&created.Records[i], existing, existingCount) < 0)
      AddLoadOptionVariable(&created.Records[i]);
  }
  FreeLoadOptionArray(existing, existingCount);
}
