// A growable buffer of IFR opcodes and the creators for the opcodes our pages build at
// run time. Every creator returns the address of the opcode it wrote inside the buffer,
// or NULL when the buffer could not grow (the buffer is then left as it was).
#pragma once
#include "efi/hii_ifr.h"
#include "efi/hii_package.h"
#include "forms/form_store.h"

struct OpcodeBuffer {
  UINT8 *Buffer;
  UINTN Capacity;
  UINTN Used;
};

// The form-extension GUID that label opcodes carry.
inline constexpr EFI_GUID gFormExtensionGuid =
    EFI_GUID_INIT(0x0f0b1735, 0x87a0, 0x4193, 0xb2, 0x66, 0x53, 0x8c, 0x38, 0xaf, 0x48, 0xce);
#define FORM_EXTENSION_LABEL 0x00

// Form-set classes the pages look for (beside the platform-setup class of efi/).
inline constexpr EFI_GUID gFrontPageFormSetClassGuid =
    EFI_GUID_INIT(0xe58809f8, 0xfbc1, 0x48e2, 0x88, 0x3a, 0xa3, 0x0f, 0xdc, 0x4b, 0x44, 0x1e);

// A new buffer with 512 bytes of room, or NULL when memory is short.
OpcodeBuffer *NewOpcodeBuffer();
VOID FreeOpcodeBuffer(OpcodeBuffer *Buf);
// A whole forms package in a buffer, as PublishPackageList takes it: the buffer starts with
// room for the package's 32-bit length and its header, and TakeFormsPackage fills both in
// and hands the bytes over (a pool buffer the caller frees; the record is freed). With
// Complete FALSE (a creator failed) everything is freed and the result is NULL.
OpcodeBuffer *NewFormsPackageBuffer();
UINT8 *TakeFormsPackage(OpcodeBuffer *Buf, bool Complete);

// Room for Size more bytes at the end: the address where they go, NULL when the buffer
// cannot grow. A buffer that must grow grows by Size + 512 bytes.
UINT8 *ReserveOpcodeSpace(OpcodeBuffer *Buf, UINTN Size);

// Appends an opcode from a template of Length bytes: OpCode, Length + Extra and the
// scope bit are set in the template first, then Length + Extra bytes are reserved and
// the template's Length bytes copied; the caller fills the Extra bytes.
UINT8 *AppendRawOpcode(OpcodeBuffer *Buf, VOID *Template, UINT8 OpCode, UINTN Length, UINTN Extra, BOOLEAN Scope);

UINT8 *CreateLabelOpcode(OpcodeBuffer *Buf, UINT16 LabelNumber);
UINT8 *CreateGotoOpcode(OpcodeBuffer *Buf, EFI_FORM_ID FormId, EFI_STRING_ID Prompt, EFI_STRING_ID Help,
                        UINT8 QuestionFlags, EFI_QUESTION_ID QuestionId);
// A reference to another form set (its first form); FormSetGuid NULL makes a plain
// reference to form 0, DevicePath 0 one without a device path.
UINT8 *CreateGotoFormSetOpcode(OpcodeBuffer *Buf, EFI_STRING_ID Prompt, EFI_STRING_ID Help,
                               EFI_QUESTION_ID QuestionId, const EFI_GUID *FormSetGuid, EFI_STRING_ID DevicePath);
// The check box lives in gFormStore's buffer.
UINT8 *CreateCheckBoxOpcode(OpcodeBuffer *Buf, EFI_QUESTION_ID QuestionId, UINT16 VarOffset, EFI_STRING_ID Prompt,
                            EFI_STRING_ID Help, UINT8 QuestionFlags, UINT8 CheckBoxFlags);
// SizeCode 0-3 stores 1, 2, 4 or 8 bytes; Options holds the option opcodes, which follow
// the one-of inside its scope, closed by an END.
UINT8 *CreateOneOfOpcode(OpcodeBuffer *Buf, EFI_QUESTION_ID QuestionId, EFI_VARSTORE_ID VarStoreId,
                         UINT16 VarOffset, EFI_STRING_ID Prompt, EFI_STRING_ID Help, UINT8 QuestionFlags,
                         UINT8 SizeCode, const OpcodeBuffer *Options);
UINT8 *CreateOneOfOptionOpcode(OpcodeBuffer *Buf, EFI_STRING_ID Option, UINT8 Flags, UINT8 Type, UINT64 Value);
UINT8 *CreateActionOpcode(OpcodeBuffer *Buf, EFI_QUESTION_ID QuestionId, EFI_STRING_ID Prompt, EFI_STRING_ID Help);
UINT8 *CreateSubtitleOpcode(OpcodeBuffer *Buf, EFI_STRING_ID Prompt, BOOLEAN Scope);
UINT8 *CreateEndOpcode(OpcodeBuffer *Buf);
