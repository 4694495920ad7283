// Questions asked at the console.
#include "base/globals.h"
#include "base/guards.h"
#include "efi/protocol/simple_text_input.h"
#include "shell/client_library.h"
#include "shell/hii_print.h"
#include "support/hii.h"

namespace {

// Blocks until a key is ready, so callers can notice a break request only between keys.
EFI_STATUS ReadKey(EFI_INPUT_KEY *Key) {
  UINTN index = 0;
  gBS->WaitForEvent(1, &gST->ConIn->WaitForKey, &index);
  return gST->ConIn->ReadKeyStroke(gST->ConIn, Key);
}

VOID Echo(CHAR16 Char) { PrintFormatAt(AtCursor, AtCursor, u"%c", static_cast<UINTN>(Char)); }

CHAR16 Lower(CHAR16 Char) { return Char >= u'A' && Char <= u'Z' ? static_cast<CHAR16>(Char - u'A' + u'a') : Char; }

EFI_STATUS AskFreeTextAnswer(const CHAR16 *Prompt, VOID **Answer) {
  if (Prompt != nullptr) PrintFormatAt(AtCursor, AtCursor, u"%s", Prompt);
  PoolPtr<CHAR16> text;
  UINTN capacity = 0;
  EFI_STATUS status = EFI_SUCCESS;
  for (;;) {
    if (ClientBreakRequested()) {
      status = EFI_ABORTED;
      break;
    }
    EFI_INPUT_KEY key{};
    status = ReadKey(&key);
    if (EFI_ERROR(status)) break;
    Echo(key.UnicodeChar);
    // Leaving before the append keeps the carriage return out of the answer. Enter pressed at once
    // leaves text null and *Answer untouched.
    if (key.UnicodeChar == CHAR_CARRIAGE_RETURN) break;
    CHAR16 typed[2] = {key.UnicodeChar, 0};
    // Appending may move the buffer, so the guard gives it up first and then takes the pointer
    // that comes back.
    CHAR16 *grown = text.Release();
    text.Reset(AppendGrowString(&grown, &capacity, typed, 1));
  }
  // Text typed before a break or a read error is handed over too, so the caller has to free it
  // even when the status is an error.
  if (text && Answer != nullptr) *Answer = text.Release();
  PrintFormatAt(AtCursor, AtCursor, u"\r\n");
  return status;
}

// The answer a key gives for a question of Kind; AnswerPending when it gives none.
AskAnswer AnswerForKey(AskKind Kind, CHAR16 Char) {
  CHAR16 c = Lower(Char);
  if (Kind == AskEnterKey) return Char == CHAR_CARRIAGE_RETURN ? AnswerContinue : AnswerPending;
  if (Kind == AskAnyKey) return AnswerContinue;
  if (c == u'y') return AnswerYes;
  if (c == u'n') return AnswerNo;
  if (c == u'c' && (Kind == AskYesNoCancel || Kind == AskYesNoAllCancel)) return AnswerCancel;
  if (c == u'a' && Kind == AskYesNoAllCancel) return AnswerAll;
  return AnswerPending;
}

BOOLEAN EchoesKey(AskKind Kind, CHAR16 Char) {
  if (Kind == AskAnyKey) return FALSE;
  if (Kind == AskYesNoAllCancel) return Char >= 0x20 && Char <= 0x7F;
  return TRUE;
}

}  // namespace

EFI_STATUS AskUser(AskKind Kind, const CHAR16 *Prompt, VOID **Answer) {
  if (Kind == AskFreeText) return AskFreeTextAnswer(Prompt, Answer);
  PoolPtr<UINT32> answer(AllocateZeroPoolOf<UINT32>());
  if (!answer) return EFI_OUT_OF_RESOURCES;
  // This depends on the order of AskKind: a kind placed after AskAnyKey is refused here.
  if (Kind > AskAnyKey) {
    PrintFormatAt(AtCursor, AtCursor, u"\r\n");
    return EFI_UNSUPPORTED;
  }
  if (Prompt != nullptr) PrintFormatAt(AtCursor, AtCursor, u"%s", Prompt);
  *answer = AnswerPending;
  EFI_STATUS status = EFI_UNSUPPORTED;
  // One key settles this question: q or Q quits, and any other continues. After a failed read the
  // zeroed key also gives AnswerContinue, so the status has to be checked first.
  if (Kind == AskQuitContinue) {
    EFI_INPUT_KEY key{};
    status = ReadKey(&key);
    Echo(key.UnicodeChar);
    *answer = Lower(key.UnicodeChar) == u'q' ? AnswerQuit : AnswerContinue;
  } else {
    while (*answer == AnswerPending) {
      if (ClientBreakRequested()) {
        status = EFI_ABORTED;
        break;
      }
      EFI_INPUT_KEY key{};
      status = ReadKey(&key);
      // This comes before the error check, so the answer is AnswerContinue even when the read
      // failed; only the status shows the failure.
      if (Kind == AskAnyKey) {
        *answer = AnswerContinue;
        break;
      }
      if (EFI_ERROR(status)) break;
      if (EchoesKey(Kind, key.UnicodeChar)) Echo(key.UnicodeChar);
      *answer = AnswerForKey(Kind, key.UnicodeChar);
    }
  }
  // The caller gets the answer, and must free it, after a break or a read error too; it then may
  // still hold AnswerPending. The early returns above leave *Answer untouched.
  if (Answer != nullptr) *Answer = answer.Release();
  PrintFormatAt(AtCursor, AtCursor, u"\r\n");
  return status;
}

EFI_STATUS AskUserHii(AskKind Kind, UINT16 Token, EFI_HII_HANDLE HiiHandle, VOID **Answer) {
  // The guard frees the looked-up text after the question; if it is null, AskUser asks without a
  // prompt.
  PoolPtr<CHAR16> prompt(LookupHiiText(HiiHandle, Token, nullptr));
  return AskUser(Kind, prompt.Get(), Answer);
}
