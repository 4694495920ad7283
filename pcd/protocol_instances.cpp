/*
 * Adapts the token workers to the function tables of the four protocols. Calls by GUID and number
 * are either translated with ExTokenToLocal and sent through the by-number getter, or, for sets,
 * handed to SetTokenValueEx, which needs the original pair for the callbacks. The wrappers hold no
 * state; they supply the EFIAPI calling convention, the value widths and the pointer flag. The
 * tables at the end share the same wrappers, so a change to one wrapper shows in each table that
 * lists it.
 */
#include "protocol_instances.h"

#include "set_callbacks.h"
#include "token_access.h"
#include "token_enumeration.h"
#include "token_info.h"

namespace knobstore {

namespace {

VOID EFIAPI PcdSetSku(UINTN SkuId) { SetSku(SkuId); }
UINTN EFIAPI PcdGetSku() { return GetSku(); }

// The width passed must match the return type. ReadTokenValue gives 0 on failure, so a caller
// cannot tell an unreadable token from a stored 0.
UINT8 EFIAPI Get8ByNumber(UINTN TokenNumber) { return static_cast<UINT8>(ReadTokenValue(TokenNumber, 1)); }
UINT16 EFIAPI Get16ByNumber(UINTN TokenNumber) { return static_cast<UINT16>(ReadTokenValue(TokenNumber, 2)); }
UINT32 EFIAPI Get32ByNumber(UINTN TokenNumber) { return static_cast<UINT32>(ReadTokenValue(TokenNumber, 4)); }
UINT64 EFIAPI Get64ByNumber(UINTN TokenNumber) { return ReadTokenValue(TokenNumber, 8); }
// Size 0 asks for the token's current size, since a pointer read names no width.
VOID *EFIAPI GetPtrByNumber(UINTN TokenNumber) { return GetTokenValueAddress(TokenNumber, 0); }
// The first byte of the value, exactly as Get8ByNumber reads it.
BOOLEAN EFIAPI GetBoolByNumber(UINTN TokenNumber) { return static_cast<BOOLEAN>(ReadTokenValue(TokenNumber, 1)); }
UINTN EFIAPI GetSizeByNumber(UINTN TokenNumber) { return GetTokenSize(TokenNumber); }

// A pair that maps to no token becomes number 0, which the by-number getter answers with 0. The
// other getters by GUID work the same way.
UINT8 EFIAPI Get8(const EFI_GUID *Guid, UINTN TokenNumber) { return Get8ByNumber(ExTokenToLocal(Guid, TokenNumber)); }
UINT16 EFIAPI Get16(const EFI_GUID *Guid, UINTN TokenNumber) {
  return Get16ByNumber(ExTokenToLocal(Guid, TokenNumber));
}
UINT32 EFIAPI Get32(const EFI_GUID *Guid, UINTN TokenNumber) {
  return Get32ByNumber(ExTokenToLocal(Guid, TokenNumber));
}
UINT64 EFIAPI Get64(const EFI_GUID *Guid, UINTN TokenNumber) {
  return Get64ByNumber(ExTokenToLocal(Guid, TokenNumber));
}
// Here an unmapped pair gives a null pointer.
VOID *EFIAPI GetPtr(const EFI_GUID *Guid, UINTN TokenNumber) {
  return GetPtrByNumber(ExTokenToLocal(Guid, TokenNumber));
}
BOOLEAN EFIAPI GetBool(const EFI_GUID *Guid, UINTN TokenNumber) {
  return GetBoolByNumber(ExTokenToLocal(Guid, TokenNumber));
}
UINTN EFIAPI GetSize(const EFI_GUID *Guid, UINTN TokenNumber) {
  return GetSizeByNumber(ExTokenToLocal(Guid, TokenNumber));
}

// T decides the size: a UINT16 passes 2, and SetTokenValue refuses it unless the token's size is 2
// as well.
template <typename T>
EFI_STATUS SetByNumber(UINTN TokenNumber, T Value) {
  // The workers take the size by pointer because pointer sets may change it; for a scalar this
  // local copy is simply dropped.
  UINTN size = sizeof(T);
  return SetTokenValue(TokenNumber, &Value, &size, false);
}
// Note the argument order: the worker takes the number before the GUID, the protocols the GUID
// before the number.
template <typename T>
EFI_STATUS SetByGuid(const EFI_GUID *Guid, UINTN TokenNumber, T Value) {
  UINTN size = sizeof(T);
  return SetTokenValueEx(TokenNumber, Guid, &Value, &size, false);
}

// The parameter type picks the template instance, so changing it would also change the size that
// is written.
EFI_STATUS EFIAPI Set8ByNumber(UINTN TokenNumber, UINT8 Value) { return SetByNumber(TokenNumber, Value); }
EFI_STATUS EFIAPI Set16ByNumber(UINTN TokenNumber, UINT16 Value) { return SetByNumber(TokenNumber, Value); }
EFI_STATUS EFIAPI Set32ByNumber(UINTN TokenNumber, UINT32 Value) { return SetByNumber(TokenNumber, Value); }
EFI_STATUS EFIAPI Set64ByNumber(UINTN TokenNumber, UINT64 Value) { return SetByNumber(TokenNumber, Value); }
EFI_STATUS EFIAPI SetBoolByNumber(UINTN TokenNumber, BOOLEAN Value) { return SetByNumber(TokenNumber, Value); }
// SizeOfBuffer is passed through, not copied: when the data is too long, the caller finds the
// token's maximum in it.
EFI_STATUS EFIAPI SetPtrByNumber(UINTN TokenNumber, UINTN *SizeOfBuffer, VOID *Buffer) {
  return SetTokenValue(TokenNumber, Buffer, SizeOfBuffer, true);
}

EFI_STATUS EFIAPI Set8(const EFI_GUID *Guid, UINTN TokenNumber, UINT8 Value) {
  return SetByGuid(Guid, TokenNumber, Value);
}
EFI_STATUS EFIAPI Set16(const EFI_GUID *Guid, UINTN TokenNumber, UINT16 Value) {
  return SetByGuid(Guid, TokenNumber, Value);
}
EFI_STATUS EFIAPI Set32(const EFI_GUID *Guid, UINTN TokenNumber, UINT32 Value) {
  return SetByGuid(Guid, TokenNumber, Value);
}
EFI_STATUS EFIAPI Set64(const EFI_GUID *Guid, UINTN TokenNumber, UINT64 Value) {
  return SetByGuid(Guid, TokenNumber, Value);
}
EFI_STATUS EFIAPI SetBool(const EFI_GUID *Guid, UINTN TokenNumber, BOOLEAN Value) {
  return SetByGuid(Guid, TokenNumber, Value);
}
// The true flag selects the pointer rules, under which a shorter value than the maximum is
// accepted.
EFI_STATUS EFIAPI SetPtr(const EFI_GUID *Guid, UINTN TokenNumber, UINTN *SizeOfBuffer, VOID *Buffer) {
  return SetTokenValueEx(TokenNumber, Guid, Buffer, SizeOfBuffer, true);
}

// Guid may be null here, in which case TokenNumber is the database's own number.
EFI_STATUS EFIAPI PcdCallbackOnSet(const EFI_GUID *Guid, UINTN TokenNumber, EFI_PCD_PROTOCOL_CALLBACK Function) {
  return CallbackOnSet(Guid, TokenNumber, Function);
}
EFI_STATUS EFIAPI PcdCancelCallback(const EFI_GUID *Guid, UINTN TokenNumber, EFI_PCD_PROTOCOL_CALLBACK Function) {
  return CancelCallback(Guid, TokenNumber, Function);
}
EFI_STATUS EFIAPI PcdGetNextToken(const EFI_GUID *Guid, UINTN *TokenNumber) { return GetNextToken(Guid, TokenNumber); }
EFI_STATUS EFIAPI PcdGetNextTokenSpace(const EFI_GUID **Guid) { return GetNextTokenSpace(Guid); }

EFI_STATUS EFIAPI PcdGetInfoByNumber(UINTN TokenNumber, EFI_PCD_INFO *PcdInfo) {
  return GetInfoByNumber(TokenNumber, PcdInfo);
}
EFI_STATUS EFIAPI PcdGetInfo(const EFI_GUID *Guid, UINTN TokenNumber, EFI_PCD_INFO *PcdInfo) {
  return GetInfo(Guid, TokenNumber, PcdInfo);
}

}  // namespace

// Filled by position, so the order must follow the structure's members. PcdCallbackOnSet and
// PcdCancelCallback have the same signature, and the compiler would not notice if they were
// swapped.
PcdTokenProtocol gPcdTokenProtocol = {
    PcdSetSku,
    Get8ByNumber, Get16ByNumber, Get32ByNumber, Get64ByNumber, GetPtrByNumber, GetBoolByNumber, GetSizeByNumber,
    Get8, Get16, Get32, Get64, GetPtr, GetBool, GetSize,
    Set8ByNumber, Set16ByNumber, Set32ByNumber, Set64ByNumber, SetPtrByNumber, SetBoolByNumber,
    Set8, Set16, Set32, Set64, SetPtr, SetBool,
    PcdCallbackOnSet, PcdCancelCallback, PcdGetNextToken, PcdGetNextTokenSpace,
};

// Has no by-number group: its token functions are the ones that take a GUID.
EFI_PCD_PROTOCOL gEfiPcdProtocol = {
    PcdSetSku, Get8, Get16, Get32, Get64, GetPtr, GetBool, GetSize, Set8, Set16, Set32, Set64, SetPtr, SetBool,
    PcdCallbackOnSet, PcdCancelCallback, PcdGetNextToken, PcdGetNextTokenSpace,
};

GetPcdInfoProtocol gGetPcdInfoProtocol = {PcdGetInfoByNumber, PcdGetInfo, PcdGetSku};

// The same two functions as in the table above, without the by-number query.
EFI_GET_PCD_INFO_PROTOCOL gEfiGetPcdInfoProtocol = {PcdGetInfo, PcdGetSku};

}  // namespace knobstore
