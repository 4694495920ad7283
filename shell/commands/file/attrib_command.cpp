// attrib: shows the archive, system, hidden and read-only attributes of files, or changes
// them (+a/-a, +s/-s, +h/-h, +r/-r).
#include "base/guards.h"
#include "base/list.h"
#include "base/pool.h"
#include "base/string.h"
#include "efi/protocol/file.h"
#include "file_commands.h"
#include "shell/client_files.h"
#include "shell/client_library.h"

namespace {

constexpr const CHAR16 *CommandName = u"attrib";

const ArgSpec AttribFlags[] = {{u"-a", ArgSwitch}, {u"+a", ArgSwitch}, {u"-s", ArgSwitch}, {u"+s", ArgSwitch},
                               {u"-h", ArgSwitch}, {u"+h", ArgSwitch}, {u"-r", ArgSwitch}, {u"+r", ArgSwitch},
                               {nullptr, ArgTableEnd}};

// Ties the letter typed after '+' or '-' to its bit in the file information.
struct AttributeFlag {
  CHAR16 Letter;
  UINT64 Bit;
};
constexpr AttributeFlag AttributeFlags[] = {
    {u'a', EFI_FILE_ARCHIVE}, {u's', EFI_FILE_SYSTEM}, {u'h', EFI_FILE_HIDDEN}, {u'r', EFI_FILE_READ_ONLY}};

using FileInfoList = ListView<EFI_SHELL_FILE_INFO, &EFI_SHELL_FILE_INFO::Link>;

// A pattern such as "*" can match these two entries. Changing them would alter the directory
// itself or its parent.
BOOLEAN IsDotName(const CHAR16 *Name) { return StrCmp(Name, u".") == 0 || StrCmp(Name, u"..") == 0; }

// The mask of the flags given with Sign ('+' or '-').
UINT64 MaskOf(const CommandArgs &Args, CHAR16 Sign) {
  UINT64 mask = 0;
  for (const AttributeFlag &flag : AttributeFlags) {
    // Builds the flag's text, such as "+a", to look it up. "+a +r" gives 0x20 | 0x01 = 0x21.
    const CHAR16 name[] = {Sign, flag.Letter, 0};
    if (Args.Has(name)) mask |= flag.Bit;
  }
  return mask;
}

// A clear bit or missing information gives a space, so the columns stay aligned.
UINTN Letter(const EFI_FILE_INFO *Info, UINT64 Bit, CHAR16 Letter) {
  return Info != nullptr && (Info->Attribute & Bit) != 0 ? Letter : u' ';
}

SHELL_STATUS ListAttributes(const CHAR16 *Argument) {
  EFI_SHELL_FILE_INFO *list = nullptr;
  if (EFI_ERROR(OpenMatchedFiles(Argument, EFI_FILE_MODE_READ, &list))) {
    FileKit::Print(FileToken::CannotOpenFile, CommandName, Argument);
    return SHELL_NOT_FOUND;
  }
  SHELL_STATUS status = SHELL_SUCCESS;
  for (EFI_SHELL_FILE_INFO &entry : FileInfoList(&list->Link)) {
    if (ClientBreakRequested()) {
      // Leaves the loop instead of returning, so the matched files are still closed below.
      status = SHELL_ABORTED;
      break;
    }
    const EFI_FILE_INFO *info = entry.Info;
    FileKit::Print(FileToken::AttributeLine, Letter(info, EFI_FILE_DIRECTORY, u'D'),
                     Letter(info, EFI_FILE_ARCHIVE, u'A'), Letter(info, EFI_FILE_SYSTEM, u'S'),
                     Letter(info, EFI_FILE_HIDDEN, u'H'), Letter(info, EFI_FILE_READ_ONLY, u'R'), entry.FileName);
  }
  CloseMatchedFiles(&list);
  return status;
}

// Applies the same change to each file that matches Argument. A failure on one file is reported
// and kept in the status, and the others are still tried.
SHELL_STATUS ChangeAttributes(const CHAR16 *Argument, UINT64 Add, UINT64 Remove) {
  EFI_SHELL_FILE_INFO *list = nullptr;
  if (EFI_ERROR(OpenMatchedFiles(Argument, EFI_FILE_MODE_READ, &list))) {
    FileKit::Print(FileToken::CannotOpenFile, CommandName, Argument);
    return SHELL_NOT_FOUND;
  }
  SHELL_STATUS status = SHELL_SUCCESS;
  for (EFI_SHELL_FILE_INFO &entry : FileInfoList(&list->Link)) {
    if (IsDotName(entry.FileName) || entry.Handle == nullptr) continue;
    // Read anew from the open handle, so the change starts from the file's current attributes and
    // the other fields are written back as they were.
    PoolPtr<EFI_FILE_INFO> info(gClient.Shell->GetFileInfo(entry.Handle));
    if (!info) {
      FileKit::Print(FileToken::FileAccessError, CommandName, Argument);
      status = SHELL_ACCESS_DENIED;
      continue;
    }
    EFI_STATUS written = EFI_SUCCESS;
    if ((Remove & EFI_FILE_READ_ONLY) != 0) {
      // A read-only file takes no other change until that bit is gone.
      info->Attribute &= ~EFI_FILE_READ_ONLY;
      written = ClientSetFileInfo(entry.Handle, info.Get());
    }
    if (!EFI_ERROR(written)) {
      // Bits in neither mask stay as they are. For "-r +h" on a file with 0x21, the first write
      // stores 0x20 and this one 0x02 | 0x20 = 0x22.
      info->Attribute = Add | (info->Attribute & ~Remove);
      written = ClientSetFileInfo(entry.Handle, info.Get());
    }
    if (EFI_ERROR(written)) {
      FileKit::Print(FileToken::FileAccessError, CommandName, Argument);
      status = SHELL_ACCESS_DENIED;
    }
  }
  // Runs after failed changes too, and its own failure replaces their status.
  if (EFI_ERROR(CloseMatchedFiles(&list))) {
    FileKit::Print(FileToken::CannotCloseFile, CommandName, Argument);
    status = SHELL_NOT_FOUND;
  }
  return status;
}

}  // namespace

// Turns the flags into two masks and lets them choose the work: with both masks empty it lists,
// otherwise it changes. Either way the names are handled one by one, and the last failure becomes
// the exit status.
SHELL_STATUS EFIAPI AttribCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  CommandArgs args;
  SHELL_STATUS status = SHELL_SUCCESS;
  if (!FileKit::Start({CommandName, AttribFlags}, args, &status)) return status;
  const UINT64 remove = MaskOf(args, u'-');
  const UINT64 add = MaskOf(args, u'+');
  // The same letter with both signs, as in "+a -a", is refused; "+a -r" is accepted.
  if ((remove & add) != 0) {
    FileKit::Print(FileToken::ParametersConflict, CommandName);
    return SHELL_INVALID_PARAMETER;
  }
  const UINTN count = args.Count();
  if (remove == 0 && add == 0) {
    // Listing without a name covers everything in the current directory.
    if (count == 0) return ListAttributes(u"*");
    for (UINTN i = 1; i <= count; ++i) {
      SHELL_STATUS result = ListAttributes(args.At(i));
      if (result != SHELL_SUCCESS) status = result;
      // A break ends the whole command, while a name that cannot be opened does not keep the next
      // from being listed.
      if (result == SHELL_ABORTED) break;
    }
    return status;
  }
  // Changes have no default pattern, so leaving out the name cannot alter a whole directory.
  if (count == 0) {
    FileKit::Print(FileToken::TooFewArguments, CommandName);
    return SHELL_INVALID_PARAMETER;
  }
  for (UINTN i = 1; i <= count; ++i) {
    SHELL_STATUS result = ChangeAttributes(args.At(i), add, remove);
    if (result != SHELL_SUCCESS) status = result;
  }
  return status;
}
