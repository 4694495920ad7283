// Smoke test image: shows that the tables arrive, global constructors ran, console
// output and key input work, and the exit status comes back.
#include "base/globals.h"
#include "efi/protocol/simple_text_input.h"
#include "efi/protocol/simple_text_output.h"

namespace {

void Print(const CHAR16 *text) { gST->ConOut->OutputString(gST->ConOut, text); }

void PrintDecimal(UINT32 value) {
  CHAR16 digits[11];
  int n = 0;
  do {
    digits[n++] = static_cast<CHAR16>(u'0' + value % 10);
    value /= 10;
  } while (value != 0);
  CHAR16 text[12];
  int i = 0;
  while (n > 0) text[i++] = digits[--n];
  text[i] = 0;
  Print(text);
}

// A global with a constructor: its message shows the constructor table was walked.
struct ConstructedGreeting {
  const CHAR16 *text;
  ConstructedGreeting() : text(u"constructor ran") {}
};
ConstructedGreeting Greeting;

}  // namespace

extern "C" EFI_STATUS EFIAPI SmokeTestMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  Print(u"smoke: vendor ");
  Print(SystemTable->FirmwareVendor ? SystemTable->FirmwareVendor : u"(none)");
  Print(u"\r\nsmoke: revision ");
  PrintDecimal(SystemTable->Hdr.Revision >> 16);
  Print(u".");
  PrintDecimal(SystemTable->Hdr.Revision & 0xFFFF);
  Print(u"\r\nsmoke: ");
  Print(Greeting.text ? Greeting.text : u"constructor did not run");
  Print(u"\r\nsmoke: press a key\r\n");

  EFI_INPUT_KEY key{};
  UINTN index = 0;
  EFI_STATUS status;
  for (;;) {
    status = SystemTable->ConIn->ReadKeyStroke(SystemTable->ConIn, &key);
    if (status != EFI_NOT_READY) break;
    SystemTable->BootServices->WaitForEvent(1, &SystemTable->ConIn->WaitForKey, &index);
  }
  if (EFI_ERROR(status)) return status;
  CHAR16 echo[2] = {key.UnicodeChar ? key.UnicodeChar : u'?', 0};
  Print(u"smoke: key ");
  Print(echo);
  Print(u"\r\nsmoke: done\r\n");
  // 'x' asks for a failing status so a runner can see statuses come back.
  return key.UnicodeChar == u'x' ? EFI_ABORTED : EFI_SUCCESS;
}
