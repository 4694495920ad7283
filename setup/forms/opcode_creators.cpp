/*
 * Turns prompts, question ids and values into IFR opcodes at the end of an OpcodeBuffer. Each
 * creator fills a zeroed template on the stack, so a field it leaves alone is stored as 0, and
 * AppendRawOpcode adds the header and copies the bytes. The one-of is the composite case: it joins
 * several appends and takes them back if one fails.
 */
#include "base/byte_order.h"
#include "base/memory.h"
#include "forms/opcode_buffer.h"

namespace {

#pragma pack(push, 1)
// Packed because the bytes go into the buffer as they stand: 2 of header, 16 of GUID, 1 and 2 make
// 21, and padding would shift Number.
struct LabelOpcode {
  EFI_IFR_OP_HEADER Header;
  EFI_GUID Guid;
  UINT8 ExtendOpCode;
  UINT16 Number;
};
#pragma pack(pop)
static_assert(sizeof(LabelOpcode) == 21);

// The part that question opcodes have in common. A VarStoreId of 0 means the question has no
// storage behind it, as for references and actions.
EFI_IFR_QUESTION_HEADER Question(EFI_STRING_ID Prompt, EFI_STRING_ID Help, EFI_QUESTION_ID QuestionId,
                                 EFI_VARSTORE_ID VarStoreId, UINT16 VarOffset, UINT8 Flags) {
  EFI_IFR_QUESTION_HEADER question{};
  question.Header.Prompt = Prompt;
  question.Header.Help = Help;
  question.QuestionId = QuestionId;
  question.VarStoreId = VarStoreId;
  question.VarStoreInfo.VarOffset = VarOffset;
  question.Flags = Flags;
  return question;
}


}  // namespace

UINT8 *CreateLabelOpcode(OpcodeBuffer *Buf, UINT16 LabelNumber) {
  LabelOpcode label{};
  label.Guid = gFormExtensionGuid;
  label.ExtendOpCode = FORM_EXTENSION_LABEL;
  label.Number = LabelNumber;
  return AppendRawOpcode(Buf, &label, EFI_IFR_GUID_OP, sizeof label, 0, FALSE);
}

UINT8 *CreateGotoOpcode(OpcodeBuffer *Buf, EFI_FORM_ID FormId, EFI_STRING_ID Prompt, EFI_STRING_ID Help,
                        UINT8 QuestionFlags, EFI_QUESTION_ID QuestionId) {
  EFI_IFR_REF ref{};
  ref.Question = Question(Prompt, Help, QuestionId, 0, 0, QuestionFlags);
  ref.FormId = FormId;
  return AppendRawOpcode(Buf, &ref, EFI_IFR_REF_OP, sizeof ref, 0, FALSE);
}

UINT8 *CreateGotoFormSetOpcode(OpcodeBuffer *Buf, EFI_STRING_ID Prompt, EFI_STRING_ID Help,
                               EFI_QUESTION_ID QuestionId, const EFI_GUID *FormSetGuid, EFI_STRING_ID DevicePath) {
  EFI_IFR_REF4 ref{};
  ref.Question = Question(Prompt, Help, QuestionId, 0, 0, 0);
  // The longer reference layouts extend the shorter one, so one REF4 template serves all three and
  // the length picks the form: 15 bytes plain, 33 with the form-set GUID, 35 with the device path
  // too. The length is also how a reader of the opcode tells them apart.
  UINTN length = sizeof(EFI_IFR_REF);
  if (FormSetGuid) {
    ref.FormSetId = *FormSetGuid;
    ref.DevicePath = DevicePath;
    length = DevicePath ? sizeof(EFI_IFR_REF4) : sizeof(EFI_IFR_REF3);
  }
  return AppendRawOpcode(Buf, &ref, EFI_IFR_REF_OP, length, 0, FALSE);
}

UINT8 *CreateCheckBoxOpcode(OpcodeBuffer *Buf, EFI_QUESTION_ID QuestionId, UINT16 VarOffset, EFI_STRING_ID Prompt,
                            EFI_STRING_ID Help, UINT8 QuestionFlags, UINT8 CheckBoxFlags) {
  EFI_IFR_CHECKBOX box{};
  // The store id is read at this moment, so gFormStore must have its VarStoreId before the opcode
  // is created.
  box.Question = Question(Prompt, Help, QuestionId, gFormStore.VarStoreId, VarOffset, QuestionFlags);
  box.Flags = CheckBoxFlags;
  return AppendRawOpcode(Buf, &box, EFI_IFR_CHECKBOX_OP, sizeof box, 0, FALSE);
}

UINT8 *CreateOneOfOpcode(OpcodeBuffer *Buf, EFI_QUESTION_ID QuestionId, EFI_VARSTORE_ID VarStoreId,
                         UINT16 VarOffset, EFI_STRING_ID Prompt, EFI_STRING_ID Help, UINT8 QuestionFlags,
                         UINT8 SizeCode, const OpcodeBuffer *Options) {
  if (!Buf || SizeCode > EFI_IFR_NUMERIC_SIZE_8 || !Options || (Options->Used && !Options->Buffer)) return nullptr;
  EFI_IFR_ONE_OF one_of{};
  one_of.Question = Question(Prompt, Help, QuestionId, VarStoreId, VarOffset, QuestionFlags);
  // The low two bits of the flags give the storage width, and the three range values follow at
  // that width: after 14 fixed bytes, SizeCode 0 makes an opcode of 17 bytes and SizeCode 3 one of
  // 38. The range values stay 0.
  one_of.Flags = SizeCode;
  // Minimum, maximum and step, each as wide as the stored value.
  const UINTN length = offsetof(EFI_IFR_ONE_OF, data) + 3 * (static_cast<UINTN>(1) << SizeCode);
  // All or nothing: the one-of, its options and the END are reserved together.
  const UINTN start = Buf->Used;
  UINT8 *at = AppendRawOpcode(Buf, &one_of, EFI_IFR_ONE_OF_OP, length, 0, TRUE);
  if (!at) return nullptr;
  // An empty option list reserves 0 bytes and still gets an address, so it does not count as a
  // failure.
  UINT8 *options = ReserveOpcodeSpace(Buf, Options->Used);
  UINT8 *end = options ? CreateEndOpcode(Buf) : nullptr;
  if (!end) {
    // Putting Used back drops whatever was appended; a buffer that has grown meanwhile keeps its
    // larger capacity.
    Buf->Used = start;
    return nullptr;
  }
  // The later reservations may have moved the block, so the addresses are worked out again from
  // the start offset instead of using the one from the first append.
  CopyMem(Buf->Buffer + start + length, Options->Buffer, Options->Used);
  return Buf->Buffer + start;
}

UINT8 *CreateOneOfOptionOpcode(OpcodeBuffer *Buf, EFI_STRING_ID Option, UINT8 Flags, UINT8 Type, UINT64 Value) {
  // A size of 0 marks a type whose value cannot be stored here, and no option is written.
  const UINTN size = IfrValueSize(Type);
  if (size == 0) return nullptr;
  EFI_IFR_ONE_OF_OPTION option{};
  option.Option = Option;
  option.Flags = Flags & (EFI_IFR_OPTION_DEFAULT | EFI_IFR_OPTION_DEFAULT_MFG);
  option.Type = Type;
  UINT8 bytes[8];
  // Only the low bytes that the type needs are kept: 0x1234 with a 2-byte type is stored as 34 12,
  // and the opcode is 6 + 2 = 8 bytes long.
  WriteLittleEndian64(bytes, Value);
  CopyMem(&option.Value, bytes, size);
  return AppendRawOpcode(Buf, &option, EFI_IFR_ONE_OF_OPTION_OP, offsetof(EFI_IFR_ONE_OF_OPTION, Value) + size, 0,
                         FALSE);
}

UINT8 *CreateActionOpcode(OpcodeBuffer *Buf, EFI_QUESTION_ID QuestionId, EFI_STRING_ID Prompt, EFI_STRING_ID Help) {
  EFI_IFR_ACTION action{};
  // An action stores nothing; the callback flag is what makes the browser report its selection to
  // the driver.
  action.Question = Question(Prompt, Help, QuestionId, 0, 0, EFI_IFR_FLAG_CALLBACK);
  action.QuestionConfig = 0;
  return AppendRawOpcode(Buf, &action, EFI_IFR_ACTION_OP, sizeof action, 0, FALSE);
}

// With Scope TRUE the subtitle opens a scope that the caller must close with CreateEndOpcode after
// the nested opcodes.
UINT8 *CreateSubtitleOpcode(OpcodeBuffer *Buf, EFI_STRING_ID Prompt, BOOLEAN Scope) {
  EFI_IFR_SUBTITLE subtitle{};
  subtitle.Statement.Prompt = Prompt;
  return AppendRawOpcode(Buf, &subtitle, EFI_IFR_SUBTITLE_OP, sizeof subtitle, 0, Scope);
}

UINT8 *CreateEndOpcode(OpcodeBuffer *Buf) {
  EFI_IFR_END end{};
  return AppendRawOpcode(Buf, &end, EFI_IFR_END_OP, sizeof end, 0, FALSE);
}
