// dmpstore's save file: one record per variable, one after another, all integers
// little-endian:
//   u32 NameSize (UCS-2 name bytes with the NUL), u32 DataSize, Name, GUID (16 bytes),
//   u32 Attributes, Data, u32 CRC-32 of everything before it in the record.
// A record is NameSize + DataSize + 32 bytes.
#pragma once
#include "base/list.h"
#include "efi/status.h"

constexpr UINT32 LoadedVariableSignature = 0x7373645F;  // "_dss"

// One record read back; the name and data live right behind it in the same allocation.
struct LoadedVariableNode {
  UINT32 Signature;
  CHAR16 *Name;
  EFI_GUID Guid;
  UINT32 Attributes;
  UINT32 DataSize;
  UINT8 *Data;
  LIST_ENTRY Link;
};
using LoadedVariableList = List<LoadedVariableNode, &LoadedVariableNode::Link>;

// The bytes of a save file as it is built, in a pool buffer that grows.
class VariableSaveImage {
 public:
  VariableSaveImage() = default;
  VariableSaveImage(const VariableSaveImage &) = delete;
  VariableSaveImage &operator=(const VariableSaveImage &) = delete;
  ~VariableSaveImage();

  // Appends the record of one variable. EFI_OUT_OF_RESOURCES (nothing appended) when
  // memory runs out or the sizes do not fit the record's 32-bit fields.
  EFI_STATUS Append(const CHAR16 *Name, const EFI_GUID &Guid, UINT32 Attributes, const VOID *Data, UINTN DataSize);
  const UINT8 *Bytes() const { return bytes_; }
  UINTN Size() const { return size_; }

 private:
  UINT8 *bytes_ = nullptr;
  UINTN size_ = 0;
  UINTN capacity_ = 0;
};

// Reads every record of Bytes into Variables (file order), checking each record's sizes
// against the bytes left, its name (even size, one NUL, at its end) and its CRC before
// anything is kept. EFI_VOLUME_CORRUPTED for a malformed file, EFI_OUT_OF_RESOURCES;
// on either the list is left empty.
EFI_STATUS ReadVariableSaveFile(const UINT8 *Bytes, UINTN Size, LoadedVariableList &Variables);
// Frees every node of the list.
VOID FreeLoadedVariables(LoadedVariableList &Variables);
