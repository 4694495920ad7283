// Help pages from ".man" files: the first page of the file, when it is the command's.
#include "base/char_class.h"
#include "base/guards.h"
#include "base/memory.h"
#include "base/string.h"
#include "efi/protocol/file.h"
#include "help_pages.h"
#include "shell/client_files.h"
#include "shell/client_library.h"
#include "shell/help_reader.h"
#include "shell/protocol_files.h"
#include "shell/shell_info.h"
#include "support/device_path.h"

namespace {

// Lines longer than this are cut.
constexpr UINTN ManLineBytes = 1024;

bool BeginsWith(const CHAR16 *Text, const CHAR16 *Prefix) { return StrnCmp(Text, Prefix, StrLen(Prefix)) == 0; }

// A title line: ".TH" and a blank or tab after leading blanks. *Word is its first word.
bool IsTitleLine(const CHAR16 *Line, const CHAR16 **Word) {
  const CHAR16 *text = SkipBlanks(Line);
  if (!BeginsWith(text, u".TH") || !IsBlank(text[3])) return false;
  *Word = SkipBlanks(text + 3);
  return true;
}

// The title word names the command when it is the whole name (letters compared without
// case) and a blank or tab follows it.
bool TitleNamesCommand(const CHAR16 *Word, const CHAR16 *Name) {
  UINTN length = StrLen(Name);
  if (length == 0 || StrniCmp(Word, Name, length) != 0) return false;
  return IsBlank(Word[length]);
}

// The file path node of Name appended to the shell's own volume; null when it does not fit.
EFI_DEVICE_PATH_PROTOCOL *PathOnOwnVolume(const CHAR16 *Name) {
  if (gShellInfo.OwnDevicePath == nullptr) return nullptr;
  UINTN size = StrSize(Name);
  if (size == 0 || size + sizeof(EFI_DEVICE_PATH_PROTOCOL) > MAX_DEVICE_NODE_LENGTH) return nullptr;
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> node(CreateDeviceNode(
      MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP, static_cast<UINT16>(size + sizeof(EFI_DEVICE_PATH_PROTOCOL))));
  if (!node) return nullptr;
  CopyMem(reinterpret_cast<FILEPATH_DEVICE_PATH *>(node.Get())->PathName, Name, size);
  return AppendDeviceNode(gShellInfo.OwnDevicePath, node.Get());
}

EFI_STATUS OpenManFile(const CHAR16 *Name, SHELL_FILE_HANDLE *Handle) {
  PoolPtr<CHAR16> found(SearchFileOnPath(Name));
  if (found) return ClientOpenByName(found.Get(), Handle, EFI_FILE_MODE_READ, 0);
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> path(PathOnOwnVolume(Name));
  if (!path) return EFI_NOT_FOUND;
  return OpenFileByDevicePath(path.Get(), Handle, EFI_FILE_MODE_READ, 0);
}

// Reads the next line into Line; false at the end of the file or on an error. A last
// line without a line feed still counts.
bool NextLine(SHELL_FILE_HANDLE File, CHAR16 *Line, BOOLEAN *Ascii, bool *AtEnd) {
  if (*AtEnd) return false;
  UINTN size = ManLineBytes;
  EFI_STATUS status = ReadLineInto(File, Line, &size, TRUE, Ascii);
  if (status == EFI_END_OF_FILE) {
    *AtEnd = true;
    return Line[0] != u'\0';
  }
  return status == EFI_SUCCESS || status == EFI_BUFFER_TOO_SMALL;
}

EFI_STATUS ReadPage(SHELL_FILE_HANDLE File, const CHAR16 *Command, const CHAR16 *Sections, CHAR16 **HelpText) {
  PoolPtr<CHAR16> line(static_cast<CHAR16 *>(AllocateZeroPool(ManLineBytes)));
  if (!line) return EFI_OUT_OF_RESOURCES;
  BOOLEAN ascii = FALSE;
  bool at_end = false;

  // The first title decides: only the file's first page is looked at.
  bool titled = false;
  while (!titled && NextLine(File, line.Get(), &ascii, &at_end)) {
    const CHAR16 *word = nullptr;
    if (!IsTitleLine(line.Get(), &word)) continue;
    if (!TitleNamesCommand(word, BareCommandName(Command))) return EFI_NOT_FOUND;
    titled = true;
  }
  if (!titled) return EFI_NOT_FOUND;

  CHAR16 *result = nullptr;
  UINTN capacity = 0;
  bool wanted = Sections == nullptr;
  bool copied = false;
  while (NextLine(File, line.Get(), &ascii, &at_end)) {
    const CHAR16 *text = line.Get();
    if (text[0] == u'#') continue;
    if (BeginsWith(text, u".TH")) break;
    if (BeginsWith(text, u".SH")) {
      const CHAR16 *name = SkipBlanks(text + 3);
      wanted = IsHelpSectionWanted(name, StrLen(name), Sections);
      continue;
    }
    if (!wanted) continue;
    if ((text[0] != u'\0' && AppendGrowString(&result, &capacity, text, 0) == nullptr) ||
        AppendGrowString(&result, &capacity, u"\r\n", 0) == nullptr) {
      FreePool(result);
      return EFI_OUT_OF_RESOURCES;
    }
    copied = true;
  }
  if (!copied) {
    FreePool(result);
    return EFI_NOT_FOUND;
  }
  *HelpText = result;
  return EFI_SUCCESS;
}

}  // namespace

CHAR16 *WithHelpExtension(const CHAR16 *FileName, const CHAR16 *Replaced, const CHAR16 *Extension) {
  UINTN length = StrLen(FileName);
  UINTN kept = length;
  if (Replaced != nullptr && length >= 4 && StriCmp(FileName + length - 4, Replaced) == 0) kept = length - 4;
  else if (length >= 4 && StriCmp(FileName + length - 4, Extension) == 0) kept = length - 4;
  auto *name = static_cast<CHAR16 *>(AllocateZeroPool((kept + 5) * sizeof(CHAR16)));
  if (name == nullptr) return nullptr;
  CopyMem(name, FileName, kept * sizeof(CHAR16));
  CopyMem(name + kept, Extension, 4 * sizeof(CHAR16));
  return name;
}

EFI_STATUS ReadHelpFromManFile(const CHAR16 *ManFileName, const CHAR16 *Command, const CHAR16 *Sections,
                               CHAR16 **HelpText) {
  PoolPtr<CHAR16> name(WithHelpExtension(ManFileName, nullptr, u".man"));
  if (!name) return EFI_INVALID_PARAMETER;
  SHELL_FILE_HANDLE file = nullptr;
  if (EFI_ERROR(OpenManFile(name.Get(), &file))) return EFI_NOT_FOUND;
  EFI_STATUS status = ReadPage(file, Command, Sections, HelpText);
  ClientCloseFile(&file);
  return status;
}
