/*
 * Runs the text-mode interface of one form set: it draws a form, reads keys, edits question values
 * and tells the driver through its callback. RunFormSet builds a Session, whose Run finds the form
 * and enters Browse, the key loop that reloads the set, collects the rows to show, draws them and
 * acts on one key per pass. Edits put a question's value in place between a CHANGING and a CHANGED
 * callback. What the driver asks for in return waits in pending_ until Honour turns it into a
 * stay-or-leave decision, and request_ keeps what the caller must learn. A reference to another
 * form recurses into Browse, while one to another form set starts a nested RunFormSet.
 */
#include "browser.h"

#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "base/number.h"
#include "base/string.h"
#include "expression.h"
#include "ifr_reader.h"
#include "storage.h"
#include "support/hii.h"

namespace browser {

// OpenOtherFormSet points this at the nested form set while that one runs and puts the outer one
// back before the nested one is released.
FormSet *gActiveFormSet = nullptr;

namespace {

// Browse recurses for each reference followed, so this bounds the stack. Depths 0 to 15 can open,
// and a reference entered at depth 15 does nothing.
constexpr UINTN kMaxFormDepth = 16;
// In characters, without the terminator. Buffers that are filled up to this length add their own
// room for brackets, a cursor or the final zero.
constexpr UINTN kMaxInput = 128;
// The size of the two row arrays Browse allocates. Visible stops at this count, so later
// statements of a longer form get no row.
constexpr UINTN kMaxVisible = 512;

const CHAR16 *const kFooterMove = u"\x2191\x2193=Move Highlight   Enter=Select Entry   Esc=Exit";
const CHAR16 *const kFooterChange = u"+/-=Change Value   F9=Reset to Defaults   F10=Save and Exit";

// Call does not test this itself, so the code tests it first. The exception is Enter on an action
// in Browse, which goes to the driver either way.
bool IsCallback(const Statement &S) { return S.IsQuestion && (S.QuestionFlags & EFI_IFR_FLAG_CALLBACK); }

// What the key loop does after a key.
enum class Next { kStay, kLeaveForm, kLeaveFormSet };

// One run over one form set. It keeps a reference to the set, which must outlive it. A nested form
// set gets a Session of its own, so the requests and banner rows of the two do not mix.
class Session {
 public:
  Session(FormSet &Set, const Area &Where) : set_(Set), area_(Where) {}

  // An unknown form fails before anything is drawn or announced, and then *Request is left
  // untouched. After a run *Request is written even when there was no request. The result of
  // Browse is dropped because request_ carries the outcome.
  EFI_STATUS Run(EFI_FORM_ID FormId, EFI_BROWSER_ACTION_REQUEST *Request) {
    UINTN form = FindForm(FormId);
    if (form == kNone) return EFI_NOT_FOUND;
    Browse(form);
    if (Request) *Request = request_;
    return EFI_SUCCESS;
  }

 private:
  // The largest UINTN, which no real index reaches. It stands for no such form, nothing selected
  // and Esc in a list.
  static constexpr UINTN kNone = ~static_cast<UINTN>(0);

  UINTN FindForm(EFI_FORM_ID Id) {
    // Id 0 asks for the first form of the set. FollowReference must therefore reject 0 itself, or
    // a reference without a form would open the first one.
    if (Id == 0) return set_.Forms.Count() ? 0 : kNone;
    for (UINTN i = 0; i < set_.Forms.Count(); ++i)
      if (set_.Forms[i].Id == Id) return i;
    return kNone;
  }

  // --- values -------------------------------------------------------------------

  UINT8 ValueType(const Statement &S) {
    switch (S.OpCode) {
      case EFI_IFR_CHECKBOX_OP: return EFI_IFR_TYPE_BOOLEAN;
      case EFI_IFR_ONE_OF_OP:
      // The size bits of the flags have the same numbers as the integer value types, so they serve
      // as the type unchanged: a four-byte question has size bits 2, and 2 is also the type of a
      // 32-bit number.
      case EFI_IFR_NUMERIC_OP: return static_cast<UINT8>(S.Flags & EFI_IFR_NUMERIC_SIZE);
      case EFI_IFR_STRING_OP:
      case EFI_IFR_PASSWORD_OP: return EFI_IFR_TYPE_STRING;
      case EFI_IFR_DATE_OP: return EFI_IFR_TYPE_DATE;
      case EFI_IFR_TIME_OP: return EFI_IFR_TYPE_TIME;
      case EFI_IFR_ORDERED_LIST_OP: return EFI_IFR_TYPE_BUFFER;
      case EFI_IFR_ACTION_OP: return EFI_IFR_TYPE_ACTION;
      case EFI_IFR_REF_OP: return EFI_IFR_TYPE_REF;
      default: return EFI_IFR_TYPE_UNDEFINED;
    }
  }

  // Calls the driver; EFI_UNSUPPORTED (no interest) counts as success.
  EFI_STATUS Call(EFI_BROWSER_ACTION Action, Statement &S, EFI_IFR_TYPE_VALUE *Value) {
    // A form set without a callback accepts everything, so edits go ahead as if the driver had
    // agreed.
    if (!set_.Access) return EFI_SUCCESS;
    EFI_BROWSER_ACTION_REQUEST request = EFI_BROWSER_ACTION_REQUEST_NONE;
    EFI_STATUS status = set_.Access->Callback(set_.Access, Action, S.QuestionId, ValueType(S), Value, &request);
    if (status == EFI_UNSUPPORTED) return EFI_SUCCESS;
    // Requests made during other actions, such as RETRIEVE or SUBMITTED, are dropped. A successful
    // CHANGED overwrites what CHANGING left in pending_, even with NONE, which is why Change keeps
    // a copy.
    if (!EFI_ERROR(status) && (Action == EFI_BROWSER_ACTION_CHANGING || Action == EFI_BROWSER_ACTION_CHANGED))
      pending_ = request;
    return status;
  }

  void CurrentValue(Statement &S, EFI_IFR_TYPE_VALUE *Value) {
    // Clearing first means that a value that cannot be read reaches the driver as zero, and the
    // unused bytes of the union are not stack leftovers.
    ZeroMem(Value, sizeof *Value);
    UINT64 v = 0;
    if (S.OpCode == EFI_IFR_STRING_OP || S.OpCode == EFI_IFR_PASSWORD_OP) {
      // Strings travel as their string id, not as text.
      Value->string = S.StringValue;
    } else if (S.OpCode == EFI_IFR_ACTION_OP || S.OpCode == EFI_IFR_REF_OP) {
      Value->ref.FormId = S.RefFormId;
    } else if (ReadQuestion(set_, S, &v)) {
      // The low byte comes first, so the narrower members of the union read correctly too: 0x1234
      // is stored as 34 12, and the 16-bit member sees 0x1234.
      CopyMem(Value, &v, sizeof v);
    }
  }

  // Each question of the form with a callback hears Action.
  void Announce(UINTN Form, EFI_BROWSER_ACTION Action) {
    // The word struct is needed because the parameter Form hides the type of the same name.
    const struct Form &f = set_.Forms[Form];
    for (UINTN i = 0; i < f.StatementCount; ++i) {
      Statement &s = set_.Statements[f.FirstStatement + i];
      if (!IsCallback(s)) continue;
      EFI_IFR_TYPE_VALUE value;
      CurrentValue(s, &value);
      // The status is ignored on purpose of the loop: one question's failure does not keep the
      // others from hearing the action.
      Call(Action, s, &value);
      // A question without a store takes what the driver retrieved.
      if (Action == EFI_BROWSER_ACTION_RETRIEVE && s.VarStoreId == 0 && s.OpCode != EFI_IFR_STRING_OP &&
          s.OpCode != EFI_IFR_PASSWORD_OP) {
        // Only the question's own bytes are taken, so anything the driver left above its width is
        // dropped. A width of 0 or above 8 copies nothing and gives 0.
        UINT64 v = 0;
        CopyMem(&v, &value, s.Width && s.Width <= 8 ? s.Width : 0);
        // Both fields get the value, so a retrieved value starts out equal to its saved copy.
        s.OwnValue = s.SavedValue = v;
      }
    }
  }

  // A change through the driver's CHANGING and CHANGED callbacks; FALSE when refused.
  bool Change(Statement &S, UINT64 Value) {
    // The order matters: CHANGING can still refuse, so it comes before the write, and CHANGED
    // comes after it so that the driver finds the new value in place. The driver gets a local
    // copy, and what it writes there is not taken over.
    if (IsCallback(S)) {
      EFI_IFR_TYPE_VALUE value{};
      CopyMem(&value, &Value, sizeof Value);
      if (EFI_ERROR(Call(EFI_BROWSER_ACTION_CHANGING, S, &value))) return false;
      // Honour a request from CHANGING only after the value is in.
    }
    // The CHANGED call below may overwrite pending_ with NONE, so the request from CHANGING is
    // kept here. If CHANGING asked for FORM_APPLY and CHANGED asks for nothing, FORM_APPLY is
    // restored; if CHANGED asks for something itself, that wins.
    const EFI_BROWSER_ACTION_REQUEST early = pending_;
    if (!WriteQuestion(set_, S, Value)) return false;
    if (IsCallback(S)) {
      EFI_IFR_TYPE_VALUE value{};
      CopyMem(&value, &Value, sizeof Value);
      Call(EFI_BROWSER_ACTION_CHANGED, S, &value);
      if (pending_ == EFI_BROWSER_ACTION_REQUEST_NONE) pending_ = early;
    }
    return true;
  }

  // --- text ---------------------------------------------------------------------

  CHAR16 *Text(EFI_STRING_ID Id) { return Id ? LookupHiiText(set_.Hii, Id, nullptr) : nullptr; }

  void NumberText(const Statement &S, UINT64 V, CHAR16 *Out, UINTN Count) {
    if ((S.Flags & EFI_IFR_DISPLAY) == EFI_IFR_DISPLAY_UINT_HEX) {
      Out[0] = u'0';
      Out[1] = u'x';
      // The prefix has used two characters, so the space left is smaller by two.
      Uint64ToHexStr(V, 1, Out + 2, Count - 2);
    } else if ((S.Flags & EFI_IFR_DISPLAY) == EFI_IFR_DISPLAY_INT_DEC) {
      // Signed in the question's width.
      const UINTN bits = 8 * S.Width;
      INT64 signed_value = static_cast<INT64>(V);
      // Copies the sign bit into the bits above the width. With Width 1 and V 0xFE, bit 7 is set,
      // the upper 56 bits become ones and the result is -2. A full 64-bit value needs no
      // extension, and shifting by 64 would be undefined.
      if (bits < 64 && (V >> (bits - 1)) & 1) signed_value = static_cast<INT64>(V | (~static_cast<UINT64>(0) << bits));
      Int64ToDecimalStr(signed_value, Out, Count);
    } else {
      Uint64ToDecimalStr(V, Out, Count);
    }
  }

  // The text in the value column.
  CHAR16 *ValueText(Statement &S) {
    // The result is pool memory the caller must free, or null when the statement has no value to
    // show, which is why fixed texts are duplicated too. The eight extra characters leave room for
    // a closing bracket after a text cut at kMaxInput.
    CHAR16 buffer[kMaxInput + 8] = {};
    UINT64 v = 0;
    const bool has = ReadQuestion(set_, S, &v);
    switch (S.OpCode) {
      case EFI_IFR_TEXT_OP:
        return Text(S.TextTwo);
      case EFI_IFR_CHECKBOX_OP:
        return StrDuplicate(has && (v & 1) ? u"[X]" : u"[ ]");
      case EFI_IFR_ONE_OF_OP: {
        // Suppressed options are searched as well, so a stored value keeps its text even if it can
        // no longer be picked.
        for (UINTN i = 0; has && i < S.OptionCount; ++i) {
          const Option &o = set_.Options[S.FirstOption + i];
          if (o.Value != v) continue;
          PoolPtr<CHAR16> text(Text(o.Text));
          buffer[0] = u'<';
          StrnCpy(buffer + 1, kMaxInput, text ? text.Get() : u"", kMaxInput - 2);
          StrCat(buffer, kMaxInput + 8, u">");
          return StrDuplicate(buffer);
        }
        // Reached when the value cannot be read or matches none of the options.
        return StrDuplicate(u"<>");
      }
      case EFI_IFR_NUMERIC_OP: {
        buffer[0] = u'[';
        if (has) NumberText(S, v, buffer + 1, 40);
        StrCat(buffer, kMaxInput + 8, u"]");
        return StrDuplicate(buffer);
      }
      case EFI_IFR_STRING_OP: {
        buffer[0] = u'[';
        StringValue(S, buffer + 1, kMaxInput);
        StrCat(buffer, kMaxInput + 8, u"]");
        return StrDuplicate(buffer);
      }
      case EFI_IFR_DATE_OP:
      case EFI_IFR_TIME_OP: {
        DateTimeText(S, buffer, kMaxInput);
        return StrDuplicate(buffer);
      }
      case EFI_IFR_ORDERED_LIST_OP: {
        buffer[0] = u'<';
        const UINT8 *bytes = QuestionBytes(set_, S);
        // Bytes per item: a Width of 8 with 4 containers gives 2. Without containers the item size
        // is 0, which avoids a division by zero and keeps the loop below from running.
        const UINTN item = S.MaxContainers ? S.Width / S.MaxContainers : 0;
        for (UINTN c = 0; bytes && item && c < S.MaxContainers; ++c) {
          UINT64 value = 0;
          // Items are stored low byte first, so the loop starts at the top byte: 34 12 gives 0x12
          // and then 0x1234.
          for (UINTN b = item; b > 0; --b) value = value << 8 | bytes[c * item + b - 1];
          // A zero item marks the end of the used containers.
          if (value == 0) break;
          const Option *o = OptionOf(S, value);
          PoolPtr<CHAR16> text(o ? Text(o->Text) : nullptr);
          if (c) StrCat(buffer, kMaxInput, u", ");
          StrnCat(buffer, kMaxInput, text ? text.Get() : u"?", kMaxInput - StrLen(buffer) - 2);
        }
        StrCat(buffer, kMaxInput + 8, u">");
        return StrDuplicate(buffer);
      }
      default:
        return nullptr;
    }
  }

  // Takes the first option with this value and does not look at suppression. The pointer leads
  // into the set's own option array, so the caller must not free it.
  const Option *OptionOf(const Statement &S, UINT64 Value) {
    for (UINTN i = 0; i < S.OptionCount; ++i)
      if (set_.Options[S.FirstOption + i].Value == Value) return &set_.Options[S.FirstOption + i];
    return nullptr;
  }

  // A string question's text: from its store, or the string its own id names.
  void StringValue(Statement &S, CHAR16 *Out, UINTN Count) {
    // Out is a terminated string on every path, and stays empty when the question has neither
    // bytes nor a string id.
    Out[0] = 0;
    const UINT8 *bytes = QuestionBytes(set_, S);
    if (bytes) {
      UINTN n = 0;
      // Two limits: a place must remain for the terminator, and both bytes of the character must
      // lie inside the field. A Width of 10 gives at most 5 characters, so a full field without a
      // terminator is not read past its end.
      for (; n + 1 < Count && 2 * n + 1 < S.Width; ++n) {
        const CHAR16 c = static_cast<CHAR16>(bytes[2 * n] | bytes[2 * n + 1] << 8);
        if (c == 0) break;
        Out[n] = c;
      }
      Out[n] = 0;
    } else if (S.StringValue) {
      PoolPtr<CHAR16> text(Text(S.StringValue));
      if (text) StrnCpy(Out, Count, text.Get(), Count - 1);
    }
  }

  void DateTimeText(Statement &S, CHAR16 *Out, UINTN Count) {
    UINT64 v = 0;
    EFI_TIME now{};
    bool has = false;
    if (S.VarStoreId) {
      has = ReadQuestion(set_, S, &v);
    } else if (gRT->GetTime(&now, nullptr) == EFI_SUCCESS) {
      has = true;
      // Packs the clock the way a stored value is packed. For a date the year has bits 0 to 15,
      // the month 16 to 23 and the day 24 to 31, so 15 March 2024 is 0x0F0307E8. For a time the
      // hour is lowest, so 10:20:30 is 0x1E140A.
      v = S.OpCode == EFI_IFR_DATE_OP ? (now.Year | static_cast<UINT64>(now.Month) << 16 | static_cast<UINT64>(now.Day) << 24)
                                      : (now.Hour | static_cast<UINT64>(now.Minute) << 8 | static_cast<UINT64>(now.Second) << 16);
      // A value the question holds itself, for instance one the driver retrieved, is shown in
      // place of the clock.
      if (S.OwnValue) v = S.OwnValue;
    }
    CHAR16 a[8], b[8], c[8];
    if (S.OpCode == EFI_IFR_DATE_OP) {
      Uint64ToDecimalStr((v >> 16) & 0xFF, a, 8);
      Uint64ToDecimalStr((v >> 24) & 0xFF, b, 8);
      Uint64ToDecimalStr(v & 0xFFFF, c, 8);
      Pad(a, 2);
      Pad(b, 2);
      Pad(c, 4);
      FormatThree(Out, Count, a, b, c, u'/');
    } else {
      Uint64ToDecimalStr(v & 0xFF, a, 8);
      Uint64ToDecimalStr((v >> 8) & 0xFF, b, 8);
      Uint64ToDecimalStr((v >> 16) & 0xFF, c, 8);
      Pad(a, 2);
      Pad(b, 2);
      Pad(c, 2);
      FormatThree(Out, Count, a, b, c, u':');
    }
    // Without a value the text built above is only zeros, so it is replaced.
    if (!has) StrCpy(Out, Count, u"[]");
  }
  // Adds leading zeros in place, so the buffer must hold Width characters and the terminator.
  // Longer numbers stay as they are.
  static void Pad(CHAR16 *Digits, UINTN Width) {
    UINTN length = StrLen(Digits);
    if (length >= Width) return;
    const UINTN shift = Width - length;
    // Runs from the end so that no character is overwritten before it has moved, and starts at the
    // terminator. For "7" and Width 2 the terminator goes to 2, the digit to 1, and the next loop
    // puts '0' at 0, giving "07".
    for (UINTN i = length + 1; i > 0; --i) Digits[i - 1 + shift] = Digits[i - 1];
    for (UINTN i = 0; i < shift; ++i) Digits[i] = u'0';
  }
  // Gives texts such as [03/15/2024] or [10:20:30].
  static void FormatThree(CHAR16 *Out, UINTN Count, const CHAR16 *A, const CHAR16 *B, const CHAR16 *C, CHAR16 Sep) {
    const CHAR16 sep[2] = {Sep, 0};
    StrCpy(Out, Count, u"[");
    StrCat(Out, Count, A);
    StrCat(Out, Count, sep);
    StrCat(Out, Count, B);
    StrCat(Out, Count, sep);
    StrCat(Out, Count, C);
    StrCat(Out, Count, u"]");
  }

  // --- the screen ---------------------------------------------------------------

  UINTN LeftWidth() const { return area_.Columns * 2 / 3; }
  // Banner lines sit between the title and the rule above the body, when the screen
  // has room for them.
  UINTN BodyTop() const { return area_.Top + 2 + banner_rows_; }
  // Six rows are fixed: the title, the rule above the body, the rule below it, two footer rows and
  // one spare row. With 25 rows and 2 banner lines, 17 remain for the body.
  UINTN BodyRows() const { return area_.Rows - 6 - banner_rows_; }

  bool Selectable(Statement &S, const Visibility &V) {
    if (V.Hidden || V.Grayed) return false;
    // Tested before the question check, so a reset button can be picked whether or not it counts
    // as a question.
    if (S.OpCode == EFI_IFR_RESET_BUTTON_OP) return true;
    if (!S.IsQuestion || (S.QuestionFlags & EFI_IFR_FLAG_READ_ONLY)) return false;
    // Such a reference is still listed, but DrawBody greys it and the highlight skips it.
    if (S.OpCode == EFI_IFR_REF_OP && (S.Flags & kUnusableReference)) return false;
    return true;
  }

  // The statements of the form that are shown, in order.
  UINTN Visible(UINTN Form, UINTN *Rows, bool *Pickable) {
    // Rows receives indexes into the set's whole statement array, not positions within the form.
    // Both arrays must have kMaxVisible entries.
    const struct Form &f = set_.Forms[Form];
    UINTN count = 0;
    for (UINTN i = 0; i < f.StatementCount && count < kMaxVisible; ++i) {
      Statement &s = set_.Statements[f.FirstStatement + i];
      const Visibility v = StatementVisibility(set_, s);
      if (v.Hidden) continue;
      Rows[count] = f.FirstStatement + i;
      Pickable[count] = Selectable(s, v);
      ++count;
    }
    return count;
  }

  // At least three body rows stay on screen.
  void TakeBannerRows(UINTN Form) {
    const UINT16 lines = set_.Forms[Form].BannerLines;
    // Nine is the six fixed rows plus three for the body. Banners get all their lines or none:
    // with 2 lines an area of 11 rows shows them and one of 10 shows none.
    banner_rows_ = area_.Rows >= 9u + lines ? lines : 0;
  }

  void DrawBanners(const struct Form &F) {
    for (UINTN i = 0; i < F.BannerCount; ++i) {
      const Banner &b = F.Banners[i];
      if (b.Line > banner_rows_) continue;
      PoolPtr<CHAR16> text(Text(b.Title));
      if (!text) continue;
      const UINTN width = area_.Columns - 2;
      const UINTN length = StrLen(text.Get()) < width ? StrLen(text.Get()) : width;
      // One column stays free at each edge. With 80 columns and a text of 10, the width is 78, and
      // the text starts at column 1 for left, 35 for centre and 69 for right.
      const UINTN column = b.Alignment == 0 ? 1 : b.Alignment == 1 ? 1 + (width - length) / 2 : 1 + width - length;
      PutAt(area_.Left + column, area_.Top + b.Line, length, colour::kNormal, text.Get());
    }
  }

  void DrawFrame(UINTN Form) {
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out = gST->ConOut;
    out->EnableCursor(out, FALSE);
    const struct Form &f = set_.Forms[Form];
    // Must come before the rules and the divider are drawn, because BodyTop and BodyRows depend on
    // it.
    TakeBannerRows(Form);
    // Blanking the whole area also removes what a pop-up or another form left behind.
    for (UINTN r = 0; r < area_.Rows; ++r) FillRow(area_.Left, area_.Top + r, area_.Columns, colour::kNormal, u' ');
    PoolPtr<CHAR16> title(Text(f.Title));
    const CHAR16 *t = title ? title.Get() : u"";
    FillRow(area_.Left, area_.Top, area_.Columns, colour::kTitle, u' ');
    // Cutting the title to the area keeps the unsigned subtraction for centring from wrapping.
    const UINTN length = StrLen(t) < area_.Columns ? StrLen(t) : area_.Columns;
    PutAt(area_.Left + (area_.Columns - length) / 2, area_.Top, length, colour::kTitle, t);
    DrawBanners(f);
    FillRow(area_.Left, area_.Top + 1 + banner_rows_, area_.Columns, colour::kNormal, 0x2500);
    FillRow(area_.Left, area_.Top + area_.Rows - 4, area_.Columns, colour::kNormal, 0x2500);
    for (UINTN r = 0; r < BodyRows(); ++r) PutAt(area_.Left + LeftWidth(), BodyTop() + r, 1, colour::kNormal, u"\x2502");
    PutAt(area_.Left + 1, area_.Top + area_.Rows - 3, area_.Columns - 2, colour::kNormal, kFooterMove);
    PutAt(area_.Left + 1, area_.Top + area_.Rows - 2, area_.Columns - 2, colour::kNormal, kFooterChange);
  }

  void DrawBody(UINTN Form, const UINTN *Rows, const bool *Pickable, UINTN Count, UINTN Selected, UINTN First) {
    const UINTN left = LeftWidth();
    // With 80 columns the left part has 53, the prompt gets 24, the value starts at offset 27 and
    // has 25. That ends at offset 51 and leaves 52 to the scroll arrows.
    const UINTN prompt_width = left / 2 - 2;
    const UINTN value_column = area_.Left + 2 + prompt_width + 1;
    const UINTN value_width = left - (value_column - area_.Left) - 1;
    for (UINTN r = 0; r < BodyRows(); ++r) {
      FillRow(area_.Left, BodyTop() + r, left, colour::kNormal, u' ');
      const UINTN index = First + r;
      // The row has already been blanked, so rows after the last statement show nothing old.
      if (index >= Count) continue;
      Statement &s = set_.Statements[Rows[index]];
      const Visibility v = StatementVisibility(set_, s);
      PoolPtr<CHAR16> prompt(Text(s.Prompt));
      const CHAR16 *p = prompt ? prompt.Get() : u"";
      if (s.OpCode == EFI_IFR_SUBTITLE_OP) {
        PutAt(area_.Left + 1, BodyTop() + r, left - 2, v.Grayed ? colour::kGrayed : colour::kBright, p);
        continue;
      }
      // Grey wins over the highlight. Selected equals Count when nothing can be picked, so then no
      // row matches it.
      UINTN attribute = v.Grayed || (s.OpCode == EFI_IFR_REF_OP && (s.Flags & kUnusableReference)) ? colour::kGrayed
                        : index == Selected                                                      ? colour::kSelected
                        : Pickable[index]                                                        ? colour::kNormal
                                                                                                 : colour::kNormal;
      if (s.OpCode == EFI_IFR_REF_OP) {
        PutAt(area_.Left + 1, BodyTop() + r, 1, v.Grayed ? colour::kGrayed : colour::kNormal, u">");
        PutAt(area_.Left + 2, BodyTop() + r, left - 3, attribute, p);
        continue;
      }
      PutAt(area_.Left + 2, BodyTop() + r, prompt_width, attribute, p);
      PoolPtr<CHAR16> value(ValueText(s));
      if (value) PutAt(value_column, BodyTop() + r, value_width, v.Grayed ? colour::kGrayed : colour::kBright, value.Get());
    }
    // Scroll indicators.
    if (First > 0) PutAt(area_.Left + left - 1, BodyTop(), 1, colour::kBright, u"\x2191");
    // Shown while at least one row lies below the last one drawn.
    if (First + BodyRows() < Count) PutAt(area_.Left + left - 1, BodyTop() + BodyRows() - 1, 1, colour::kBright, u"\x2193");
    DrawHelp(Selected < Count ? &set_.Statements[Rows[Selected]] : nullptr);
  }

  // The help text of the highlighted statement, wrapped at blanks.
  void DrawHelp(Statement *S) {
    const UINTN column = area_.Left + LeftWidth() + 2;
    const UINTN width = area_.Columns - LeftWidth() - 3;
    for (UINTN r = 0; r < BodyRows(); ++r) FillRow(column, BodyTop() + r, width, colour::kNormal, u' ');
    // The help column is cleared before this return, so the text of the previous statement does
    // not stay on screen.
    if (!S || width < 4) return;
    PoolPtr<CHAR16> help(Text(S->Help));
    if (!help) return;
    const CHAR16 *at = help.Get();
    CHAR16 line[kMaxInput];
    for (UINTN r = 0; r < BodyRows() && *at; ++r) {
      UINTN take = StrLen(at);
      // The line buffer also needs a terminator, so a very wide screen is limited to 127
      // characters per row.
      const UINTN room = width < kMaxInput - 1 ? width : kMaxInput - 1;
      if (take > room) {
        take = room;
        // The search starts one past the last character that fits, so a line that ends exactly at
        // a blank is kept whole. "save the file" in 10 columns breaks at index 8, after "the". If
        // there is no blank, the word is cut at the full width, so each row makes progress.
        for (UINTN i = room; i > 0; --i)
          if (at[i] == u' ') {
            take = i;
            break;
          }
      }
      // A line feed becomes a blank and does not start a new row.
      for (UINTN i = 0; i < take; ++i) line[i] = at[i] == u'\n' ? u' ' : at[i];
      line[take] = 0;
      PutAt(column, BodyTop() + r, width, colour::kNormal, line);
      at += take;
      while (*at == u' ') ++at;
    }
  }

  // --- pop-ups ------------------------------------------------------------------

  // A message; waits for a key.
  void Message(const CHAR16 *Line1, const CHAR16 *Line2) {
    const CHAR16 *lines[] = {Line1, Line2 ? Line2 : u"", u"Press any key to continue"};
    // The last argument is the highlighted line, as in Pick. An index equal to the line count
    // highlights none.
    DrawBox(area_, lines, 3, 3);
    EFI_INPUT_KEY key;
    ReadKey(&key);
  }

  // A question answered by Y or N (or Esc, when allowed): 'y', 'n' or 0 for Esc.
  CHAR16 Ask(const CHAR16 *Line1, const CHAR16 *Line2, const CHAR16 *Keys) {
    const CHAR16 *lines[] = {Line1, Line2, Keys};
    DrawBox(area_, lines, 3, 3);
    for (;;) {
      EFI_INPUT_KEY key;
      // A failed read counts as Esc. Otherwise the loop would spin without input.
      if (EFI_ERROR(ReadKey(&key))) return 0;
      if (key.ScanCode == SCAN_ESC) return 0;
      if (key.UnicodeChar == u'y' || key.UnicodeChar == u'Y') return u'y';
      if (key.UnicodeChar == u'n' || key.UnicodeChar == u'N') return u'n';
    }
  }

  // A list to pick from; the index picked, or kNone for Esc.
  UINTN Pick(const CHAR16 *const *Lines, UINTN Count, UINTN Current) {
    if (Count == 0) return kNone;
    // A start index outside the list falls back to the first line. The highlight stops at both
    // ends and does not wrap.
    UINTN at = Current < Count ? Current : 0;
    for (;;) {
      DrawBox(area_, Lines, Count, at);
      EFI_INPUT_KEY key;
      if (EFI_ERROR(ReadKey(&key)) || key.ScanCode == SCAN_ESC) return kNone;
      if (key.ScanCode == SCAN_UP && at > 0) --at;
      if (key.ScanCode == SCAN_DOWN && at + 1 < Count) ++at;
      if (key.UnicodeChar == CHAR_CARRIAGE_RETURN) return at;
    }
  }

  // A line typed into a box; FALSE for Esc. Masked shows '*' for each character.
  bool Input(const CHAR16 *Title, CHAR16 *Text, UINTN Max, bool Masked) {
    // Edits Text in place, starting from what it already holds, so the caller's buffer needs Max +
    // 1 characters. After Esc the buffer keeps whatever had been typed, and the caller must not
    // use it.
    UINTN length = StrLen(Text);
    CHAR16 shown[kMaxInput + 2];
    for (;;) {
      UINTN n = 0;
      for (; n < length; ++n) shown[n] = Masked ? u'*' : Text[n];
      shown[n++] = u'_';
      shown[n] = 0;
      const CHAR16 *lines[] = {Title, shown};
      DrawBox(area_, lines, 2, 2);
      EFI_INPUT_KEY key;
      if (EFI_ERROR(ReadKey(&key)) || key.ScanCode == SCAN_ESC) return false;
      if (key.UnicodeChar == CHAR_CARRIAGE_RETURN) return true;
      if (key.UnicodeChar == CHAR_BACKSPACE) {
        if (length) Text[--length] = 0;
      } else if (key.UnicodeChar >= u' ' && length < Max && length < kMaxInput) {
        // Reached only while the text is below both limits, so the terminator still fits. At 128
        // characters the display copy holds those, the cursor and its own terminator, which is
        // exactly its size.
        Text[length++] = key.UnicodeChar;
        Text[length] = 0;
      }
    }
  }

  // --- editing questions --------------------------------------------------------

  UINTN OptionCountShown(Statement &S, const Option **Shown, UINTN Room) {
    // The pointers lead into the set's option array. At most Room options are returned, in their
    // order in the form.
    UINTN n = 0;
    for (UINTN i = 0; i < S.OptionCount && n < Room; ++i) {
      const Option &o = set_.Options[S.FirstOption + i];
      if (!OptionSuppressed(set_, o)) Shown[n++] = &o;
    }
    return n;
  }

  void StepOneOf(Statement &S, int Direction) {
    const Option *shown[64];
    const UINTN count = OptionCountShown(S, shown, 64);
    if (count == 0) return;
    UINT64 v = 0;
    ReadQuestion(set_, S, &v);
    UINTN at = 0;
    // A stored value that is suppressed or unknown leaves the position at the first option.
    for (UINTN i = 0; i < count; ++i)
      if (shown[i]->Value == v) at = i;
    // Wraps at both ends. Adding count before subtracting keeps the unsigned value from going
    // below zero: with 3 options, a step back from 0 gives (0 + 2) % 3 = 2.
    at = Direction > 0 ? (at + 1) % count : (at + count - 1) % count;
    Change(S, shown[at]->Value);
  }

  void PickOneOf(Statement &S) {
    const Option *shown[64];
    const UINTN count = OptionCountShown(S, shown, 64);
    PoolPtr<CHAR16> texts[64];
    const CHAR16 *lines[64];
    UINT64 v = 0;
    ReadQuestion(set_, S, &v);
    UINTN current = 0;
    for (UINTN i = 0; i < count; ++i) {
      // texts owns the strings that lines points to, so it must live until Pick has returned.
      texts[i].Reset(Text(shown[i]->Text));
      lines[i] = texts[i] ? texts[i].Get() : u"";
      if (shown[i]->Value == v) current = i;
    }
    const UINTN picked = Pick(lines, count, current);
    if (picked != kNone) Change(S, shown[picked]->Value);
  }

  UINT64 Clamp(const Statement &S, UINT64 V) {
    // A Maximum of 0 means that the question states no range, and the value passes unchanged.
    if (S.Maximum > S.Minimum || S.Maximum != 0) {
      if (V < S.Minimum) return S.Minimum;
      if (V > S.Maximum) return S.Maximum;
    }
    return V;
  }

  void StepNumeric(Statement &S, int Direction) {
    UINT64 v = 0;
    if (!ReadQuestion(set_, S, &v)) return;
    // A question without a step moves by one.
    const UINT64 step = S.Step ? S.Step : 1;
    UINT64 next = Direction > 0 ? v + step : v - step;
    // Unsigned addition that overflows comes out smaller than before, and going below zero comes
    // out larger. From 1 with a step of 2 downwards the difference is huge, so Minimum is used.
    // Ordinary overshoot is left to Clamp: 95 plus 10 in a range up to 100 becomes 100.
    if (Direction > 0 && next < v) next = S.Maximum;
    if (Direction < 0 && next > v) next = S.Minimum;
    Change(S, Clamp(S, next));
  }

  void EnterNumeric(Statement &S) {
    CHAR16 text[kMaxInput] = {};
    CHAR16 title[96] = u"Enter a value from ";
    CHAR16 number[24];
    NumberText(S, S.Minimum, number, 24);
    StrCat(title, 96, number);
    StrCat(title, 96, u" to ");
    NumberText(S, S.Maximum, number, 24);
    StrCat(title, 96, number);
    // Twenty characters hold the longest unsigned 64-bit decimal number.
    if (!Input(title, text, 20, false)) return;
    const bool hex = (S.Flags & EFI_IFR_DISPLAY) == EFI_IFR_DISPLAY_UINT_HEX;
    const CHAR16 *end = nullptr;
    UINT64 v = 0;
    const CHAR16 *digits = text;
    bool negative = false;
    if (!hex && (S.Flags & EFI_IFR_DISPLAY) == EFI_IFR_DISPLAY_INT_DEC && *digits == u'-') {
      negative = true;
      ++digits;
    }
    EFI_STATUS status = hex ? StrHexToUint64(digits, &end, &v) : StrDecimalToUint64(digits, &end, &v);
    // The whole text must be used up and at least one digit read. "12a" stops at the letter, and
    // an empty line stops where it began.
    if (EFI_ERROR(status) || !end || *end || end == digits) {
      Message(u"The value is not a number.", nullptr);
      return;
    }
    // Two's complement by hand, because the parsers return unsigned numbers: 2 becomes
    // 0xFFFFFFFFFFFFFFFE, which in a one-byte question is 0xFE, the form NumberText turns back
    // into -2.
    if (negative) v = ~v + 1;
    if (S.Width < 8) v &= (static_cast<UINT64>(1) << (8 * S.Width)) - 1;
    if (!negative && (v < S.Minimum || (S.Maximum && v > S.Maximum))) {
      Message(u"The value is out of range.", title);
      return;
    }
    Change(S, v);
  }

  void EnterString(Statement &S) {
    CHAR16 text[kMaxInput + 1] = {};
    const bool password = S.OpCode == EFI_IFR_PASSWORD_OP;
    // A text question starts from its current text, a password from an empty line, so that its
    // stored length is not shown.
    if (!password) StringValue(S, text, kMaxInput);
    const UINTN max = S.MaxSize < kMaxInput ? S.MaxSize : kMaxInput;
    if (!Input(password ? u"Enter new password" : u"Enter text", text, max, password)) return;
    if (password) {
      CHAR16 again[kMaxInput + 1] = {};
      if (!Input(u"Confirm new password", again, max, true)) return;
      if (StrCmp(text, again) != 0) {
        Message(u"Passwords are not the same.", nullptr);
        return;
      }
      // The second copy has served its purpose once the two match, so it does not stay on the
      // stack.
      ZeroMem(again, sizeof again);
    }
    if (StrLen(text) < S.MinSize) {
      Message(u"The text is too short.", nullptr);
      return;
    }
    // The driver sees the new text as a string of the form set's package list.
    EFI_STRING_ID id = 0;
    // Without the string protocol the id stays 0.
    if (gHiiString) gHiiString->NewString(gHiiString, set_.Hii, &id, "en-US", nullptr, text, nullptr);
    if (IsCallback(S)) {
      EFI_IFR_TYPE_VALUE value{};
      value.string = id;
      // Nothing has been stored yet, so a refusal keeps the old text.
      if (EFI_ERROR(Call(EFI_BROWSER_ACTION_CHANGING, S, &value))) return;
    }
    UINT8 *bytes = QuestionBytes(set_, S);
    if (bytes) {
      // Clearing the field first keeps the tail of a longer old text from following the new one
      // and supplies the terminator.
      ZeroMem(bytes, S.Width);
      // Writes the low byte first, as StringValue reads it. A text that fills the field has no
      // terminator, which StringValue allows for.
      for (UINTN i = 0; text[i] && 2 * i + 1 < S.Width; ++i) {
        bytes[2 * i] = static_cast<UINT8>(text[i]);
        bytes[2 * i + 1] = static_cast<UINT8>(text[i] >> 8);
      }
    } else {
      // A question without stored bytes keeps the id, and StringValue looks the text up from it.
      S.StringValue = id;
    }
    ZeroMem(text, sizeof text);
    if (IsCallback(S)) {
      EFI_IFR_TYPE_VALUE value{};
      value.string = id;
      Call(EFI_BROWSER_ACTION_CHANGED, S, &value);
    }
  }

  void EnterDateTime(Statement &S) {
    const bool date = S.OpCode == EFI_IFR_DATE_OP;
    CHAR16 text[kMaxInput] = {};
    // Ten characters is the length of a full date. Leading zeros are optional, since each part is
    // read as a number.
    if (!Input(date ? u"Enter the date as MM/DD/YYYY" : u"Enter the time as HH:MM:SS", text, 10, false)) return;
    UINT64 parts[3] = {};
    const CHAR16 *at = text;
    for (UINTN i = 0; i < 3; ++i) {
      const CHAR16 *end = nullptr;
      // The second test rejects an empty part: in "12//2024" the second number would begin at a
      // slash and use up no character.
      if (EFI_ERROR(StrDecimalToUint64(at, &end, &parts[i])) || end == at) {
        Message(u"The value is not valid.", nullptr);
        return;
      }
      at = end;
      if (i < 2) {
        if (*at != (date ? u'/' : u':')) {
          Message(u"The value is not valid.", nullptr);
          return;
        }
        ++at;
      }
    }
    // After the third number nothing may follow, so "10:20:30x" is refused.
    if (*at) {
      Message(u"The value is not valid.", nullptr);
      return;
    }
    UINT64 v = 0;
    if (date) {
      if (parts[0] < 1 || parts[0] > 12 || parts[1] < 1 || parts[1] > 31 || parts[2] > 9999) {
        Message(u"The value is not valid.", nullptr);
        return;
      }
      // The same layout DateTimeText unpacks: year lowest, then month and day. The time below
      // likewise puts the hour lowest.
      v = parts[2] | parts[0] << 16 | parts[1] << 24;
    } else {
      if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59) {
        Message(u"The value is not valid.", nullptr);
        return;
      }
      v = parts[0] | parts[1] << 8 | parts[2] << 16;
    }
    if (S.VarStoreId == 0) {
      // The platform clock: set at once, as a user of a date or time field expects.
      EFI_TIME now{};
      // The clock is read first because only half of it changes: a new date keeps the running
      // time, and a new time keeps the date.
      if (gRT->GetTime(&now, nullptr) == EFI_SUCCESS) {
        if (date) {
          now.Year = static_cast<UINT16>(parts[2]);
          now.Month = static_cast<UINT8>(parts[0]);
          now.Day = static_cast<UINT8>(parts[1]);
        } else {
          now.Hour = static_cast<UINT8>(parts[0]);
          now.Minute = static_cast<UINT8>(parts[1]);
          now.Second = static_cast<UINT8>(parts[2]);
        }
        if (EFI_ERROR(gRT->SetTime(&now))) Message(u"The clock did not take the value.", nullptr);
      }
      return;
    }
    Change(S, v);
  }

  // Ordered lists: the items in a box, '+' and '-' move the picked one.
  void EditOrderedList(Statement &S) {
    UINT8 *bytes = QuestionBytes(set_, S);
    const UINTN item = S.MaxContainers ? S.Width / S.MaxContainers : 0;
    // Each item is held in a 64-bit number, so wider ones cannot be edited here.
    if (!bytes || !item || item > 8) return;
    // The moves happen in this copy. Esc therefore leaves the question exactly as it was.
    UINT64 values[64];
    UINTN count = 0;
    for (; count < S.MaxContainers && count < 64; ++count) {
      UINT64 v = 0;
      for (UINTN b = item; b > 0; --b) v = v << 8 | bytes[count * item + b - 1];
      if (v == 0) break;
      values[count] = v;
    }
    if (count == 0) return;
    UINTN at = 0;
    for (;;) {
      // Rebuilt on each pass because the order may have changed. The strings of the last pass are
      // freed with it.
      PoolPtr<CHAR16> texts[64];
      const CHAR16 *lines[64];
      for (UINTN i = 0; i < count; ++i) {
        const Option *o = OptionOf(S, values[i]);
        texts[i].Reset(o ? Text(o->Text) : nullptr);
        lines[i] = texts[i] ? texts[i].Get() : u"?";
      }
      DrawBox(area_, lines, count, at);
      EFI_INPUT_KEY key;
      if (EFI_ERROR(ReadKey(&key)) || key.ScanCode == SCAN_ESC) return;
      if (key.ScanCode == SCAN_UP && at > 0) --at;
      else if (key.ScanCode == SCAN_DOWN && at + 1 < count) ++at;
      else if (key.UnicodeChar == u'+' && at > 0) {
        // Swaps the item with its neighbour, and the highlight moves along so that repeated
        // presses carry the same item further.
        const UINT64 t = values[at - 1];
        values[at - 1] = values[at];
        values[at] = t;
        --at;
      } else if (key.UnicodeChar == u'-' && at + 1 < count) {
        const UINT64 t = values[at + 1];
        values[at + 1] = values[at];
        values[at] = t;
        ++at;
      } else if (key.UnicodeChar == CHAR_CARRIAGE_RETURN) {
        break;
      }
    }
    // The driver is told of the new order by CHANGING before it is stored.
    PoolPtr<UINT8> order(static_cast<UINT8 *>(AllocateZeroPool(S.Width > sizeof(EFI_IFR_TYPE_VALUE) ? S.Width : sizeof(EFI_IFR_TYPE_VALUE))));
    if (!order) return;
    // Starting from the stored bytes keeps the containers after the last used item as they were.
    // The buffer is at least as large as the value union because the driver receives it under that
    // type.
    CopyMem(order.Get(), bytes, S.Width);
    for (UINTN i = 0; i < count; ++i)
      for (UINTN b = 0; b < item; ++b) order[i * item + b] = static_cast<UINT8>(values[i] >> (8 * b));
    if (IsCallback(S) &&
        EFI_ERROR(Call(EFI_BROWSER_ACTION_CHANGING, S, reinterpret_cast<EFI_IFR_TYPE_VALUE *>(order.Get()))))
      return;
    // Only an order the driver has not refused gets here.
    CopyMem(bytes, order.Get(), S.Width);
    if (IsCallback(S)) Call(EFI_BROWSER_ACTION_CHANGED, S, reinterpret_cast<EFI_IFR_TYPE_VALUE *>(order.Get()));
  }

  // Defaults of a default store for every question of the set.
  void LoadDefaults(EFI_DEFAULT_ID Id) {
    // A matching default entry comes first, then the default flags of a checkbox or of a one-of's
    // options. A question with none of these keeps its value.
    for (UINTN i = 0; i < set_.Statements.Count(); ++i) {
      Statement &s = set_.Statements[i];
      if (!s.IsQuestion) continue;
      bool found = false;
      UINT64 v = 0;
      for (UINTN d = 0; d < s.DefaultCount && !found; ++d) {
        const DefaultValue &value = set_.Defaults[s.FirstDefault + d];
        if (value.DefaultId == Id) {
          v = value.Value;
          found = true;
        }
      }
      if (!found && s.OpCode == EFI_IFR_CHECKBOX_OP) {
        const UINT8 flag = Id == EFI_HII_DEFAULT_CLASS_STANDARD        ? EFI_IFR_CHECKBOX_DEFAULT
                           : Id == EFI_HII_DEFAULT_CLASS_MANUFACTURING ? EFI_IFR_CHECKBOX_DEFAULT_MFG
                                                                       : 0;
        // For the two classes that have a flag, a checkbox without it still has a default, namely
        // off. For other ids the checkbox stays unchanged.
        found = flag != 0;
        v = (s.Flags & flag) ? 1 : 0;
      }
      if (!found && s.OpCode == EFI_IFR_ONE_OF_OP) {
        const UINT8 flag = Id == EFI_HII_DEFAULT_CLASS_STANDARD        ? EFI_IFR_OPTION_DEFAULT
                           : Id == EFI_HII_DEFAULT_CLASS_MANUFACTURING ? EFI_IFR_OPTION_DEFAULT_MFG
                                                                       : 0;
        for (UINTN o = 0; o < s.OptionCount && !found && flag; ++o) {
          const Option &option = set_.Options[s.FirstOption + o];
          if (option.Flags & flag) {
            v = option.Value;
            found = true;
          }
        }
      }
      // Written directly and not through Change, so the driver gets no CHANGING or CHANGED here
      // and cannot refuse a default.
      if (found) WriteQuestion(set_, s, v);
    }
  }

  void Save() {
    // The stores are saved before SUBMITTED goes out, so the driver hears of it only after
    // success. The result is not returned; MayLeave and the F10 key look at IsDirty afterwards to
    // learn whether it worked.
    EFI_STATUS status = SaveStores(set_);
    if (EFI_ERROR(status)) {
      Message(u"The changes could not be saved.", nullptr);
      return;
    }
    for (UINTN i = 0; i < set_.Statements.Count(); ++i) {
      Statement &s = set_.Statements[i];
      if (!IsCallback(s)) continue;
      EFI_IFR_TYPE_VALUE value;
      CurrentValue(s, &value);
      Call(EFI_BROWSER_ACTION_SUBMITTED, s, &value);
    }
  }

  // Carries out what a callback asked for.
  Next Honour() {
    const EFI_BROWSER_ACTION_REQUEST request = pending_;
    // Cleared before acting, so that a request is carried out once and not again after the next
    // key.
    pending_ = EFI_BROWSER_ACTION_REQUEST_NONE;
    switch (request) {
      case EFI_BROWSER_ACTION_REQUEST_RESET:
        // Besides reaching the caller, a recorded request makes Browse leave without asking about
        // unsaved changes.
        request_ = request;
        return Next::kLeaveFormSet;
      case EFI_BROWSER_ACTION_REQUEST_SUBMIT:
        Save();
        request_ = request;
        return Next::kStay;
      case EFI_BROWSER_ACTION_REQUEST_EXIT:
        request_ = request;
        return Next::kLeaveFormSet;
      case EFI_BROWSER_ACTION_REQUEST_FORM_SUBMIT_EXIT:
        Save();
        // Leaves only this form and records nothing, because the request has been dealt with here.
        return Next::kLeaveForm;
      case EFI_BROWSER_ACTION_REQUEST_FORM_DISCARD_EXIT:
        DiscardStores(set_);
        return Next::kLeaveForm;
      case EFI_BROWSER_ACTION_REQUEST_FORM_APPLY:
        Save();
        return Next::kStay;
      case EFI_BROWSER_ACTION_REQUEST_FORM_DISCARD:
        DiscardStores(set_);
        return Next::kStay;
      case EFI_BROWSER_ACTION_REQUEST_RECONNECT:
        request_ = request;
        return Next::kStay;
      default:
        return Next::kStay;
    }
  }

  // Enter on a reference: another form of the set, or another form set.
  Next FollowReference(Statement &S, UINTN Depth) {
    EFI_IFR_TYPE_VALUE value;
    CurrentValue(S, &value);
    if (IsCallback(S)) {
      // A refusal keeps the user on the present form.
      if (EFI_ERROR(Call(EFI_BROWSER_ACTION_CHANGING, S, &value))) return Next::kStay;
      Call(EFI_BROWSER_ACTION_CHANGED, S, &value);
      // A request from the driver takes the place of the jump, and the reference is not followed.
      if (pending_ != EFI_BROWSER_ACTION_REQUEST_NONE) return Honour();
    }
    if (S.RefToFormSet) {
      OpenOtherFormSet(S);
      return Next::kStay;
    }
    const UINTN target = FindForm(S.RefFormId);
    // FindForm would take id 0 for the first form, so it is refused here.
    if (target == kNone || S.RefFormId == 0) return Next::kStay;
    if (Depth + 1 >= kMaxFormDepth) return Next::kStay;
    return Browse(target, Depth + 1);
  }

  void OpenOtherFormSet(Statement &S) {
    if (!gHiiDatabase) return;
    UINTN size = 0;
    // The first call passes no buffer and only asks for the size. Any answer but a too small
    // buffer means that there is nothing to list.
    if (gHiiDatabase->ListPackageLists(gHiiDatabase, EFI_HII_PACKAGE_FORMS, nullptr, &size, nullptr) !=
        EFI_BUFFER_TOO_SMALL)
      return;
    PoolPtr<EFI_HII_HANDLE> handles(static_cast<EFI_HII_HANDLE *>(AllocatePool(size)));
    if (!handles ||
        EFI_ERROR(gHiiDatabase->ListPackageLists(gHiiDatabase, EFI_HII_PACKAGE_FORMS, nullptr, &size, handles.Get())))
      return;
    for (UINTN i = 0; i < size / sizeof(EFI_HII_HANDLE); ++i) {
      FormSet other;
      if (OpenFormSet(handles[i], &S.RefFormSet, &other) != EFI_SUCCESS) {
        // A failed open may have filled part of the set, so it is released before the next handle
        // is tried.
        ReleaseFormSet(&other);
        continue;
      }
      // The outer pointer must be back in place before the nested set is released, or the global
      // would point to freed content.
      FormSet *outer = gActiveFormSet;
      gActiveFormSet = &other;
      EFI_BROWSER_ACTION_REQUEST request = EFI_BROWSER_ACTION_REQUEST_NONE;
      RunFormSet(other, S.RefFormId, area_, &request);
      gActiveFormSet = outer;
      ReleaseFormSet(&other);
      // NONE does not overwrite an earlier request. A real one is handed on to this session's
      // caller, while the outer form stays open.
      if (request != EFI_BROWSER_ACTION_REQUEST_NONE) request_ = request;
      return;
    }
    // Reached when none of the listed handles opened as the wanted form set.
    Message(u"The form set of this entry is not available.", nullptr);
  }

  // Leaving the form set with changes not saved: save, discard or stay.
  bool MayLeave() {
    if (!IsDirty(set_)) return true;
    const CHAR16 answer = Ask(u"Changes have not been saved.", u"Save them before leaving?",
                              u"Y=Save and Exit   N=Discard and Exit   Esc=Stay");
    if (answer == 0) return false;
    if (answer == u'y') Save();
    else DiscardStores(set_);
    // After a failed save the set is still dirty, so the user stays and can try again or discard.
    // Discarding leaves in any case.
    return !IsDirty(set_) || answer == u'n';
  }

  // The key loop of one form; returns when the user leaves it.
  Next Browse(UINTN Form, UINTN Depth = 0) {
    // The driver hears that the form opens before it is asked for values, and both happen before
    // the first draw.
    Announce(Form, EFI_BROWSER_ACTION_FORM_OPEN);
    Announce(Form, EFI_BROWSER_ACTION_RETRIEVE);
    UINTN selected = kNone;
    UINTN first = 0;
    // True when the view must move to the highlight. It is false for one pass after plain
    // scrolling, which would otherwise be undone at once.
    bool follow = true;
    Next result = Next::kStay;
    PoolPtr<UINTN> rows(static_cast<UINTN *>(AllocatePool(kMaxVisible * sizeof(UINTN))));
    PoolPtr<bool> pickable(static_cast<bool *>(AllocatePool(kMaxVisible * sizeof(bool))));
    if (!rows || !pickable) return Next::kLeaveFormSet;
    for (;;) {
      // A callback may have changed the forms (rows put between labels).
      if (ReloadFormSet(set_) == EFI_SUCCESS && Form >= set_.Forms.Count()) return Next::kLeaveForm;
      // The scrolling below needs BodyRows, and a form left just now may have set a different
      // number of banner rows.
      TakeBannerRows(Form);
      const UINTN count = Visible(Form, rows.Get(), pickable.Get());
      // An edit or a reload can hide or grey the highlighted row, so the first row that can be
      // picked takes over.
      if (selected == kNone || selected >= count || !pickable[selected]) {
        selected = kNone;
        for (UINTN i = 0; i < count && selected == kNone; ++i)
          if (pickable[i]) selected = i;
      }
      if (selected != kNone && follow) {
        if (selected < first) first = selected;
        // Scrolls just far enough: with 10 body rows and row 12 highlighted, first becomes 3 and
        // rows 3 to 12 show.
        if (selected >= first + BodyRows()) first = selected - BodyRows() + 1;
      }
      follow = true;
      // A list that became shorter is pulled down to fill the body: with 15 rows, 10 of them
      // visible, a first of 8 becomes 5.
      if (first > 0 && first + BodyRows() > count) first = count > BodyRows() ? count - BodyRows() : 0;
      DrawFrame(Form);
      DrawBody(Form, rows.Get(), pickable.Get(), count, selected == kNone ? count : selected, first);
      EFI_INPUT_KEY key;
      if (EFI_ERROR(ReadKey(&key))) {
        result = Next::kLeaveFormSet;
        break;
      }
      // Taken anew on each pass, after the reload, because the row numbers and statements may have
      // changed since the last key.
      Statement *s = selected != kNone ? &set_.Statements[rows[selected]] : nullptr;
      Next next = Next::kStay;
      if (key.ScanCode == SCAN_UP || key.ScanCode == SCAN_DOWN) {
        const bool up = key.ScanCode == SCAN_UP;
        bool moved = false;
        for (UINTN i = selected; selected != kNone;) {
          // The ends are tested before the step, so the index does not drop below zero or run past
          // the list.
          if (up ? i == 0 : i + 1 >= count) break;
          i = up ? i - 1 : i + 1;
          if (pickable[i]) {
            selected = i;
            moved = true;
            break;
          }
        }
        // With no question further on, rows that cannot be picked still scroll into view.
        if (!moved && up && first > 0 && (selected == kNone || selected < first + BodyRows() - 1)) --first;
        // Stops once the highlighted row is at the top of the body, so that scrolling does not
        // move it out of view. The line above does the same at the bottom.
        if (!moved && !up && first + BodyRows() < count && (selected == kNone || selected > first)) ++first;
        follow = moved;
      } else if (key.ScanCode == SCAN_ESC) {
        next = Next::kLeaveForm;
      } else if (key.ScanCode == SCAN_F9) {
        if (Ask(u"Load the default values?", u"", u"Y=Yes   N=No") == u'y') LoadDefaults(EFI_HII_DEFAULT_CLASS_STANDARD);
      } else if (key.ScanCode == SCAN_F10) {
        if (Ask(u"Save the changes and exit?", u"", u"Y=Yes   N=No") == u'y') {
          Save();
          // If saving failed the set is still dirty, and the user remains in the form.
          if (!IsDirty(set_)) next = Next::kLeaveFormSet;
        }
      } else if (s && (key.UnicodeChar == u'+' || key.UnicodeChar == u'-' || key.UnicodeChar == u' ')) {
        // A blank counts as plus for a one-of and flips a checkbox, but does nothing to a number.
        const int direction = key.UnicodeChar == u'-' ? -1 : 1;
        if (s->OpCode == EFI_IFR_CHECKBOX_OP) {
          UINT64 v = 0;
          ReadQuestion(set_, *s, &v);
          Change(*s, (v & 1) ? 0 : 1);
        } else if (s->OpCode == EFI_IFR_ONE_OF_OP) {
          StepOneOf(*s, direction);
        } else if (s->OpCode == EFI_IFR_NUMERIC_OP && key.UnicodeChar != u' ') {
          StepNumeric(*s, direction);
        }
        next = Honour();
      } else if (s && key.UnicodeChar == CHAR_CARRIAGE_RETURN) {
        switch (s->OpCode) {
          case EFI_IFR_CHECKBOX_OP: {
            UINT64 v = 0;
            ReadQuestion(set_, *s, &v);
            Change(*s, (v & 1) ? 0 : 1);
            break;
          }
          case EFI_IFR_ONE_OF_OP: PickOneOf(*s); break;
          case EFI_IFR_NUMERIC_OP: EnterNumeric(*s); break;
          case EFI_IFR_STRING_OP:
          case EFI_IFR_PASSWORD_OP: EnterString(*s); break;
          case EFI_IFR_DATE_OP:
          case EFI_IFR_TIME_OP: EnterDateTime(*s); break;
          case EFI_IFR_ORDERED_LIST_OP: EditOrderedList(*s); break;
          // For a reset button this field holds the default id to load, not a form.
          case EFI_IFR_RESET_BUTTON_OP: LoadDefaults(s->RefFormId); break;
          case EFI_IFR_ACTION_OP: {
            EFI_IFR_TYPE_VALUE value{};
            // An action has no value to store, so only the two callbacks remain, and CHANGED
            // follows only when CHANGING was accepted.
            if (!EFI_ERROR(Call(EFI_BROWSER_ACTION_CHANGING, *s, &value))) Call(EFI_BROWSER_ACTION_CHANGED, *s, &value);
            break;
          }
          case EFI_IFR_REF_OP:
            next = FollowReference(*s, Depth);
            if (next == Next::kLeaveForm) next = Next::kStay;  // the form it led to was left
            break;
          default:
            break;
        }
        // A decision to leave that was already made is not replaced. If FollowReference has
        // carried out the request, pending_ is empty and this changes nothing.
        if (next == Next::kStay) next = Honour();
      }
      // The first form has none to return to, so leaving it means leaving the form set.
      if (next == Next::kLeaveForm && Depth == 0) next = Next::kLeaveFormSet;
      // The question about unsaved changes is asked only here at depth 0. An inner form that
      // leaves the form set passes the result outwards level by level, so the user is asked once,
      // and Esc then keeps the first form open.
      if (next == Next::kLeaveFormSet && Depth == 0 && request_ == EFI_BROWSER_ACTION_REQUEST_NONE && !MayLeave())
        next = Next::kStay;
      if (next != Next::kStay) {
        result = next;
        break;
      }
    }
    Announce(Form, EFI_BROWSER_ACTION_FORM_CLOSE);
    return result;
  }

  FormSet &set_;
  Area area_;
  // Belongs to the form drawn last. Browse sets it again on each pass because a nested form
  // changes it.
  UINTN banner_rows_ = 0;
  // The latest request from CHANGING or CHANGED, waiting for Honour.
  EFI_BROWSER_ACTION_REQUEST pending_ = EFI_BROWSER_ACTION_REQUEST_NONE;
  // What Run hands to its caller. It is not reset while the session lasts.
  EFI_BROWSER_ACTION_REQUEST request_ = EFI_BROWSER_ACTION_REQUEST_NONE;
};

}  // namespace

// Can be entered again while another run is active, as OpenOtherFormSet does with the same area.
// It does not set gActiveFormSet; OpenOtherFormSet does so around its call.
EFI_STATUS RunFormSet(FormSet &Set, EFI_FORM_ID FormId, const Area &Where, EFI_BROWSER_ACTION_REQUEST *Request) {
  Session session(Set, Where);
  return session.Run(FormId, Request);
}

}  // namespace browser
