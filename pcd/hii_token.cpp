/*
 * Moves HII token values between UEFI variables and the image. Reads go through RefreshHiiDefault,
 * which overlays the stored default with the variable's bytes; writes go through WriteHiiToken,
 * which always rewrites the whole variable. When the variable does not exist yet,
 * BuildDefaultVariableImage gathers the defaults of all tokens sharing it, so that creating it for
 * one token keeps the others' values.
 */
#include "hii_token.h"

#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "base/string.h"
#include "token_access.h"

namespace knobstore {

namespace {

// A variable created from the defaults, when the entry names no attributes, is kept from
// the operating system: it holds platform settings that only the firmware should change.
constexpr UINT32 NewVariableAttributes = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;

struct HiiVariableRef {
  HiiEntry Entry;
  const CHAR16 *Name;
  EFI_GUID Vendor;  // a copy: the image's GUID table need not suit every caller's alignment
};

// Gives false if either the entry or its name and GUID cannot be read; Ref may then be partly
// filled and must not be used.
bool ReadHiiVariableRef(const ImageToken &Token, const ResolvedToken &Resolved, HiiVariableRef *Ref) {
  const EFI_GUID *guid = nullptr;
  if (!ReadHiiEntry(*Token.Image, Resolved.Location, &Ref->Entry) ||
      !HiiVariable(*Token.Image, Ref->Entry, &Ref->Name, &guid))
    return false;
  CopyMem(&Ref->Vendor, guid, sizeof(EFI_GUID));
  return true;
}

}  // namespace

// Reports nothing: on any failure the default storage keeps its present bytes, and the reader gets
// those.
VOID RefreshHiiDefault(const ImageToken &Token, const ResolvedToken &Resolved, const TokenStorage &Storage,
                       UINTN Size) {
  HiiVariableRef ref{};
  if (!ReadHiiVariableRef(Token, Resolved, &ref)) return;
  UINTN variableSize = 0;
  // A probe with size 0 yields the variable's size. Any other status, such as EFI_NOT_FOUND, means
  // there is nothing to copy.
  if (gRT->GetVariable(ref.Name, &ref.Vendor, nullptr, &variableSize, nullptr) != EFI_BUFFER_TOO_SMALL) return;
  PoolPtr<UINT8> buffer(static_cast<UINT8 *>(AllocatePool(variableSize)));
  if (!buffer || EFI_ERROR(gRT->GetVariable(ref.Name, &ref.Vendor, nullptr, &variableSize, buffer.Get()))) return;
  // With Offset 4 and Size 4, a 6-byte variable is too short (8 > 6) and the default stands.
  // Passing this test also keeps the subtractions below from wrapping.
  if (variableSize < static_cast<UINT64>(Size) + ref.Entry.Offset) return;
  UINTN count = Size;
  if (count == 0) {
    count = TokenSize(Token);
    // A 16-byte token at offset 4 of a 10-byte variable gets 6 bytes.
    if (count > variableSize - ref.Entry.Offset) count = variableSize - ref.Entry.Offset;
  }
  // A getter wider than the token must not spill into the defaults that follow it.
  if (count > Storage.Size) count = Storage.Size;
  CopyMem(Storage.Address, buffer.Get() + ref.Entry.Offset, count);
}

EFI_STATUS WriteHiiToken(const ImageToken &Token, const ResolvedToken &Resolved, const VOID *Data, UINTN Size) {
  HiiVariableRef ref{};
  if (!ReadHiiVariableRef(Token, Resolved, &ref)) return EFI_NOT_FOUND;
  const UINTN end = static_cast<UINTN>(ref.Entry.Offset) + Size;
  UINTN variableSize = 0;
  UINT32 attributes = 0;
  PoolPtr<UINT8> buffer;
  UINTN bufferSize = 0;

  EFI_STATUS status = gRT->GetVariable(ref.Name, &ref.Vendor, nullptr, &variableSize, nullptr);
  if (status == EFI_BUFFER_TOO_SMALL || status == EFI_SUCCESS) {
    // Never shorter than the existing variable, so bytes of other tokens survive. If the variable
    // has 4 bytes and the token ends at 8, it grows to 8, and any gap is zero from the allocation.
    bufferSize = variableSize > end ? variableSize : end;
    buffer.Reset(static_cast<UINT8 *>(AllocateZeroPool(bufferSize)));
    if (!buffer) return EFI_OUT_OF_RESOURCES;
    status = gRT->GetVariable(ref.Name, &ref.Vendor, &attributes, &variableSize, buffer.Get());
    if (EFI_ERROR(status)) return status;
    if (ref.Entry.Attributes != 0) attributes = ref.Entry.Attributes;
  } else if (status == EFI_NOT_FOUND) {
    // The first pass only measures; the second, below, fills the buffer.
    UINTN defaults = BuildDefaultVariableImage(&ref.Vendor, ref.Name, nullptr, 0);
    bufferSize = defaults > end ? defaults : end;
    buffer.Reset(static_cast<UINT8 *>(AllocateZeroPool(bufferSize)));
    if (!buffer) return EFI_OUT_OF_RESOURCES;
    BuildDefaultVariableImage(&ref.Vendor, ref.Name, buffer.Get(), bufferSize);
    attributes = ref.Entry.Attributes != 0 ? ref.Entry.Attributes : NewVariableAttributes;
  } else {
    return status;
  }
  // Patched in last, over the old or default bytes.
  CopyMem(buffer.Get() + ref.Entry.Offset, Data, Size);
  return gRT->SetVariable(ref.Name, &ref.Vendor, attributes, bufferSize, buffer.Get());
}

UINTN BuildDefaultVariableImage(const EFI_GUID *Guid, const CHAR16 *Name, UINT8 *Buffer, UINTN BufferSize) {
  UINTN size = 0;
  for (UINTN number = 1; number <= gConfigDatabase.TotalCount; ++number) {
    ImageToken token{};
    ResolvedToken resolved{};
    HiiVariableRef ref{};
    if (!TokenOf(number, &token) || !ResolveForSku(token, CurrentSku(), &resolved) || !resolved.Word.IsHii() ||
        !ReadHiiVariableRef(token, resolved, &ref) || ref.Vendor != *Guid || StrCmp(ref.Name, Name) != 0)
      continue;
    // The caller WriteHiiToken runs under the database lock, hence TokenSize and not GetTokenSize,
    // which would take it again.
    const UINTN tokenSize = TokenSize(token);
    const UINTN end = static_cast<UINTN>(ref.Entry.Offset) + tokenSize;
    // Counted even without a buffer. Tokens of 4 bytes at offset 0 and 2 bytes at offset 8 give a
    // size of 10.
    if (end > size) size = end;
    TokenStorage storage{};
    if (Buffer == nullptr || end > BufferSize || !LocateTokenStorage(token, resolved, &storage)) continue;
    // Where tokens overlap, the one with the higher number is copied later and wins.
    CopyMem(Buffer + ref.Entry.Offset, storage.Address, tokenSize < storage.Size ? tokenSize : storage.Size);
  }
  return size;
}

}  // namespace knobstore
