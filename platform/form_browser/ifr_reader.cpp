/*
 * Turns one form set of a forms package into the arrays of a FormSet. ReadFormSet copies the
 * package and runs a Reader over the copy: Run cuts the stream into opcodes, Take records each one
 * and pushes a scope when the opcode opens one, and Pop undoes that state at the matching END. The
 * open form, question and conditions are kept as reader state, which is how an option or a default
 * finds its question. Statements, options and defaults refer to each other by index.
 * ReleaseFormSet frees the result, including one left half filled by a failure.
 */
#include "ifr_reader.h"

#include "base/byte_order.h"
#include "base/memory.h"
#include "base/pool.h"

namespace browser {

namespace {

// Bounds both the scope stack and the list of open conditions. A 65th nested scope makes the
// package malformed.
constexpr UINTN kMaxDepth = 64;
// The form-extension GUID opcodes of banner lines: GUID, extension 1, title, line, alignment.
constexpr EFI_GUID kFormExtensionGuid =
    EFI_GUID_INIT(0x0f0b1735, 0x87a0, 0x4193, 0xb2, 0x66, 0x53, 0x8c, 0x38, 0xaf, 0x48, 0xce);
constexpr UINT8 kBannerExtension = 1;
// 2 header bytes, 16 for the GUID, 1 for the extension, 2 each for title and line and 1 for the
// alignment make 24.
constexpr UINTN kBannerOpcodeLength = 24;
#define EFI_IFR_DEFAULTSTORE_OP 0x5C
#define EFI_IFR_DEFAULT_OP 0x5B

// Tells Pop what to undo when the scope ends. Index has a meaning only for forms and questions.
enum class ScopeKind : UINT8 { kOther, kFormSet, kForm, kQuestion, kCondition, kSkippedFormSet };
struct Scope {
  ScopeKind Kind;
  UINTN Index;
};


// Little-endian: the bytes 34 12 are taken from the last to the first and give 0x1234. A size of
// zero gives zero.
UINT64 ReadValue(const UINT8 *At, UINTN Size) {
  UINT64 value = 0;
  for (UINTN i = Size; i > 0; --i) value = (value << 8) | At[i - 1];
  return value;
}

// The length each statement opcode needs at least.
UINTN MinimumLength(UINT8 OpCode) {
  switch (OpCode) {
    case EFI_IFR_SUBTITLE_OP: return sizeof(EFI_IFR_SUBTITLE);
    case EFI_IFR_TEXT_OP: return sizeof(EFI_IFR_TEXT);
    // The shortest kind of reference, which has only the question header; AddStatement reads the
    // longer kinds by their length.
    case EFI_IFR_REF_OP: return sizeof(EFI_IFR_REF5);
    case EFI_IFR_CHECKBOX_OP: return sizeof(EFI_IFR_CHECKBOX);
    case EFI_IFR_ONE_OF_OP:
    // Room for three one-byte values, the smallest case. AddStatement checks again once the flags
    // have told the real width.
    case EFI_IFR_NUMERIC_OP: return offsetof(EFI_IFR_NUMERIC, data) + 3;
    case EFI_IFR_STRING_OP: return sizeof(EFI_IFR_STRING);
    case EFI_IFR_PASSWORD_OP: return sizeof(EFI_IFR_PASSWORD);
    case EFI_IFR_ORDERED_LIST_OP: return sizeof(EFI_IFR_ORDERED_LIST);
    case EFI_IFR_ACTION_OP: return sizeof(EFI_IFR_ACTION_1);
    case EFI_IFR_DATE_OP: return sizeof(EFI_IFR_DATE);
    case EFI_IFR_TIME_OP: return sizeof(EFI_IFR_TIME);
    case EFI_IFR_RESET_BUTTON_OP: return sizeof(EFI_IFR_RESET_BUTTON);
    default: return 0;
  }
}

// Subtitle, text and reset button are the statements left out. They have no question header, so
// this list must agree with the early returns in AddStatement.
bool IsQuestionOpcode(UINT8 OpCode) {
  switch (OpCode) {
    case EFI_IFR_REF_OP:
    case EFI_IFR_CHECKBOX_OP:
    case EFI_IFR_ONE_OF_OP:
    case EFI_IFR_NUMERIC_OP:
    case EFI_IFR_STRING_OP:
    case EFI_IFR_PASSWORD_OP:
    case EFI_IFR_ORDERED_LIST_OP:
    case EFI_IFR_ACTION_OP:
    case EFI_IFR_DATE_OP:
    case EFI_IFR_TIME_OP:
      return true;
    default:
      return false;
  }
}

// Makes a single pass and fills the output as it goes, so a failed Run leaves the entries made up
// to that point.
class Reader {
 public:
  Reader(const UINT8 *Package, UINTN Size, const EFI_GUID *Wanted, FormSet *Out)
      : bytes_(Package), size_(Size), wanted_(Wanted), out_(Out) {}

  EFI_STATUS Run() {
    for (UINTN offset = sizeof(EFI_HII_PACKAGE_HEADER); offset < size_;) {
      // The two header bytes must be there before the length in them can be trusted as a step.
      if (size_ - offset < sizeof(EFI_IFR_OP_HEADER)) return EFI_INVALID_PARAMETER;
      const auto *op = reinterpret_cast<const EFI_IFR_OP_HEADER *>(bytes_ + offset);
      if (op->Length < sizeof(EFI_IFR_OP_HEADER) || op->Length > size_ - offset) return EFI_INVALID_PARAMETER;
      // Take moves the offset itself, because it may have to look ahead from the end of the
      // opcode.
      EFI_STATUS status = Take(bytes_ + offset, op->Length, op->OpCode, op->Scope, &offset);
      if (EFI_ERROR(status)) return status;
    }
    // A scope still open at the end means an END is absent. This is tested before the search
    // result, so a malformed package is reported as such even when the form set was not in it.
    if (depth_ != 0) return EFI_INVALID_PARAMETER;
    if (!found_) return EFI_NOT_FOUND;
    if (out_->Forms.Count() == 0) return EFI_NOT_FOUND;
    // A reference may name a form that comes later in the package, so this has to wait until the
    // forms have been collected.
    MarkUnusableReferences();
    return EFI_SUCCESS;
  }

 private:
  bool Inside() const { return in_set_; }

  EFI_STATUS Push(ScopeKind Kind, UINTN Index) {
    if (depth_ == kMaxDepth) return EFI_INVALID_PARAMETER;
    scopes_[depth_++] = {Kind, Index};
    return EFI_SUCCESS;
  }

  EFI_STATUS Pop() {
    // An END without an open scope would otherwise run the stack below zero.
    if (depth_ == 0) return EFI_INVALID_PARAMETER;
    const Scope scope = scopes_[--depth_];
    switch (scope.Kind) {
      case ScopeKind::kFormSet:
        in_set_ = false;
        break;
      case ScopeKind::kForm: {
        Form &form = out_->Forms[scope.Index];
        // Forms do not nest, so a form's statements lie side by side: a first index of 5 and 9
        // statements by now make 4.
        form.StatementCount = out_->Statements.Count() - form.FirstStatement;
        form_open_ = false;
        break;
      }
      case ScopeKind::kQuestion:
        // Done at the end of the scope because the options, which decide an ordered list's width,
        // come inside it.
        FinishQuestion(out_->Statements[scope.Index]);
        question_ = kNone;
        break;
      case ScopeKind::kCondition:
        // Scopes close innermost first, so lowering the count drops exactly the condition that
        // ends here.
        --active_count_;
        break;
      default:
        break;
    }
    return EFI_SUCCESS;
  }

  void FinishQuestion(Statement &s) {
    switch (s.OpCode) {
      case EFI_IFR_ORDERED_LIST_OP: {
        // The first option's type sets the element size: two-byte values and 8 containers take 16
        // bytes. A list without options, or with a type of no known size, counts one byte an
        // element.
        const UINTN size = s.OptionCount ? IfrValueSize(out_->Options[s.FirstOption].Type) : 1;
        s.Width = static_cast<UINT16>((size ? size : 1) * s.MaxContainers);
        break;
      }
      default:
        break;
    }
  }

  // The expression that follows a condition opcode: the expression opcodes after it.
  EFI_STATUS ReadExpression(UINTN Start, UINTN *Length) {
    // This only looks ahead to measure. A six-byte comparison followed by a checkbox gives a
    // length of 6, and the opcode that ends the expression is not counted.
    UINTN offset = Start;
    UINTN depth = 0;
    while (offset < size_) {
      if (size_ - offset < 2) return EFI_INVALID_PARAMETER;
      const auto *op = reinterpret_cast<const EFI_IFR_OP_HEADER *>(bytes_ + offset);
      if (op->Length < 2 || op->Length > size_ - offset) return EFI_INVALID_PARAMETER;
      if (op->OpCode == EFI_IFR_END_OP) {
        // At depth zero this END closes the condition itself, which then governs nothing; deeper,
        // it closes a scope inside the expression.
        if (depth == 0) break;
        --depth;
      } else if (!IsExpressionOpcode(op->OpCode)) {
        // The first opcode at depth zero that is no expression is where the governed statements
        // begin.
        if (depth == 0) break;
      } else if (op->Scope) {
        ++depth;
      }
      offset += op->Length;
    }
    if (depth) return EFI_INVALID_PARAMETER;
    *Length = offset - Start;
    return EFI_SUCCESS;
  }

  EFI_STATUS Take(const UINT8 *At, UINTN Length, UINT8 OpCode, bool Scope, UINTN *Offset) {
    // The offset is advanced before anything else, so that ReadExpression starts just behind the
    // condition opcode.
    const UINTN here = *Offset;
    *Offset += Length;
    if (OpCode == EFI_IFR_END_OP) return Pop();

    ScopeKind kind = ScopeKind::kOther;
    UINTN index = 0;
    if (OpCode == EFI_IFR_FORM_SET_OP) {
      if (Length < sizeof(EFI_IFR_FORM_SET)) return EFI_INVALID_PARAMETER;
      const auto *set = reinterpret_cast<const EFI_IFR_FORM_SET *>(At);
      // The low two flag bits count the class GUIDs that follow the fixed part, so a count of 1
      // needs 16 more bytes.
      if (Length < sizeof(EFI_IFR_FORM_SET) + sizeof(EFI_GUID) * (set->Flags & 3)) return EFI_INVALID_PARAMETER;
      if (in_set_) return EFI_INVALID_PARAMETER;  // form sets do not nest
      // found_ stays true after the set closes, so only the first match is read. Without a wanted
      // GUID, the first form set matches.
      if (!found_ && (!wanted_ || CompareMem(&set->Guid, wanted_, sizeof(EFI_GUID)) == 0)) {
        found_ = true;
        in_set_ = true;
        kind = ScopeKind::kFormSet;
        CopyMem(&out_->Guid, &set->Guid, sizeof(EFI_GUID));
        out_->Title = set->FormSetTitle;
        out_->Help = set->Help;
      } else {
        kind = ScopeKind::kSkippedFormSet;
      }
    } else if (!Inside()) {
      // Outside the wanted form set only the structure is checked.
    } else if (OpCode == EFI_IFR_FORM_OP || OpCode == EFI_IFR_FORM_MAP_OP) {
      // A form inside an open form is refused; the statement ranges depend on it.
      if (Length < 4 || form_open_) return EFI_INVALID_PARAMETER;
      Form *form = out_->Forms.Append();
      if (!form) return EFI_OUT_OF_RESOURCES;
      form->Id = ReadLittleEndian16(At + 2);
      if (OpCode == EFI_IFR_FORM_OP) {
        if (Length < sizeof(EFI_IFR_FORM)) return EFI_INVALID_PARAMETER;
        form->Title = ReadLittleEndian16(At + 4);
      } else if (Length >= 6) {
        form->Title = ReadLittleEndian16(At + 4);  // the first method's title
      }
      // Only the start is known here. Pop fills in the count when the form's scope ends.
      form->FirstStatement = out_->Statements.Count();
      form_open_ = true;
      kind = ScopeKind::kForm;
      index = out_->Forms.Count() - 1;
    } else if (OpCode == EFI_IFR_GUID_OP && form_open_ && Length >= kBannerOpcodeLength &&
               CompareMem(At + 2, &kFormExtensionGuid, sizeof(EFI_GUID)) == 0 && At[18] == kBannerExtension) {
      AddBanner(At);
    } else if (OpCode == EFI_IFR_VARSTORE_OP || OpCode == EFI_IFR_VARSTORE_EFI_OP ||
               OpCode == EFI_IFR_VARSTORE_NAME_VALUE_OP) {
      EFI_STATUS status = AddStore(At, Length, OpCode);
      if (EFI_ERROR(status)) return status;
    } else if (OpCode == EFI_IFR_DEFAULTSTORE_OP) {
      if (Length < sizeof(EFI_IFR_DEFAULTSTORE)) return EFI_INVALID_PARAMETER;
      DefaultStore *store = out_->DefaultStores.Append();
      if (!store) return EFI_OUT_OF_RESOURCES;
      store->Name = ReadLittleEndian16(At + 2);
      store->Id = ReadLittleEndian16(At + 4);
    } else if (OpCode == EFI_IFR_SUPPRESS_IF_OP || OpCode == EFI_IFR_GRAY_OUT_IF_OP ||
               OpCode == EFI_IFR_DISABLE_IF_OP) {
      // Without a scope the condition encloses no statement, so it is not recorded.
      if (Scope) {
        UINTN length = 0;
        EFI_STATUS status = ReadExpression(*Offset, &length);
        if (EFI_ERROR(status)) return status;
        Condition *condition = out_->Conditions.Append();
        if (!condition) return EFI_OUT_OF_RESOURCES;
        condition->Kind = OpCode == EFI_IFR_SUPPRESS_IF_OP  ? ConditionKind::kSuppress
                          : OpCode == EFI_IFR_GRAY_OUT_IF_OP ? ConditionKind::kGrayOut
                                                             : ConditionKind::kDisable;
        // Offsets for now: the package copy is fixed once the walk is done.
        condition->Expression = reinterpret_cast<const UINT8 *>(*Offset);
        condition->Size = length;
        // Kept outermost first, as indices into the conditions. The test protects the array at the
        // deepest level, where the Push at the end of Take then fails.
        if (active_count_ < kMaxDepth) active_[active_count_] = static_cast<UINT16>(out_->Conditions.Count() - 1);
        ++active_count_;
        kind = ScopeKind::kCondition;
        // The expression's opcodes are walked by the main loop like any other.
      }
    } else if (MinimumLength(OpCode) != 0 && form_open_) {
      if (Length < MinimumLength(OpCode)) return EFI_INVALID_PARAMETER;
      if (question_ != kNone) return EFI_INVALID_PARAMETER;  // statements do not nest in questions
      EFI_STATUS status = AddStatement(At, Length, OpCode);
      if (EFI_ERROR(status)) return status;
      if (IsQuestionOpcode(OpCode)) {
        kind = ScopeKind::kQuestion;
        index = out_->Statements.Count() - 1;
        // Without a scope no options or defaults can follow and no END will come, so the question
        // is finished at once and never becomes the open one.
        if (Scope) question_ = index;
        else FinishQuestion(out_->Statements[index]);
      }
    } else if (OpCode == EFI_IFR_ONE_OF_OPTION_OP && question_ != kNone) {
      EFI_STATUS status = AddOption(At, Length);
      if (EFI_ERROR(status)) return status;
    } else if (OpCode == EFI_IFR_DEFAULT_OP && question_ != kNone) {
      if (Length < offsetof(EFI_IFR_DEFAULT, Value)) return EFI_INVALID_PARAMETER;
      const UINTN size = IfrValueSize(At[4]);
      // A default whose type has no known size, or whose value is cut short, is passed over
      // without failing the package.
      if (size && Length >= offsetof(EFI_IFR_DEFAULT, Value) + size) {
        Statement &s = out_->Statements[question_];
        DefaultValue *value = out_->Defaults.Append();
        if (!value) return EFI_OUT_OF_RESOURCES;
        // Questions do not nest, so one question's defaults are appended in a row and a first
        // index with a count describes them.
        if (s.DefaultCount == 0) s.FirstDefault = out_->Defaults.Count() - 1;
        ++s.DefaultCount;
        value->DefaultId = ReadLittleEndian16(At + 2);
        value->Value = ReadValue(At + 5, size);
      }
    }
    (void)here;
    // Ignored opcodes are pushed as well, with the kind kOther, because their END would otherwise
    // close somebody else's scope.
    if (Scope) return Push(kind, index);
    return EFI_SUCCESS;
  }

  // Lines past the few under the title, and banners past the room for them, are left out.
  VOID AddBanner(const UINT8 *At) {
    // Take calls this only while a form is open, and the open form is the last one appended.
    Form &form = out_->Forms[out_->Forms.Count() - 1];
    const UINT16 line = ReadLittleEndian16(At + 21);
    if (form.BannerCount == kMaxBanners || line == 0 || line > kMaxBannerLine || At[23] > 2) return;
    form.Banners[form.BannerCount++] = {ReadLittleEndian16(At + 19), line, At[23]};
    if (line > form.BannerLines) form.BannerLines = line;
  }

  EFI_STATUS AddStore(const UINT8 *At, UINTN Length, UINT8 OpCode) {
    // Built in a local variable and appended last, so a malformed opcode adds no store. The zeroed
    // start also ends the name with a NUL and leaves Edit and Saved null.
    VarStore store{};
    const UINT8 *name = nullptr;
    UINTN name_room = 0;
    if (OpCode == EFI_IFR_VARSTORE_OP) {
      if (Length < offsetof(EFI_IFR_VARSTORE, Name)) return EFI_INVALID_PARAMETER;
      store.Kind = StoreKind::kBuffer;
      CopyMem(&store.Guid, At + 2, sizeof(EFI_GUID));
      store.Id = ReadLittleEndian16(At + 18);
      store.Size = ReadLittleEndian16(At + 20);
      name = At + 22;
      name_room = Length - 22;
    } else if (OpCode == EFI_IFR_VARSTORE_EFI_OP) {
      if (Length < offsetof(EFI_IFR_VARSTORE_EFI, Name)) return EFI_INVALID_PARAMETER;
      store.Kind = StoreKind::kEfiVariable;
      store.Id = ReadLittleEndian16(At + 2);
      CopyMem(&store.Guid, At + 4, sizeof(EFI_GUID));
      store.Attributes = ReadLittleEndian32(At + 20);
      store.Size = ReadLittleEndian16(At + 24);
      name = At + 26;
      name_room = Length - 26;
    } else {
      if (Length < sizeof(EFI_IFR_VARSTORE_NAME_VALUE)) return EFI_INVALID_PARAMETER;
      store.Kind = StoreKind::kNameValue;
      store.Id = ReadLittleEndian16(At + 2);
      CopyMem(&store.Guid, At + 4, sizeof(EFI_GUID));
    }
    // The name is NUL-terminated ASCII inside the opcode.
    UINTN n = 0;
    for (; n < name_room && name[n]; ++n) {
      // One character is kept for the terminator: 63 characters fit and a 64th is refused.
      if (n + 1 >= sizeof(store.Name) / sizeof(CHAR16)) return EFI_INVALID_PARAMETER;
      store.Name[n] = name[n];
    }
    // Reaching the end of the room means no NUL was found. Name/value stores have no name here,
    // hence the test of the pointer.
    if (name && n == name_room) return EFI_INVALID_PARAMETER;
    // Id 0 in a question means it has no store, so a buffer or variable store cannot use it.
    if (store.Kind != StoreKind::kNameValue && (store.Id == 0 || n == 0)) return EFI_INVALID_PARAMETER;
    VarStore *added = out_->Stores.Append();
    if (!added) return EFI_OUT_OF_RESOURCES;
    *added = store;
    return EFI_SUCCESS;
  }

  EFI_STATUS AddStatement(const UINT8 *At, UINTN Length, UINT8 OpCode) {
    Statement *s = out_->Statements.Append();
    if (!s) return EFI_OUT_OF_RESOURCES;
    s->OpCode = OpCode;
    s->Prompt = ReadLittleEndian16(At + 2);
    s->Help = ReadLittleEndian16(At + 4);
    // Copies the conditions open at this point, outermost first, into the statement.
    // StatementVisibility evaluates them later, and AddOption uses the count to tell the
    // question's conditions from the option's.
    s->ConditionCount = static_cast<UINT8>(active_count_ < kMaxNestedConditions ? active_count_ : kMaxNestedConditions);
    for (UINTN i = 0; i < s->ConditionCount; ++i) s->Conditions[i] = active_[i];
    if (OpCode == EFI_IFR_SUBTITLE_OP) {
      s->Flags = At[6];
      return EFI_SUCCESS;
    }
    if (OpCode == EFI_IFR_TEXT_OP) {
      s->TextTwo = ReadLittleEndian16(At + 6);
      return EFI_SUCCESS;
    }
    if (OpCode == EFI_IFR_RESET_BUTTON_OP) {
      s->RefFormId = ReadLittleEndian16(At + 6);  // the default store it resets to
      return EFI_SUCCESS;
    }
    // From here on the opcode has the common question header up to byte 12; fields of its own
    // start at byte 13.
    s->IsQuestion = true;
    s->QuestionId = ReadLittleEndian16(At + 6);
    s->VarStoreId = ReadLittleEndian16(At + 8);
    s->VarOffset = ReadLittleEndian16(At + 10);
    s->QuestionFlags = At[12];
    switch (OpCode) {
      case EFI_IFR_REF_OP:
        // Each longer kind adds a field behind the shorter one, so the length alone tells which
        // are present. With 17 bytes there are a form and a question id but no form set GUID.
        if (Length >= sizeof(EFI_IFR_REF)) s->RefFormId = ReadLittleEndian16(At + 13);
        if (Length >= sizeof(EFI_IFR_REF2)) s->RefQuestionId = ReadLittleEndian16(At + 15);
        if (Length >= sizeof(EFI_IFR_REF3)) {
          CopyMem(&s->RefFormSet, At + 17, sizeof(EFI_GUID));
          s->RefToFormSet = true;
        }
        if (Length >= sizeof(EFI_IFR_REF4)) s->RefDevicePath = ReadLittleEndian16(At + 33);
        // A reference of the shortest kind names no target at all.
        if (Length < sizeof(EFI_IFR_REF)) s->Flags = kUnusableReference;
        break;
      case EFI_IFR_CHECKBOX_OP:
        s->Flags = At[13];
        s->Width = 1;
        break;
      case EFI_IFR_ONE_OF_OP:
      case EFI_IFR_NUMERIC_OP: {
        s->Flags = At[13];
        // The size bits are an exponent: 0, 1, 2 and 3 mean 1, 2, 4 and 8 bytes. With 4 bytes the
        // opcode needs 14 + 3 * 4 = 26, and minimum, maximum and step start at bytes 14, 18 and
        // 22.
        const UINTN size = static_cast<UINTN>(1) << (s->Flags & EFI_IFR_NUMERIC_SIZE);
        if (Length < 14 + 3 * size) return EFI_INVALID_PARAMETER;
        s->Width = static_cast<UINT8>(size);
        s->Minimum = ReadValue(At + 14, size);
        s->Maximum = ReadValue(At + 14 + size, size);
        s->Step = ReadValue(At + 14 + 2 * size, size);
        break;
      }
      case EFI_IFR_STRING_OP:
        s->MinSize = At[13];
        s->MaxSize = At[14];
        s->Flags = At[15];
        // The sizes count 16-bit characters, so a maximum of 20 takes 40 bytes.
        s->Width = static_cast<UINT16>(s->MaxSize * 2);
        break;
      case EFI_IFR_PASSWORD_OP:
        s->MinSize = ReadLittleEndian16(At + 13);
        s->MaxSize = ReadLittleEndian16(At + 15);
        // The cap comes before the width is computed, so a password takes at most 254 bytes in its
        // store.
        if (s->MaxSize > 127) s->MaxSize = 127;
        s->Width = static_cast<UINT16>(s->MaxSize * 2);
        break;
      case EFI_IFR_ORDERED_LIST_OP:
        // The width stays open until FinishQuestion has seen the options.
        s->MaxContainers = At[13];
        s->Flags = At[14];
        break;
      case EFI_IFR_DATE_OP:
        s->Flags = At[13];
        // Two bytes for the year and one each for month and day; a time below takes one each for
        // hour, minute and second.
        s->Width = 4;
        break;
      case EFI_IFR_TIME_OP:
        s->Flags = At[13];
        s->Width = 3;
        break;
      default:
        break;
    }
    return EFI_SUCCESS;
  }

  EFI_STATUS AddOption(const UINT8 *At, UINTN Length) {
    if (Length < offsetof(EFI_IFR_ONE_OF_OPTION, Value)) return EFI_INVALID_PARAMETER;
    const UINTN size = IfrValueSize(At[5]);
    // The value's length depends on its type: a two-byte value makes the opcode at least 8 bytes
    // long.
    if (Length < offsetof(EFI_IFR_ONE_OF_OPTION, Value) + size) return EFI_INVALID_PARAMETER;
    Statement &s = out_->Statements[question_];
    // Options under other kinds of question are checked for length but not kept.
    if (s.OpCode != EFI_IFR_ONE_OF_OP && s.OpCode != EFI_IFR_ORDERED_LIST_OP) return EFI_SUCCESS;
    Option *option = out_->Options.Append();
    if (!option) return EFI_OUT_OF_RESOURCES;
    if (s.OptionCount == 0) s.FirstOption = out_->Options.Count() - 1;
    ++s.OptionCount;
    option->Text = ReadLittleEndian16(At + 2);
    option->Flags = At[4];
    option->Type = At[5];
    option->Value = ReadValue(At + 6, size);
    // The conditions opened inside the question govern the option alone.
    const UINTN own = active_count_ > s.ConditionCount ? active_count_ - s.ConditionCount : 0;
    option->ConditionCount = static_cast<UINT8>(own > 0 ? 1 : 0);
    if (own > 0 && active_count_ <= kMaxDepth) option->FirstCondition = active_[active_count_ - 1];
    return EFI_SUCCESS;
  }

  void MarkUnusableReferences() {
    for (UINTN i = 0; i < out_->Statements.Count(); ++i) {
      Statement &s = out_->Statements[i];
      // A reference that carries a form set GUID may lead to another form set, whose forms are not
      // known here, so it is left alone.
      if (s.OpCode != EFI_IFR_REF_OP || s.RefToFormSet) continue;
      bool found = false;
      for (UINTN f = 0; f < out_->Forms.Count(); ++f) found = found || out_->Forms[f].Id == s.RefFormId;
      if (!found) s.Flags |= kUnusableReference;
    }
  }

  // All bits set, because 0 is a valid statement index.
  static constexpr UINTN kNone = ~static_cast<UINTN>(0);
  const UINT8 *bytes_;
  UINTN size_;
  const EFI_GUID *wanted_;
  FormSet *out_;
  Scope scopes_[kMaxDepth];
  UINTN depth_ = 0;
  UINT16 active_[kMaxDepth];
  UINTN active_count_ = 0;
  UINTN question_ = kNone;
  bool in_set_ = false;
  bool found_ = false;
  bool form_open_ = false;
};

}  // namespace

// Covers more opcodes than the evaluator can compute. ReadExpression must still count those as
// part of the expression, so that such a condition evaluates as false instead of ending early.
bool IsExpressionOpcode(UINT8 OpCode) {
  if (OpCode >= EFI_IFR_EQ_ID_VAL_OP && OpCode <= EFI_IFR_NOT_OP) return true;
  if (OpCode >= EFI_IFR_TO_LOWER_OP && OpCode <= EFI_IFR_MAP_OP) return true;
  if (OpCode == EFI_IFR_VERSION_OP) return true;
  if (OpCode >= EFI_IFR_MATCH_OP && OpCode <= EFI_IFR_MODULO_OP) return true;
  if (OpCode >= EFI_IFR_RULE_REF_OP && OpCode <= 0x5A) return true;  // up to VALUE
  return OpCode == 0x5E || OpCode == 0x60 || OpCode == 0x64;          // CATENATE, SECURITY, MATCH2
}

EFI_STATUS ReadFormSet(const UINT8 *Package, UINTN Size, const EFI_GUID *FormSetGuid, FormSet *Out) {
  if (!Package || !Out || Size < sizeof(EFI_HII_PACKAGE_HEADER)) return EFI_INVALID_PARAMETER;
  // The copy lets the conditions outlive the caller's buffer. Out must hold no earlier package and
  // empty arrays, since the pointer is overwritten and the arrays are appended to.
  Out->Package = static_cast<UINT8 *>(AllocateCopyPool(Size, Package));
  if (!Out->Package) return EFI_OUT_OF_RESOURCES;
  Reader reader(Out->Package, Size, FormSetGuid, Out);
  EFI_STATUS status = reader.Run();
  // After a failure the conditions still hold offsets, so the set is fit only for ReleaseFormSet.
  if (EFI_ERROR(status)) return status;
  // Conditions recorded offsets into the package; make them pointers into the copy.
  for (UINTN i = 0; i < Out->Conditions.Count(); ++i)
    Out->Conditions[i].Expression = Out->Package + reinterpret_cast<UINTN>(Out->Conditions[i].Expression);
  return EFI_SUCCESS;
}

// The stores' buffers go first, because clearing the array would lose the only pointers to them.
// The conditions point into the package copy and are cleared with it, so nothing in the set can be
// evaluated afterwards.
VOID ReleaseFormSet(FormSet *Set) {
  for (UINTN i = 0; i < Set->Stores.Count(); ++i) {
    FreePool(Set->Stores[i].Edit);
    FreePool(Set->Stores[i].Saved);
    Set->Stores[i].Edit = Set->Stores[i].Saved = nullptr;
  }
  FreePool(Set->Package);
  Set->Package = nullptr;
  Set->Forms.Clear();
  Set->Statements.Clear();
  Set->Options.Clear();
  Set->Defaults.Clear();
  Set->Conditions.Clear();
  Set->Stores.Clear();
  Set->DefaultStores.Clear();
}

}  // namespace browser
