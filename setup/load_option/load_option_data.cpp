// The stored EFI_LOAD_OPTION layout: checking and taking it apart, and building it.
#include "base/guards.h"
#include "base/memory.h"
#include "base/pool.h"
#include "base/string.h"
#include "load_option/load_option.h"
#include "support/device_path.h"

namespace {

constexpr UINTN HeaderSize = 6;  // Attributes and FilePathListLength

// Put together from single bytes, so the value may lie at an odd address.
UINT16 ReadU16(const UINT8 *Bytes) { return static_cast<UINT16>(Bytes[0] | (Bytes[1] << 8)); }
UINT32 ReadU32(const UINT8 *Bytes) {
  return static_cast<UINT32>(Bytes[0]) | (static_cast<UINT32>(Bytes[1]) << 8) |
         (static_cast<UINT32>(Bytes[2]) << 16) | (static_cast<UINT32>(Bytes[3]) << 24);
}
void WriteU16(UINT8 *Bytes, UINT16 Value) {
  Bytes[0] = static_cast<UINT8>(Value);
  Bytes[1] = static_cast<UINT8>(Value >> 8);
}
void WriteU32(UINT8 *Bytes, UINT32 Value) {
  for (UINTN i = 0; i < 4; ++i) Bytes[i] = static_cast<UINT8>(Value >> (8 * i));
}

}  // namespace

// View is written only after the checks have passed. Its pointers are good for as long as Data is.
EFI_STATUS ParseLoadOptionData(const VOID *Data, UINTN Size, LoadOptionView *View) {
  if (Data == nullptr || View == nullptr || Size <= HeaderSize) return EFI_INVALID_PARAMETER;
  const UINT8 *bytes = static_cast<const UINT8 *>(Data);
  UINT16 pathLength = ReadU16(bytes + 4);

  // The description's NUL must lie inside the data; its characters are read bytewise.
  UINTN descriptionSize = 0;
  for (UINTN at = HeaderSize;; at += 2) {
    if (at + 2 > Size) return EFI_INVALID_PARAMETER;
    // For "Hi" the characters are at 6 and 8 and the NUL at 10, so descriptionSize is 10 + 2 - 6 =
    // 6 and the path starts at 12.
    if (ReadU16(bytes + at) == 0) {
      descriptionSize = at + 2 - HeaderSize;
      break;
    }
  }
  // The loop ended with the NUL inside Size, so this subtraction cannot wrap.
  if (pathLength == 0 || Size - HeaderSize - descriptionSize < pathLength) return EFI_INVALID_PARAMETER;
  const auto *path = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(bytes + HeaderSize + descriptionSize);
  // This must come before GetDevicePathSize below, which is given no length to stop at.
  if (!CheckDevicePathLengths(path, pathLength)) return EFI_INVALID_PARAMETER;

  View->Attributes = ReadU32(bytes);
  View->FilePathListLength = pathLength;
  View->Description = reinterpret_cast<const CHAR16 *>(bytes + HeaderSize);
  View->DescriptionSize = descriptionSize;
  View->FilePath = path;
  View->FilePathSize = GetDevicePathSize(path);
  // Optional data starts after the full FilePathListLength, even if the End Entire node comes
  // earlier and FilePathSize is smaller.
  UINTN used = HeaderSize + descriptionSize + pathLength;
  View->OptionalDataSize = Size - used;
  View->OptionalData = View->OptionalDataSize != 0 ? bytes + used : nullptr;
  return EFI_SUCCESS;
}

// Builds the layout that ParseLoadOptionData takes apart. After the check of the two result
// pointers, a failure leaves them at null and 0.
EFI_STATUS SerializeLoadOption(UINT32 Attributes, const CHAR16 *Description, const EFI_DEVICE_PATH_PROTOCOL *FilePath,
                               const VOID *OptionalData, UINTN OptionalDataSize, VOID **Data, UINTN *Size) {
  if (Data == nullptr || Size == nullptr) return EFI_INVALID_PARAMETER;
  *Data = nullptr;
  *Size = 0;
  if ((OptionalData == nullptr) != (OptionalDataSize == 0)) return EFI_INVALID_PARAMETER;
  // A size of 0 stands for a path that cannot be measured, and it is refused below.
  UINTN pathSize = GetDevicePathSize(FilePath);
  // FilePathListLength is 16 bits: a longer path would be stored cut short.
  if (pathSize == 0 || pathSize > 0xFFFF) return EFI_INVALID_PARAMETER;
  if (Description == nullptr) Description = u"";
  UINTN descriptionSize = StrSize(Description);
  if (descriptionSize == 0) return EFI_INVALID_PARAMETER;
  UINTN size = HeaderSize + descriptionSize + pathSize;
  // Tested by subtraction because the sum itself could wrap and lead to a block that is too small.
  if (OptionalDataSize > ~static_cast<UINTN>(0) - size) return EFI_INVALID_PARAMETER;
  size += OptionalDataSize;

  // "Hi", a 20-byte path and 5 bytes of optional data take 6 + 6 + 20 + 5 = 37 bytes. The guard
  // owns the block until Release hands it to the caller.
  PoolPtr<UINT8> buffer(static_cast<UINT8 *>(AllocatePool(size)));
  if (!buffer) return EFI_OUT_OF_RESOURCES;
  UINT8 *at = buffer.Get();
  WriteU32(at, Attributes);
  // The cast loses nothing, since pathSize was limited to 0xFFFF above.
  WriteU16(at + 4, static_cast<UINT16>(pathSize));
  at += HeaderSize;
  CopyMem(at, Description, descriptionSize);
  at += descriptionSize;
  CopyMem(at, FilePath, pathSize);
  at += pathSize;
  if (OptionalDataSize != 0) CopyMem(at, OptionalData, OptionalDataSize);
  *Data = buffer.Release();
  *Size = size;
  return EFI_SUCCESS;
}
