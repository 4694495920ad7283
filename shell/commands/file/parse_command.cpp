// parse: prints one column of the records of one table in standard-format output, read
// from a file or from piped standard input.
#include "base/guards.h"
#include "base/pool.h"
#include "efi/protocol/file.h"
#include "file_commands.h"
#include "open_file.h"
#include "shell/client_files.h"
#include "shell/client_library.h"
#include "shell/console_files.h"
#include "shell/number_text.h"
#include "standard_format.h"

namespace {

constexpr const CHAR16 *CommandName = u"parse";

const ArgSpec ParseFlags[] = {{u"-i", ArgValue}, {u"-s", ArgValue}, {nullptr, ArgTableEnd}};

constexpr UINT64 AllInstances = ~static_cast<UINT64>(0);

// Standard input carries piped text when it is not the console and two bytes can be read
// from where it stands (it is left there). The console is never probed: reading it would
// wait for the user to type a line.
BOOLEAN HasPipedInput(SHELL_FILE_HANDLE *Input) {
  *Input = nullptr;
  if (EFI_ERROR(gClient.Shell->OpenFileByName(u">i", Input, EFI_FILE_MODE_READ)) || *Input == nullptr) return FALSE;
  if (*Input == &ConsoleInFile) return FALSE;
  UINT64 position = 0;
  if (EFI_ERROR(ClientGetFilePosition(*Input, &position))) return FALSE;
  UINT8 probe[2] = {0, 0};
  UINTN size = sizeof(probe);
  EFI_STATUS status = ClientReadFile(*Input, &size, probe);
  ClientSetFilePosition(*Input, position);
  return !EFI_ERROR(status) && size == sizeof(probe);
}

struct ParseRequest {
  const CHAR16 *Table;
  UINT64 Column;
  UINT64 Instance;    // AllInstances for every record
  UINT64 Occurrence;  // which table of that name's kind: the n-th "ShellCommand," line
};

SHELL_STATUS PrintColumns(SHELL_FILE_HANDLE Source, BOOLEAN Piped, const ParseRequest &Request) {
  BOOLEAN ascii = FALSE;
  for (UINT64 passed = 0; passed < Request.Occurrence;) {
    PoolPtr<CHAR16> line(ReadLineAlloc(Source, &ascii));
    if (!line) return SHELL_SUCCESS;
    if (line[0] == 0) {
      if (Piped) return SHELL_SUCCESS;
      continue;
    }
    if (IsTableStartLine(line.Get())) ++passed;
  }
  SHELL_STATUS status = SHELL_SUCCESS;
  UINT64 record = 0;
  for (;;) {
    PoolPtr<CHAR16> line(ReadLineAlloc(Source, &ascii));
    if (!line || line[0] == 0 || IsTableStartLine(line.Get())) break;
    if (!IsRecordOfTable(line.Get(), Request.Table)) continue;
    ++record;
    if (Request.Instance != AllInstances && record != Request.Instance) continue;
    PoolPtr<CHAR16> value;
    switch (ReadStandardFormatColumn(line.Get(), Request.Column, value.Receive())) {
      case ColumnLookup::Found:
        // Written as it stands: a value is data, not a format with colour escapes.
        WriteToStdOut(value.Get());
        WriteToStdOut(u"\r\n");
        break;
      case ColumnLookup::OneTooFew:
        FileKit::Print(FileToken::MissingFlagValue, CommandName, u"Column Index");
        status = SHELL_INVALID_PARAMETER;
        break;
      case ColumnLookup::Missing:
        break;
      case ColumnLookup::NoMemory:
        return SHELL_OUT_OF_RESOURCES;
    }
  }
  return status;
}

// The number a flag carries, or its default when the flag is absent; FALSE (reported)
// when it came without one.
BOOLEAN ReadNumberFlag(const CommandArgs &Args, const CHAR16 *Flag, UINT64 Default, UINT64 *Value) {
  *Value = Default;
  if (!Args.Has(Flag)) return TRUE;
  const CHAR16 *text = Args.Value(Flag);
  if (text == nullptr) {
    FileKit::Print(FileToken::MissingFlagValue, CommandName, Flag);
    return FALSE;
  }
  *Value = TextToNumberOrMax(text);
  return TRUE;
}

}  // namespace

SHELL_STATUS EFIAPI ParseCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  CommandArgs args;
  SHELL_STATUS status = SHELL_SUCCESS;
  if (!FileKit::Start({CommandName, ParseFlags}, args, &status)) return status;

  SHELL_FILE_HANDLE input = nullptr;
  const BOOLEAN piped = HasPipedInput(&input);
  const UINTN wanted = piped ? 2 : 3;
  const UINTN count = args.Count();
  if (count != wanted) {
    FileKit::Print(count > wanted ? FileToken::TooManyArguments : FileToken::TooFewArguments, CommandName);
    return SHELL_INVALID_PARAMETER;
  }
  const UINTN first = piped ? 1 : 2;
  ParseRequest request{args.At(first), TextToNumberOrMax(args.At(first + 1)), AllInstances, 1};
  if (!ReadNumberFlag(args, u"-i", AllInstances, &request.Instance) ||
      !ReadNumberFlag(args, u"-s", 1, &request.Occurrence)) {
    return SHELL_INVALID_PARAMETER;
  }
  if (piped) return PrintColumns(input, TRUE, request);

  const CHAR16 *file_name = args.At(1);
  OpenFile file;
  if (EFI_ERROR(ClientOpenByName(file_name, file.Receive(), EFI_FILE_MODE_READ, 0))) {
    FileKit::Print(FileToken::CannotOpenFile, CommandName, file_name);
    return SHELL_NOT_FOUND;
  }
  PoolPtr<EFI_FILE_INFO> info(ClientGetFileInfo(file.Get()));
  if (info && (info->Attribute & EFI_FILE_DIRECTORY) != 0) {
    FileKit::Print(FileToken::NotAFile, CommandName, file_name);
    return SHELL_NOT_FOUND;
  }
  return PrintColumns(file.Get(), FALSE, request);
}
