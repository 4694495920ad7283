// Configuration-database token protocols: the PI EFI_PCD_PROTOCOL (tokens named by
// token-space GUID and number) and the wider PcdTokenProtocol, which also takes the
// database's own token numbers without a GUID.
#pragma once
#include "efi/system_table.h"

// Defines two function tables over one kind of store: numbered configuration tokens that are read,
// written, watched and enumerated. The first table names a token by GUID and number; the second
// repeats those calls and adds forms that take a bare database number. Both share the same
// function types for the GUID forms, so a signature change affects both. No member takes a This
// pointer, so the state lies behind the functions and not in the table. The asserts fix each
// table's slot order.
#define EFI_PCD_PROTOCOL_GUID \
  EFI_GUID_INIT(0x13a3f0f6, 0x264a, 0x3ef0, 0xf2, 0xe0, 0xde, 0xc5, 0x12, 0x34, 0x2f, 0x34)
#define PCD_TOKEN_PROTOCOL_GUID \
  EFI_GUID_INIT(0x11b34006, 0xd85b, 0x4d0a, 0xa2, 0x90, 0xd5, 0xa5, 0x71, 0x31, 0x0e, 0xf7)

// Called before a token is written: the GUID and ex token number when the set came by
// GUID, NULL and the database token number when it came by number.
typedef VOID(EFIAPI *EFI_PCD_PROTOCOL_CALLBACK)(const EFI_GUID *Guid, UINTN CallBackToken, VOID *TokenData,
                                                UINTN TokenDataSize);

// Selects the SKU whose values later calls see. It returns nothing, so a caller cannot learn from
// it whether the ID was accepted.
typedef VOID(EFIAPI *EFI_PCD_PROTOCOL_SET_SKU)(UINTN SkuId);

// The getters return the value itself with no status, so a failed lookup cannot be told apart from
// a value. Choose the getter that matches the token's declared type.
typedef UINT8(EFIAPI *EFI_PCD_PROTOCOL_GET_8)(const EFI_GUID *Guid, UINTN TokenNumber);
typedef UINT16(EFIAPI *EFI_PCD_PROTOCOL_GET_16)(const EFI_GUID *Guid, UINTN TokenNumber);
typedef UINT32(EFIAPI *EFI_PCD_PROTOCOL_GET_32)(const EFI_GUID *Guid, UINTN TokenNumber);
typedef UINT64(EFIAPI *EFI_PCD_PROTOCOL_GET_64)(const EFI_GUID *Guid, UINTN TokenNumber);
// Returns the address of the token's data, not a copy for the caller to free; GetSize tells how
// many bytes are there.
typedef VOID *(EFIAPI *EFI_PCD_PROTOCOL_GET_POINTER)(const EFI_GUID *Guid, UINTN TokenNumber);
typedef BOOLEAN(EFIAPI *EFI_PCD_PROTOCOL_GET_BOOLEAN)(const EFI_GUID *Guid, UINTN TokenNumber);
// Gives the current size in bytes, which matters most for pointer tokens, since the other types
// have a fixed width.
typedef UINTN(EFIAPI *EFI_PCD_PROTOCOL_GET_SIZE)(const EFI_GUID *Guid, UINTN TokenNumber);

// Unlike the getters, the setters report failure, so check the status: a token may be unknown,
// fixed or of another size.
typedef EFI_STATUS(EFIAPI *EFI_PCD_PROTOCOL_SET_8)(const EFI_GUID *Guid, UINTN TokenNumber, UINT8 Value);
typedef EFI_STATUS(EFIAPI *EFI_PCD_PROTOCOL_SET_16)(const EFI_GUID *Guid, UINTN TokenNumber, UINT16 Value);
typedef EFI_STATUS(EFIAPI *EFI_PCD_PROTOCOL_SET_32)(const EFI_GUID *Guid, UINTN TokenNumber, UINT32 Value);
typedef EFI_STATUS(EFIAPI *EFI_PCD_PROTOCOL_SET_64)(const EFI_GUID *Guid, UINTN TokenNumber, UINT64 Value);
// SizeOfBuffer is in and out. It gives the number of bytes to store, and if that exceeds the
// token's room, the call fails and writes back the largest size allowed.
typedef EFI_STATUS(EFIAPI *EFI_PCD_PROTOCOL_SET_POINTER)(const EFI_GUID *Guid, UINTN TokenNumber,
                                                         UINTN *SizeOfBuffer, VOID *Buffer);
typedef EFI_STATUS(EFIAPI *EFI_PCD_PROTOCOL_SET_BOOLEAN)(const EFI_GUID *Guid, UINTN TokenNumber, BOOLEAN Value);

// Guid may be NULL: the token number is then the database's own.
typedef EFI_STATUS(EFIAPI *EFI_PCD_PROTOCOL_CALLBACK_ON_SET)(const EFI_GUID *Guid, UINTN TokenNumber,
                                                             EFI_PCD_PROTOCOL_CALLBACK CallBackFunction);
// Pass the same Guid, TokenNumber and function that were registered; the three together identify
// the callback to remove.
typedef EFI_STATUS(EFIAPI *EFI_PCD_PROTOCOL_CANCEL_CALLBACK)(const EFI_GUID *Guid, UINTN TokenNumber,
                                                             EFI_PCD_PROTOCOL_CALLBACK CallBackFunction);
// Steps through one token space: start with *TokenNumber at 0 and pass each result back in. A NULL
// Guid walks the tokens that have no token space.
typedef EFI_STATUS(EFIAPI *EFI_PCD_PROTOCOL_GET_NEXT_TOKEN)(const EFI_GUID *Guid, UINTN *TokenNumber);
// Steps through the token spaces: start with *Guid at NULL. The call replaces the caller's
// pointer, not the GUID it points to.
typedef EFI_STATUS(EFIAPI *EFI_PCD_PROTOCOL_GET_NEXT_TOKEN_SPACE)(const EFI_GUID **Guid);

// Callers reach each member by its position, so the order is part of the interface. Here every
// getter and setter takes a GUID.
struct EFI_PCD_PROTOCOL {
  EFI_PCD_PROTOCOL_SET_SKU SetSku;
  EFI_PCD_PROTOCOL_GET_8 Get8;
  EFI_PCD_PROTOCOL_GET_16 Get16;
  EFI_PCD_PROTOCOL_GET_32 Get32;
  EFI_PCD_PROTOCOL_GET_64 Get64;
  EFI_PCD_PROTOCOL_GET_POINTER GetPtr;
  EFI_PCD_PROTOCOL_GET_BOOLEAN GetBool;
  EFI_PCD_PROTOCOL_GET_SIZE GetSize;
  EFI_PCD_PROTOCOL_SET_8 Set8;
  EFI_PCD_PROTOCOL_SET_16 Set16;
  EFI_PCD_PROTOCOL_SET_32 Set32;
  EFI_PCD_PROTOCOL_SET_64 Set64;
  EFI_PCD_PROTOCOL_SET_POINTER SetPtr;
  EFI_PCD_PROTOCOL_SET_BOOLEAN SetBool;
  EFI_PCD_PROTOCOL_CALLBACK_ON_SET CallbackOnSet;
  EFI_PCD_PROTOCOL_CANCEL_CALLBACK CancelCallback;
  EFI_PCD_PROTOCOL_GET_NEXT_TOKEN GetNextToken;
  EFI_PCD_PROTOCOL_GET_NEXT_TOKEN_SPACE GetNextTokenSpace;
};
// The 18 slots are SetSku, 7 getters, 6 setters and 4 callback and enumeration members. GetSize is
// slot 7, at 56, so the setters begin at 64.
static_assert(sizeof(EFI_PCD_PROTOCOL) == 18 * 8 && offsetof(EFI_PCD_PROTOCOL, Get8) == 8 &&
              offsetof(EFI_PCD_PROTOCOL, GetSize) == 56 && offsetof(EFI_PCD_PROTOCOL, Set8) == 64 &&
              offsetof(EFI_PCD_PROTOCOL, SetBool) == 104 && offsetof(EFI_PCD_PROTOCOL, CallbackOnSet) == 112 &&
              offsetof(EFI_PCD_PROTOCOL, GetNextTokenSpace) == 136);

// Members that take the database's own token number.
typedef UINT8(EFIAPI *PCD_TOKEN_GET_8_BY_NUMBER)(UINTN TokenNumber);
// The ByNumber types differ from the GUID ones only in lacking the Guid argument. The same token
// can have different numbers in the two forms, so never carry a number from one to the other.
typedef UINT16(EFIAPI *PCD_TOKEN_GET_16_BY_NUMBER)(UINTN TokenNumber);
typedef UINT32(EFIAPI *PCD_TOKEN_GET_32_BY_NUMBER)(UINTN TokenNumber);
typedef UINT64(EFIAPI *PCD_TOKEN_GET_64_BY_NUMBER)(UINTN TokenNumber);
typedef VOID *(EFIAPI *PCD_TOKEN_GET_POINTER_BY_NUMBER)(UINTN TokenNumber);
typedef BOOLEAN(EFIAPI *PCD_TOKEN_GET_BOOLEAN_BY_NUMBER)(UINTN TokenNumber);
typedef UINTN(EFIAPI *PCD_TOKEN_GET_SIZE_BY_NUMBER)(UINTN TokenNumber);
typedef EFI_STATUS(EFIAPI *PCD_TOKEN_SET_8_BY_NUMBER)(UINTN TokenNumber, UINT8 Value);
typedef EFI_STATUS(EFIAPI *PCD_TOKEN_SET_16_BY_NUMBER)(UINTN TokenNumber, UINT16 Value);
typedef EFI_STATUS(EFIAPI *PCD_TOKEN_SET_32_BY_NUMBER)(UINTN TokenNumber, UINT32 Value);
typedef EFI_STATUS(EFIAPI *PCD_TOKEN_SET_64_BY_NUMBER)(UINTN TokenNumber, UINT64 Value);
// SizeOfBuffer is in and out here too, so it must point to a variable that may be changed.
typedef EFI_STATUS(EFIAPI *PCD_TOKEN_SET_POINTER_BY_NUMBER)(UINTN TokenNumber, UINTN *SizeOfBuffer, VOID *Buffer);
typedef EFI_STATUS(EFIAPI *PCD_TOKEN_SET_BOOLEAN_BY_NUMBER)(UINTN TokenNumber, BOOLEAN Value);

// A wider table with its own order, not an extension of EFI_PCD_PROTOCOL. Get8 sits at 64 here but
// at 8 there, so a pointer to one must never be cast to the other.
struct PcdTokenProtocol {
  EFI_PCD_PROTOCOL_SET_SKU SetSku;

  // Slots 1 to 7: reads by database number.
  PCD_TOKEN_GET_8_BY_NUMBER Get8ByNumber;
  PCD_TOKEN_GET_16_BY_NUMBER Get16ByNumber;
  PCD_TOKEN_GET_32_BY_NUMBER Get32ByNumber;
  PCD_TOKEN_GET_64_BY_NUMBER Get64ByNumber;
  PCD_TOKEN_GET_POINTER_BY_NUMBER GetPtrByNumber;
  PCD_TOKEN_GET_BOOLEAN_BY_NUMBER GetBoolByNumber;
  PCD_TOKEN_GET_SIZE_BY_NUMBER GetSizeByNumber;

  // Slots 8 to 14: the same reads by GUID and token number, in the same order, so each lies seven
  // slots after its ByNumber partner.
  EFI_PCD_PROTOCOL_GET_8 Get8;
  EFI_PCD_PROTOCOL_GET_16 Get16;
  EFI_PCD_PROTOCOL_GET_32 Get32;
  EFI_PCD_PROTOCOL_GET_64 Get64;
  EFI_PCD_PROTOCOL_GET_POINTER GetPtr;
  EFI_PCD_PROTOCOL_GET_BOOLEAN GetBool;
  EFI_PCD_PROTOCOL_GET_SIZE GetSize;

  // Slots 15 to 20: writes by database number. There are six against seven reads because a size
  // has no setter.
  PCD_TOKEN_SET_8_BY_NUMBER Set8ByNumber;
  PCD_TOKEN_SET_16_BY_NUMBER Set16ByNumber;
  PCD_TOKEN_SET_32_BY_NUMBER Set32ByNumber;
  PCD_TOKEN_SET_64_BY_NUMBER Set64ByNumber;
  PCD_TOKEN_SET_POINTER_BY_NUMBER SetPtrByNumber;
  PCD_TOKEN_SET_BOOLEAN_BY_NUMBER SetBoolByNumber;

  // Slots 21 to 26: the same writes by GUID, each six slots after its partner.
  EFI_PCD_PROTOCOL_SET_8 Set8;
  EFI_PCD_PROTOCOL_SET_16 Set16;
  EFI_PCD_PROTOCOL_SET_32 Set32;
  EFI_PCD_PROTOCOL_SET_64 Set64;
  EFI_PCD_PROTOCOL_SET_POINTER SetPtr;
  EFI_PCD_PROTOCOL_SET_BOOLEAN SetBool;

  // These four have no ByNumber form because a NULL Guid already selects tokens known by database
  // number.
  EFI_PCD_PROTOCOL_CALLBACK_ON_SET CallbackOnSet;
  EFI_PCD_PROTOCOL_CANCEL_CALLBACK CancelCallback;
  EFI_PCD_PROTOCOL_GET_NEXT_TOKEN GetNextToken;
  EFI_PCD_PROTOCOL_GET_NEXT_TOKEN_SPACE GetNextTokenSpace;
};
// The 31 slots are 1 + 7 + 7 + 6 + 6 + 4. Checking the first and last member of the groups catches
// an insertion or a swap across a group boundary, though not a swap within one.
static_assert(sizeof(PcdTokenProtocol) == 31 * 8 && offsetof(PcdTokenProtocol, Get8ByNumber) == 8 &&
              offsetof(PcdTokenProtocol, GetBoolByNumber) == 6 * 8 &&
              offsetof(PcdTokenProtocol, Get8) == 8 * 8 && offsetof(PcdTokenProtocol, GetSize) == 14 * 8 &&
              offsetof(PcdTokenProtocol, Set8ByNumber) == 15 * 8 &&
              offsetof(PcdTokenProtocol, SetBoolByNumber) == 20 * 8 && offsetof(PcdTokenProtocol, Set8) == 21 * 8 &&
              offsetof(PcdTokenProtocol, SetBool) == 26 * 8 &&
              offsetof(PcdTokenProtocol, CallbackOnSet) == 27 * 8 &&
              offsetof(PcdTokenProtocol, GetNextTokenSpace) == 30 * 8);
