// dmpstore's save file: records written and read back (see the header for the layout).
#include "variable_save_file.h"

#include "base/byte_order.h"
#include "base/globals.h"
#include "base/memory.h"
#include "base/pool.h"
#include "base/string.h"

namespace {

// Builds a save file in memory record by record, and turns such bytes back into a list of nodes.
// Append, NodeOf and ReadVariableSaveFile share the size constants below, so a change of layout
// has to be made on both sides. Reading checks a record's bounds, then its name, then its CRC, and
// only then copies it out; the first failure drops the nodes read so far.
constexpr UINT64 SizeFields = 8;    // NameSize and DataSize
constexpr UINT64 GuidAndAttributes = 20;
constexpr UINT64 CrcField = 4;
constexpr UINT64 RecordOverhead = SizeFields + GuidAndAttributes + CrcField;

UINT32 Crc32Of(const UINT8 *Bytes, UINTN Size) {
  UINT32 crc = 0;
  if (EFI_ERROR(gBS->CalculateCrc32(Bytes, Size, &crc))) return 0;
  return crc;
}

// A name of NameSize bytes is sound when it is whole UCS-2 characters and its only NUL
// is its last one.
bool NameIsSound(const UINT8 *Name, UINT32 NameSize) {
  if (NameSize < sizeof(CHAR16) || NameSize % sizeof(CHAR16) != 0) return false;
  UINT32 count = NameSize / sizeof(CHAR16);
  for (UINT32 i = 0; i < count; ++i) {
    // Read bytewise because a record can start at an odd offset when the data before it had an odd
    // size.
    bool nul = ReadLittleEndian16(Name + i * sizeof(CHAR16)) == 0;
    // NUL and last position must coincide: "A", NUL passes, while "A", NUL, NUL fails at i = 1.
    if (nul != (i + 1 == count)) return false;
  }
  return true;
}

// The node of one checked record: name and data copied behind it.
LoadedVariableNode *NodeOf(const UINT8 *Record, UINT32 NameSize, UINT32 DataSize) {
  // One block holds node, name and data, so a single FreePool in FreeLoadedVariables releases all
  // three.
  UINTN bytes = sizeof(LoadedVariableNode) + static_cast<UINTN>(NameSize) + static_cast<UINTN>(DataSize);
  auto *node = static_cast<LoadedVariableNode *>(AllocateZeroPool(bytes));
  if (node == nullptr) return nullptr;
  node->Signature = LoadedVariableSignature;
  node->Name = reinterpret_cast<CHAR16 *>(node + 1);
  node->Data = reinterpret_cast<UINT8 *>(node->Name) + NameSize;
  const UINT8 *at = Record + SizeFields;
  CopyMem(node->Name, at, NameSize);
  at += NameSize;
  CopyMem(&node->Guid, at, sizeof(EFI_GUID));
  node->Attributes = ReadLittleEndian32(at + sizeof(EFI_GUID));
  node->DataSize = DataSize;
  CopyMem(node->Data, at + GuidAndAttributes, DataSize);
  return node;
}

}  // namespace

VariableSaveImage::~VariableSaveImage() { FreePool(bytes_); }

EFI_STATUS VariableSaveImage::Append(const CHAR16 *Name, const EFI_GUID &Guid, UINT32 Attributes, const VOID *Data,
                                     UINTN DataSize) {
  UINT64 nameSize = StrSize(Name);
  if (nameSize > 0xFFFFFFFFu || DataSize > 0xFFFFFFFFu) return EFI_OUT_OF_RESOURCES;
  UINT64 recordSize = RecordOverhead + nameSize + DataSize;
  // Subtracting on the right keeps the test itself from wrapping, and makes the sum for needed fit
  // in UINTN.
  if (recordSize > ~static_cast<UINTN>(0) - size_) return EFI_OUT_OF_RESOURCES;
  UINTN needed = size_ + static_cast<UINTN>(recordSize);
  if (needed > capacity_) {
    // Doubles from at least 4096: with 4000 bytes used, a 200-byte record needs 4200 and the
    // capacity becomes 8192.
    UINTN capacity = capacity_ < 4096 ? 4096 : capacity_;
    while (capacity < needed) capacity = capacity > ~static_cast<UINTN>(0) / 2 ? needed : capacity * 2;
    auto *grown = static_cast<UINT8 *>(ReallocatePool(size_, capacity, bytes_));
    if (grown == nullptr) return EFI_OUT_OF_RESOURCES;
    bytes_ = grown;
    capacity_ = capacity;
  }
  UINT8 *record = bytes_ + size_;
  WriteLittleEndian32(record, static_cast<UINT32>(nameSize));
  WriteLittleEndian32(record + 4, static_cast<UINT32>(DataSize));
  UINT8 *at = record + SizeFields;
  CopyMem(at, Name, static_cast<UINTN>(nameSize));
  at += nameSize;
  CopyMem(at, &Guid, sizeof(EFI_GUID));
  WriteLittleEndian32(at + sizeof(EFI_GUID), Attributes);
  at += GuidAndAttributes;
  if (DataSize > 0) CopyMem(at, Data, DataSize);
  at += DataSize;
  // The CRC goes last because it covers the finished record except itself. A 6-byte name and 2
  // data bytes make 40 bytes, with the CRC at offset 36.
  WriteLittleEndian32(at, Crc32Of(record, static_cast<UINTN>(recordSize - CrcField)));
  size_ = needed;
  return EFI_SUCCESS;
}

EFI_STATUS ReadVariableSaveFile(const UINT8 *Bytes, UINTN Size, LoadedVariableList &Variables) {
  UINTN position = 0;
  EFI_STATUS status = EFI_SUCCESS;
  while (position < Size) {
    UINT64 left = Size - position;
    const UINT8 *record = Bytes + position;
    if (left < SizeFields) {
      status = EFI_VOLUME_CORRUPTED;
      break;
    }
    UINT32 nameSize = ReadLittleEndian32(record);
    UINT32 dataSize = ReadLittleEndian32(record + 4);
    // 64-bit sums of 32-bit sizes cannot wrap.
    UINT64 recordSize = RecordOverhead + nameSize + dataSize;
    // The size test must come first: it keeps NameIsSound and the CRC inside the file.
    if (recordSize > left || !NameIsSound(record + SizeFields, nameSize)) {
      status = EFI_VOLUME_CORRUPTED;
      break;
    }
    UINTN covered = static_cast<UINTN>(recordSize - CrcField);
    if (Crc32Of(record, covered) != ReadLittleEndian32(record + covered)) {
      status = EFI_VOLUME_CORRUPTED;
      break;
    }
    LoadedVariableNode *node = NodeOf(record, nameSize, dataSize);
    if (node == nullptr) {
      status = EFI_OUT_OF_RESOURCES;
      break;
    }
    Variables.InsertTail(*node);
    // A record takes at least 32 bytes and no more than are left, so the loop advances and ends
    // exactly at Size.
    position += static_cast<UINTN>(recordSize);
  }
  // Also drops nodes the caller already had in the list.
  if (EFI_ERROR(status)) FreeLoadedVariables(Variables);
  return status;
}

VOID FreeLoadedVariables(LoadedVariableList &Variables) {
  for (LoadedVariableNode &node : Variables) {
    LoadedVariableList::Remove(node);
    FreePool(&node);
  }
}
