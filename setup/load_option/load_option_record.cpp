// Load-option records in memory: building, comparing, freeing, and reading the boot order.
#include "base/guards.h"
#include "base/memory.h"
#include "base/pool.h"
#include "base/string.h"
#include "efi/global_variable.h"
#include "load_option/load_option.h"
#include "support/device_path.h"

// Builds, frees and compares load-option records, each of which owns pool copies of its
// description, device path and optional data. LoadBootOptionsFromOrder walks the boot order, reads
// each option into an array and hands that array to the caller, who releases it with
// FreeLoadOptionArray. A record must be freed before it is built again, because building clears
// the old pointers without freeing them.
EFI_STATUS BuildLoadOptionRecord(LoadOptionRecord *Record, UINT64 Number, LoadOptionKind Kind, UINT32 Attributes,
                                 const CHAR16 *Description, const EFI_DEVICE_PATH_PROTOCOL *FilePath,
                                 const VOID *OptionalData, UINT32 OptionalDataSize) {
  if (Record == nullptr || Description == nullptr || FilePath == nullptr || Kind >= LoadOptionKindCount ||
      (OptionalData == nullptr) != (OptionalDataSize == 0))
    return EFI_INVALID_PARAMETER;
  if (GetDevicePathSize(FilePath) == 0) return EFI_INVALID_PARAMETER;
  ZeroMem(Record, sizeof *Record);
  PoolPtr<CHAR16> description(StrDuplicate(Description));
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> path(DuplicateDevicePath(FilePath));
  PoolPtr<UINT8> data;
  if (OptionalDataSize != 0) data.Reset(static_cast<UINT8 *>(AllocateCopyPool(OptionalDataSize, OptionalData)));
  // All copies are checked before the record takes one, so on failure the guards free those that
  // succeeded and the record stays zeroed.
  if (!description || !path || (OptionalDataSize != 0 && !data)) return EFI_OUT_OF_RESOURCES;
  Record->Number = Number;
  Record->Kind = Kind;
  Record->Attributes = Attributes;
  Record->Description = description.Release();
  Record->FilePath = path.Release();
  Record->OptionalData = data.Release();
  Record->OptionalDataSize = OptionalDataSize;
  return EFI_SUCCESS;
}

EFI_STATUS FreeLoadOptionRecord(LoadOptionRecord *Record) {
  if (Record == nullptr) return EFI_NOT_FOUND;
  FreePool(Record->Description);
  FreePool(Record->FilePath);
  FreePool(Record->OptionalData);
  // Cleared so the record no longer points at freed memory; Number, Kind and Attributes keep their
  // values.
  Record->Description = nullptr;
  Record->FilePath = nullptr;
  Record->OptionalData = nullptr;
  Record->OptionalDataSize = 0;
  return EFI_SUCCESS;
}

EFI_STATUS FreeLoadOptionArray(LoadOptionRecord *Array, UINTN Count) {
  if (Array == nullptr) return EFI_NOT_FOUND;
  // The records lie inside the one block, so their buffers must go before the array itself.
  for (UINTN i = 0; i < Count; ++i) FreeLoadOptionRecord(&Array[i]);
  FreePool(Array);
  return EFI_SUCCESS;
}

namespace {

// Compares content only: the numbers play no part, so Boot0001 and Boot0005 with equal content are
// the same option.
BOOLEAN SameOption(const LoadOptionRecord &Key, const LoadOptionRecord &Other) {
  if (Key.Kind != Other.Kind || Key.Attributes != Other.Attributes) return FALSE;
  // A null description counts as an empty one.
  const CHAR16 *keyText = Key.Description ? Key.Description : u"";
  const CHAR16 *otherText = Other.Description ? Other.Description : u"";
  if (StrCmp(keyText, otherText) != 0) return FALSE;
  // Sizes first: a shorter path must not be read past its end.
  UINTN keySize = GetDevicePathSize(Key.FilePath);
  if (keySize != GetDevicePathSize(Other.FilePath) || CompareMem(Key.FilePath, Other.FilePath, keySize) != 0)
    return FALSE;
  if (Key.OptionalDataSize != Other.OptionalDataSize) return FALSE;
  // With both sizes zero the data pointers may be null, so they are not compared.
  return Key.OptionalDataSize == 0 || CompareMem(Key.OptionalData, Other.OptionalData, Key.OptionalDataSize) == 0;
}

}  // namespace

INTN FindLoadOptionInArray(const LoadOptionRecord *Key, const LoadOptionRecord *Array, UINTN Count) {
  if (Key == nullptr || Array == nullptr) return -1;
  for (UINTN i = 0; i < Count; ++i)
    if (SameOption(*Key, Array[i])) return static_cast<INTN>(i);
  return -1;
}

EFI_STATUS LoadBootOptionsFromOrder(LoadOptionRecord **Array, UINTN *Count) {
  if (Array == nullptr || Count == nullptr) return EFI_INVALID_PARAMETER;
  *Array = nullptr;
  *Count = 0;
  UINT16 *order = nullptr;
  UINTN entries = 0;
  EFI_STATUS status = ReadLoadOptionOrder(LoadOptionBoot, &order, &entries);
  // An empty order is a success with a null array and a zero count.
  if (EFI_ERROR(status) || entries == 0) return status;
  PoolPtr<UINT16> ownedOrder(order);
  // This guard frees the block but not the buffers inside the records, so no failure may be
  // returned once a record has been read.
  PoolPtr<LoadOptionRecord> records(AllocateZeroPoolOf<LoadOptionRecord>(entries));
  if (!records) return EFI_OUT_OF_RESOURCES;

  UINTN read = 0;
  // The loop walks its own copy of the order, so purging an entry from the variable does not shift
  // the entries still to be read.
  for (UINTN i = 0; i < entries; ++i) {
    CHAR16 name[LoadOptionNameLength];
    FormatLoadOptionName(LoadOptionBoot, order[i], name);
    // A failed read leaves its slot for the next option: order 3, 1, 2 with 1 missing gives the
    // records 3, 2.
    status = ReadLoadOptionVariable(name, &gEfiGlobalVariableGuid, &records.Get()[read]);
    if (status == EFI_SUCCESS) {
      ++read;
      continue;
    }
    // Only a missing or malformed option is purged; a failing read says nothing about it.
    if (status == EFI_NOT_FOUND || status == EFI_INVALID_PARAMETER) DeleteLoadOptionVariable(order[i], LoadOptionBoot);
  }
  if (read == 0) return EFI_SUCCESS;
  if (read < entries) {
    // A successful ReallocatePool has freed the old block, so the guard must let go of it before
    // it takes the new one.
    auto *shrunk = static_cast<LoadOptionRecord *>(
        ReallocatePool(entries * sizeof(LoadOptionRecord), read * sizeof(LoadOptionRecord), records.Get()));
    // Without memory to shrink, the larger block serves as well.
    if (shrunk) {
      (void)records.Release();
      records.Reset(shrunk);
    }
  }
  *Array = records.Release();
  *Count = read;
  return EFI_SUCCESS;
}
