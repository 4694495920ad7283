// ver: the shell's and the firmware's versions.
#include "base/globals.h"
#include "efi/protocol/simple_text_output.h"
#include "misc_command.h"
#include "shell/client_library.h"

namespace {

// Prints the shell's version from the shell protocol and, without -s, -t or -terse, also the
// firmware's from the system table. Words beyond the flags are refused before any version is
// printed.
const ArgSpec VerFlags[] = {
    {u"-s", ArgSwitch}, {u"-terse", ArgSwitch}, {u"-t", ArgSwitch}, {u"-_pa", ArgSwitch}, {nullptr, ArgTableEnd}};

INT32 CursorRow() { return gST->ConOut->Mode->CursorRow; }

}  // namespace

SHELL_STATUS EFIAPI VerCommandMain(EFI_HANDLE, EFI_SYSTEM_TABLE *) {
  CommandArgs args;
  SHELL_STATUS status = SHELL_SUCCESS;
  if (!MiscKit::Start({u"ver", VerFlags}, args, &status)) return status;
  if (args.Count() > 0) {
    MiscKit::Print(MiscToken::TooManyArguments, u"ver");
    return SHELL_INVALID_PARAMETER;
  }
  UINT32 major = gClient.Shell->MajorVersion;
  UINT32 minor = gClient.Shell->MinorVersion;
  BOOLEAN terse = args.Has(u"-terse") || args.Has(u"-t");
  if (args.Has(u"-s")) {
    if (terse) {
      MiscKit::Print(MiscToken::FlagsConflict, u"ver", u"-t or -terse", u"-s");
      // The status is kept rather than returned here, so -_pa below still prints its line before
      // the command fails.
      status = SHELL_INVALID_PARAMETER;
    } else {
      PrintHiiAt(0, CursorRow(), nullptr, MiscToken::ShortVersion, gMiscHiiHandle, major, minor);
    }
  } else {
    PrintHiiAt(0, CursorRow(), nullptr, MiscToken::ShellVersion, gMiscHiiHandle, u"Interactive", major, minor);
    if (!terse) {
      MiscKit::Print(MiscToken::TextLine, u"Varnel");
      UINT32 revision = gST->Hdr.Revision;
      // The revision packs two numbers: the high 16 bits are the major and the low 16 bits the
      // minor, so 0x00020046 gives 2 and 70.
      MiscKit::Print(MiscToken::UefiVersion, revision >> 16, revision & 0xFFFF, gST->FirmwareVendor, gST->FirmwareRevision);
    }
  }
  if (args.Has(u"-_pa")) PrintFormatAt(AtCursor, AtCursor, u"%d\r\n", 64);
  return status;
}
