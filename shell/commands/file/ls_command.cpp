// ls: lists the files that match a name, or a directory's contents, optionally with the
// levels below, filtered by attributes; as a listing with per-directory totals or as
// standard-format records. Times are shown in the zone of the platform clock.
#include "base/globals.h"
#include "base/guards.h"
#include "base/list.h"
#include "base/pool.h"
#include "base/string.h"
#include "directory_entries.h"
#include "efi/protocol/file.h"
#include "efi/protocol/simple_text_output.h"
#include "file_commands.h"
#include "file_paths.h"
#include "shell/client_files.h"
#include "shell/client_library.h"
#include "shell/hii_print.h"
#include "shell/path_text.h"
#include "standard_format.h"
#include "time_zone_shift.h"

namespace {

constexpr const CHAR16 *CommandName = u"ls";

const ArgSpec LsFlags[] = {
    {u"-r", ArgSwitch}, {u"-a", ArgPrefixed}, {u"-sfo", ArgSwitch}, {nullptr, ArgTableEnd}};

using FileInfoList = ListView<EFI_SHELL_FILE_INFO, &EFI_SHELL_FILE_INFO::Link>;

// What "-a" asks for.
struct AttributeFilter {
  BOOLEAN Given;
  UINT64 Mask;
  UINTN LetterCount;  // valid letters given
};

struct ListingOptions {
  BOOLEAN Recursive;
  BOOLEAN StandardFormat;
  AttributeFilter Filter;
};

// Adds the attribute letters of "-a" to the filter; FALSE at the first other character.
BOOLEAN ReadAttributeLetters(const CHAR16 *Letters, AttributeFilter *Filter) {
  Filter->Given = TRUE;
  if (Letters == nullptr || *Letters == 0) {
    Filter->Mask = EFI_FILE_VALID_ATTR;
    return TRUE;
  }
  for (const CHAR16 *letter = Letters; *letter != 0; ++letter) {
    switch (CharToLower(*letter)) {
      case u'a': Filter->Mask |= EFI_FILE_ARCHIVE; break;
      case u'd': Filter->Mask |= EFI_FILE_DIRECTORY; break;
      case u'h': Filter->Mask |= EFI_FILE_HIDDEN; break;
      case u'r': Filter->Mask |= EFI_FILE_READ_ONLY; break;
      case u's': Filter->Mask |= EFI_FILE_SYSTEM; break;
      default: return FALSE;
    }
    ++Filter->LetterCount;
  }
  return TRUE;
}

BOOLEAN IsShown(const AttributeFilter &Filter, UINT64 Attribute) {
  if (!Filter.Given) return (Attribute & (EFI_FILE_HIDDEN | EFI_FILE_SYSTEM)) == 0;
  if (Filter.Mask == EFI_FILE_VALID_ATTR && Filter.LetterCount != 5) return TRUE;
  return (Attribute & Filter.Mask) == Filter.Mask;
}

BOOLEAN EndsWithSeparator(const CHAR16 *Path) {
  UINTN length = StrLen(Path);
  return length > 0 && (Path[length - 1] == u'\\' || Path[length - 1] == u'/');
}

BOOLEAN IsExecutableName(const CHAR16 *Name) {
  UINTN length = StrLen(Name);
  if (length < 4) return FALSE;
  return StriCmp(Name + length - 4, u".efi") == 0 || StriCmp(Name + length - 4, u".nsh") == 0;
}

// A full name as ls shows it: made full and normalised, trailing '*' removed.
CHAR16 *LsFullPath(const CHAR16 *Path) {
  CHAR16 *full = MakeFullPath(Path);
  if (full == nullptr) return nullptr;
  UINTN length = StrLen(full);
  while (length > 0 && full[length - 1] == u'*') full[--length] = 0;
  return full;
}

INT32 CursorRow() { return gST->ConOut->Mode->CursorRow; }

// The file times as the clock shows them: shifted into the clock's zone when both zones
// are known.
VOID ShiftEntryTimes(EFI_FILE_INFO *Info, INT16 ClockZone) {
  EFI_TIME *times[] = {&Info->CreateTime, &Info->LastAccessTime, &Info->ModificationTime};
  for (EFI_TIME *time : times) {
    if (time->TimeZone == EFI_UNSPECIFIED_TIMEZONE || time->Month < 1 || time->Month > 12) continue;
    ShiftToTimeZone(time, ClockZone);
  }
}

// The ShellCommand line and the volume's record, from the first entry that has a handle,
// else by opening the first entry. Without the volume's information only the ShellCommand
// line is printed.
VOID PrintVolumeRecord(EFI_SHELL_FILE_INFO *List) {
  PrintStandardFormatLine(FileToken::StandardFormatHeader, gFileHiiHandle, CommandName);
  FileInfoList entries(&List->Link);
  PoolPtr<EFI_FILE_SYSTEM_INFO> info;
  for (EFI_SHELL_FILE_INFO &entry : entries) {
    if (entry.Handle == nullptr) continue;
    info.Reset(ReadFileSystemInfo(entry.Handle));
    break;
  }
  if (!info && entries.First() != nullptr) {
    PoolPtr<CHAR16> name(LsFullPath(entries.First()->FullName));
    SHELL_FILE_HANDLE handle = nullptr;
    if (name && !EFI_ERROR(ClientOpenByName(name.Get(), &handle, EFI_FILE_MODE_READ, 0))) {
      info.Reset(ReadFileSystemInfo(handle));
      ClientCloseFile(&handle);
    }
  }
  if (!info) return;
  PoolPtr<CHAR16> label(EscapeStandardFormatValue(info->VolumeLabel));
  if (!label) return;
  PrintStandardFormatLine(FileToken::VolumeInfoRecord, gFileHiiHandle, label.Get(), info->VolumeSize,
                          info->ReadOnly ? u"TRUE" : u"FALSE", info->FreeSpace, static_cast<UINT64>(info->BlockSize));
}

VOID PrintFileRecord(const EFI_SHELL_FILE_INFO &Entry) {
  const EFI_FILE_INFO *info = Entry.Info;
  PoolPtr<CHAR16> name(EscapeStandardFormatValue(Entry.FullName));
  if (!name) return;
  UINT64 attribute = info->Attribute;
  auto letter = [attribute](UINT64 Bit, const CHAR16 *Letter) { return (attribute & Bit) != 0 ? Letter : u""; };
  const EFI_TIME &created = info->CreateTime;
  const EFI_TIME &accessed = info->LastAccessTime;
  const EFI_TIME &modified = info->ModificationTime;
  PrintStandardFormatLine(FileToken::FileInfoRecord, gFileHiiHandle, name.Get(), info->FileSize, info->PhysicalSize,
                          letter(EFI_FILE_ARCHIVE, u"a"), letter(EFI_FILE_DIRECTORY, u"d"),
                          letter(EFI_FILE_HIDDEN, u"h"), letter(EFI_FILE_READ_ONLY, u"r"),
                          letter(EFI_FILE_SYSTEM, u"s"), created.Hour, created.Minute, created.Second, created.Day,
                          created.Month, created.Year, accessed.Hour, accessed.Minute, accessed.Second, accessed.Day,
                          accessed.Month, accessed.Year, modified.Hour, modified.Minute, modified.Second,
                          modified.Day, modified.Month, modified.Year);
}

struct LevelTotals {
  UINT64 Files;
  UINT64 Bytes;
  UINT64 Directories;
};

BOOLEAN IsControlCharacter(CHAR16 Char) { return Char < 0x20 || Char == 0x7F; }

// A name as the listing shows it: a control character (a line feed would split the
// listing, an escape would drive the terminal) becomes "<0x0A>", a form no FAT name holds.
CHAR16 *ShownName(const CHAR16 *Name) {
  UINTN controls = 0;
  for (const CHAR16 *at = Name; *at != 0; ++at) controls += IsControlCharacter(*at) ? 1 : 0;
  if (controls == 0) return StrDuplicate(Name);
  auto *shown = AllocateZeroPoolOf<CHAR16>(StrLen(Name) + controls * 5 + 1);
  if (shown == nullptr) return nullptr;
  CHAR16 *out = shown;
  for (const CHAR16 *at = Name; *at != 0; ++at) {
    if (!IsControlCharacter(*at)) {
      *out++ = *at;
      continue;
    }
    constexpr const CHAR16 *Digits = u"0123456789ABCDEF";
    const CHAR16 escaped[] = {u'<', u'0', u'x', Digits[*at >> 4], Digits[*at & 0xF], u'>'};
    for (CHAR16 c : escaped) *out++ = c;
  }
  return shown;
}

// A name is data: printed as it stands, never read for colour escapes.
VOID PrintName(INT32 Column, INT32 Row, UINT16 Token, const CHAR16 *Name) {
  PoolPtr<CHAR16> shown(ShownName(Name));
  if (shown) PrintHiiDataAt(Column, Row, Token, gFileHiiHandle, shown.Get());
}

VOID PrintListingLine(const EFI_FILE_INFO &Info, LevelTotals *Totals) {
  BOOLEAN directory = (Info.Attribute & EFI_FILE_DIRECTORY) != 0;
  const UINTN read_only = (Info.Attribute & EFI_FILE_READ_ONLY) != 0 ? u'r' : u' ';
  FileKit::Print(FileToken::ListEntry, &Info.ModificationTime, directory ? u"<DIR>" : u"", read_only, Info.FileSize);
  if (directory) {
    PrintName(AtCursor, AtCursor, FileToken::ListDirectoryName, Info.FileName);
    ++Totals->Directories;
    return;
  }
  UINT16 token = IsExecutableName(Info.FileName) ? FileToken::ListExecutableName : FileToken::ListFileName;
  PrintName(AtCursor, AtCursor, token, Info.FileName);
  ++Totals->Files;
  Totals->Bytes += Info.FileSize;
}

// "Directory of:" with the search text up to its last '\'.
VOID PrintLevelHeader(const CHAR16 *Search) {
  PoolPtr<CHAR16> directory(StrDuplicate(Search));
  if (!directory) return;
  CHAR16 *last = nullptr;
  for (CHAR16 *at = directory.Get(); *at != 0; ++at) {
    if (*at == u'\\') last = at;
  }
  if (last != nullptr) last[1] = 0;
  PoolPtr<CHAR16> shown(LsFullPath(directory.Get()));
  PrintName(0, CursorRow(), FileToken::ListHeader, shown ? shown.Get() : directory.Get());
}

// Shows the entries of one level. A level that shows nothing prints nothing: no header,
// and no totals line of zeros either.
SHELL_STATUS ShowLevel(const ListingOptions &Options, const CHAR16 *Search, EFI_SHELL_FILE_INFO *List,
                       BOOLEAN TopLevel, BOOLEAN *Found) {
  if (Options.StandardFormat && TopLevel) PrintVolumeRecord(List);
  EFI_TIME now{};
  BOOLEAN shift = !EFI_ERROR(gRT->GetTime(&now, nullptr)) && now.TimeZone != EFI_UNSPECIFIED_TIMEZONE;
  LevelTotals totals{};
  BOOLEAN shown = FALSE;
  for (EFI_SHELL_FILE_INFO &entry : FileInfoList(&List->Link)) {
    if (ClientBreakRequested()) return SHELL_ABORTED;
    if (entry.Info == nullptr) continue;
    if (shift) ShiftEntryTimes(entry.Info, now.TimeZone);
    if (!IsShown(Options.Filter, entry.Info->Attribute)) continue;
    if (Options.StandardFormat) {
      PrintFileRecord(entry);
    } else {
      if (!shown) PrintLevelHeader(Search);
      PrintListingLine(*entry.Info, &totals);
    }
    shown = TRUE;
  }
  if (shown && !Options.StandardFormat) {
    FileKit::Print(FileToken::ListTotals, totals.Files, totals.Bytes, totals.Directories);
  }
  *Found = *Found || shown;
  return SHELL_SUCCESS;
}

SHELL_STATUS ListDirectory(const ListingOptions &Options, const CHAR16 *RootPath, const CHAR16 *Pattern,
                           BOOLEAN *FoundBelow);

// The entries of RootPath that match Pattern (null: all). A directory is read from its own
// handle, so a name the shell built is never a pattern; only the root the user typed may
// be one (fs0:\*\), and is then matched as such.
EFI_STATUS ReadLevel(const CHAR16 *RootPath, const CHAR16 *Pattern, BOOLEAN Typed, EFI_SHELL_FILE_INFO **List) {
  *List = nullptr;
  EFI_STATUS status = ReadDirectoryEntries(RootPath, Pattern, List);
  if (!EFI_ERROR(status) || !Typed) return status;
  PoolPtr<CHAR16> search(ConcatenateText(RootPath, EndsWithSeparator(RootPath) ? u"" : u"\\",
                                         Pattern != nullptr ? Pattern : u"*"));
  if (!search) return EFI_OUT_OF_RESOURCES;
  NormalizePath(search.Get());
  status = OpenMatchedFiles(search.Get(), EFI_FILE_MODE_READ, List);
  return status == EFI_NOT_FOUND ? EFI_SUCCESS : status;
}

// Lists every subdirectory of RootPath (but "." and "..") with the same pattern.
SHELL_STATUS ListSubdirectories(const ListingOptions &Options, const CHAR16 *RootPath, const CHAR16 *Pattern,
                                BOOLEAN Typed, BOOLEAN *Found) {
  EFI_SHELL_FILE_INFO *list = nullptr;
  if (EFI_ERROR(ReadLevel(RootPath, nullptr, Typed, &list)) || list == nullptr) return SHELL_SUCCESS;
  SHELL_STATUS result = SHELL_SUCCESS;
  for (EFI_SHELL_FILE_INFO &entry : FileInfoList(&list->Link)) {
    if (ClientBreakRequested()) {
      result = SHELL_ABORTED;
      break;
    }
    if (entry.Info == nullptr || (entry.Info->Attribute & EFI_FILE_DIRECTORY) == 0 || IsDotOrDotDot(entry.FileName)) {
      continue;
    }
    SHELL_STATUS status = ListDirectory(Options, entry.FullName, Pattern, Found);
    if (status == SHELL_ABORTED) {
      result = status;
      break;
    }
    if (result == SHELL_SUCCESS) result = status;
  }
  CloseMatchedFiles(&list);
  return result;
}

// Lists RootPath's entries that match Pattern and, recursively, the levels below. Found is
// null at the top level, where a listing that showed nothing anywhere is SHELL_NOT_FOUND;
// below, it collects whether anything was shown.
SHELL_STATUS ListDirectory(const ListingOptions &Options, const CHAR16 *RootPath, const CHAR16 *Pattern,
                           BOOLEAN *FoundBelow) {
  PoolPtr<CHAR16> search(ConcatenateText(RootPath, EndsWithSeparator(RootPath) ? u"" : u"\\", Pattern));
  if (!search) return SHELL_OUT_OF_RESOURCES;
  NormalizePath(search.Get());
  BOOLEAN found = FALSE;
  SHELL_STATUS status = SHELL_SUCCESS;
  const BOOLEAN typed = FoundBelow == nullptr;
  EFI_SHELL_FILE_INFO *list = nullptr;
  // A level that cannot be opened or where nothing matches is passed over; the levels
  // below are still searched.
  if (!EFI_ERROR(ReadLevel(RootPath, Pattern, typed, &list)) && list != nullptr) {
    status = ShowLevel(Options, search.Get(), list, typed, &found);
    CloseMatchedFiles(&list);
  }
  if (status == SHELL_SUCCESS && Options.Recursive) {
    status = ListSubdirectories(Options, RootPath, Pattern, typed, &found);
  }
  if (FoundBelow != nullptr) {
    *FoundBelow = *FoundBelow || found;
    return status;
  }
  return status == SHELL_SUCCESS && !found ? SHELL_NOT_FOUND : status;
}

}  // namespace

SHELL_STATUS EFIAPI LsCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  CommandArgs args;
  SHELL_STATUS status = SHELL_SUCCESS;
  if (!FileKit::Start({CommandName, LsFlags}, args, &status)) return status;
  if (args.Count() > 1) {
    FileKit::Print(FileToken::TooManyArguments, CommandName);
    return SHELL_INVALID_PARAMETER;
  }

  ListingOptions options{};
  options.Recursive = args.Has(u"-r");
  options.StandardFormat = args.Has(u"-sfo");
  if (args.Has(u"-a") && !ReadAttributeLetters(args.Value(u"-a"), &options.Filter)) {
    FileKit::Print(FileToken::InvalidAttributeArgument, CommandName, args.Value(u"-a"));
    return SHELL_INVALID_PARAMETER;
  }

  const CHAR16 *path = args.At(1);
  const CHAR16 *cwd = ClientGetCurDir(nullptr);
  if (cwd == nullptr && (path == nullptr || StrChr(path, u':') == nullptr)) {
    FileKit::Print(FileToken::NoCurrentDirectory, CommandName);
    return SHELL_NOT_FOUND;
  }
  PoolPtr<CHAR16> full(path == nullptr ? StrDuplicate(cwd) : MakeFullPath(path));
  PoolPtr<CHAR16> root;
  PoolPtr<CHAR16> pattern;
  if (!full) return SHELL_OUT_OF_RESOURCES;
  if (path == nullptr || !EFI_ERROR(CheckDirectoryName(full.Get()))) {
    root.Reset(StrDuplicate(full.Get()));
    pattern.Reset(StrDuplicate(u"*"));
  } else {
    root.Reset(StrDuplicate(full.Get()));
    if (root) DropLastPathComponent(root.Get());
    pattern.Reset(root ? StrDuplicate(full.Get() + StrLen(root.Get())) : nullptr);
  }
  if (!root || !pattern) return SHELL_OUT_OF_RESOURCES;

  EFI_TIME now{};
  EFI_STATUS time_status = gRT->GetTime(&now, nullptr);
  if (EFI_ERROR(time_status)) {
    FileKit::Print(FileToken::FunctionFailed, CommandName, u"gRT->GetTime", time_status);
  }

  status = ListDirectory(options, root.Get(), pattern.Get(), nullptr);
  switch (status) {
    case SHELL_SUCCESS:
    case SHELL_ABORTED:
      return status;
    case SHELL_NOT_FOUND:
      FileKit::Print(FileToken::ListNothingFound, CommandName, full.Get());
      return status;
    default:
      FileKit::Print(FileToken::InvalidArgument, CommandName, full.Get());
      return SHELL_INVALID_PARAMETER;
  }
}
