// Configuration headers of the image's store and the match of requests against them.
#include "base/guards.h"
#include "base/memory.h"
#include "base/string.h"
#include "forms/config_strings.h"
#include "forms/form_store.h"
#include "support/device_path.h"

namespace {

constexpr CHAR16 kDigits[] = u"0123456789abcdef";

CHAR16 *PutText(CHAR16 *At, const CHAR16 *Text) {
  while (*Text) *At++ = *Text++;
  return At;
}

// Writes the high digit first, so the byte 0x3A becomes "3a". The result is the position after the
// last digit; no terminator is written, which lets the caller chain the pieces.
CHAR16 *PutHexBytes(CHAR16 *At, const UINT8 *Bytes, UINTN Count) {
  for (UINTN i = 0; i < Count; ++i) {
    *At++ = kDigits[Bytes[i] >> 4];
    *At++ = kDigits[Bytes[i] & 0xF];
  }
  return At;
}

}  // namespace

CHAR16 *BuildStoreConfigHeader(EFI_HANDLE DriverHandle) {
  const CHAR16 *name = gFormStore.Name ? gFormStore.Name : u"";
  const EFI_DEVICE_PATH_PROTOCOL *path = nullptr;
  UINTN path_size = 0;
  if (DriverHandle) {
    path = GetHandleDevicePath(DriverHandle);
    if (!path) return nullptr;
    path_size = GetDevicePathSize(path);
    if (path_size == 0) return nullptr;
  }
  const UINTN name_length = StrLen(name);
  // Counts characters: the three tags take 5, 6 and 6, and a byte takes two digits. A
  // two-character name without a path gives 5 + 32 + 6 + 8 + 6 + 0 = 57, and the allocation adds
  // one for the terminator. Any change to the text written below must be matched here.
  const UINTN length = 5 + 2 * sizeof(EFI_GUID) + 6 + 4 * name_length + 6 + 2 * path_size;
  CHAR16 *header = static_cast<CHAR16 *>(AllocatePool((length + 1) * sizeof(CHAR16)));
  if (!header) return nullptr;
  CHAR16 *at = PutText(header, u"GUID=");
  at = PutHexBytes(at, reinterpret_cast<const UINT8 *>(&gFormStore.Guid), sizeof(EFI_GUID));
  at = PutText(at, u"&NAME=");
  for (UINTN i = 0; i < name_length; ++i) {
    // The high byte goes first, so 'A' (0x0041) is written as "0041", unlike the GUID, whose bytes
    // keep their memory order.
    const UINT8 bytes[2] = {static_cast<UINT8>(name[i] >> 8), static_cast<UINT8>(name[i])};
    at = PutHexBytes(at, bytes, 2);
  }
  at = PutText(at, u"&PATH=");
  // Without a handle, path is null and path_size is 0, so nothing is read or written here.
  at = PutHexBytes(at, reinterpret_cast<const UINT8 *>(path), path_size);
  *at = 0;
  return header;
}

BOOLEAN CompareConfigSegment(const CHAR16 *A, const CHAR16 *B, const CHAR16 *StartTag, const CHAR16 *EndTag) {
  if (!A || !B || !StartTag || !EndTag) return FALSE;
  const CHAR16 *a_start = StrStr(A, StartTag);
  const CHAR16 *b_start = StrStr(B, StartTag);
  if (!a_start || !b_start) return FALSE;
  // The search for the end begins behind the start tag, so the tag's own text cannot be taken for
  // the end.
  const CHAR16 *a_end = StrStr(a_start + StrLen(StartTag), EndTag);
  const CHAR16 *b_end = StrStr(b_start + StrLen(StartTag), EndTag);
  if (!a_end || !b_end) return FALSE;
  const UINTN length = static_cast<UINTN>(a_end - a_start);
  if (length != static_cast<UINTN>(b_end - b_start)) return FALSE;
  // The comparison is exact, so hexadecimal digits in upper case do not match the lower case that
  // BuildStoreConfigHeader writes.
  return CompareMem(a_start, b_start, length * sizeof(CHAR16)) == 0;
}

BOOLEAN IsConfigRequestForStore(const CHAR16 *Request) {
  if (!Request) return FALSE;
  // No handle is needed because the PATH value is never compared; the header only has to contain
  // the "&PATH=" tag that ends the name.
  PoolPtr<CHAR16> header(BuildStoreConfigHeader(nullptr));
  if (!header) return FALSE;
  return CompareConfigSegment(Request, header.Get(), u"GUID=", u"&NAME=") &&
         CompareConfigSegment(Request, header.Get(), u"&NAME=", u"&PATH=");
}
