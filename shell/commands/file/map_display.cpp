// The map command's table: which devices are shown, under which name, with which aliases.
#include "map_display.h"

#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "base/pool.h"
#include "base/string.h"
#include "efi/protocol/block_io.h"
#include "efi/protocol/simple_file_system.h"
#include "efi/protocol/simple_text_output.h"
#include "file_commands.h"
#include "map_names.h"
#include "shell/client_library.h"
#include "shell/handle_info.h"
#include "standard_format.h"
#include "support/device_path.h"
#include "support/device_path_text.h"
#include "support/hii.h"
#include "support/print.h"

namespace {

// Prints the map table, one row or record per selected device. ShowMappings turns the type into a
// pattern, prints the heading and walks the file systems, then the block devices without one,
// passing each handle to ShowMappingOfHandle. There the shell's ';'-separated name list for the
// device goes through IsSelected, which decides whether it is shown, and PickNames, which splits
// it into a shown name and aliases. The list belongs to the shell, so the helpers copy pieces out
// of it and leave it unchanged.
constexpr const CHAR16 *CommandName = u"map";

// The consistent-name prefixes, in the order a shown name is picked from them.
constexpr const CHAR16 *ConsistentPatterns[] = {u"HD*", u"CD*", u"FP*", u"F*"};

// Used to keep a block device that also carries a file system from being listed twice.
BOOLEAN HasProtocol(EFI_HANDLE Handle, const EFI_GUID &Protocol) {
  VOID *interface = nullptr;
  return !EFI_ERROR(gBS->HandleProtocol(Handle, &Protocol, &interface));
}

// The name a device is shown under and the rest of its names (pool strings).
struct ShownNames {
  PoolPtr<CHAR16> Name;
  // An empty string, not null, when the device has a single name; null means that memory ran out.
  PoolPtr<CHAR16> Aliases;
};

// Every name of List but Skip, ';'-separated.
CHAR16 *ListWithout(const CHAR16 *List, const CHAR16 *Skip) {
  // Starting from an allocated empty text lets the caller read null as an allocation failure, even
  // when no name is left.
  CHAR16 *result = AppendFormatted(nullptr, u"");
  // With List "FS0:;HD0b:;F1:" and Skip "HD0b:" the pieces have lengths 4, 5 and 3; the second is
  // passed over and the result is "FS0:;F1:".
  for (const CHAR16 *start = List; result != nullptr && *start != 0;) {
    const CHAR16 *end = StrChr(start, u';');
    UINTN length = end != nullptr ? static_cast<UINTN>(end - start) : StrLen(start);
    // Empty pieces, as from a trailing ';', are dropped. The lengths must agree as well, so a name
    // that only begins like Skip is kept.
    if (length > 0 && !(StrLen(Skip) == length && StrnCmp(start, Skip, length) == 0)) {
      // The old text is an input to the longer one and can be freed only afterwards. If this
      // allocation fails, result becomes null and the loop stops.
      CHAR16 *longer = AppendFormatted(result, u"%s%.*s", *result != 0 ? u";" : u"", length, start);
      FreePool(result);
      result = longer;
    }
    if (end == nullptr) break;
    start = end + 1;
  }
  return result;
}

BOOLEAN PickNames(const CHAR16 *List, const MapShowOptions &Options, ShownNames *Names) {
  const CHAR16 *semicolon = StrChr(List, u';');
  // Only a request for consistent names alone changes the order, and only a list with a second
  // name has one to offer.
  if (Options.Consistent && !Options.Normal && semicolon != nullptr) {
    // The consistent name stands first; the list's first entry (its FS or BLK name)
    // becomes an alias.
    for (const CHAR16 *pattern : ConsistentPatterns) {
      CHAR16 *matched = nullptr;
      // The search begins behind the first name, since "F*" would also fit an "FS0:" standing
      // there. "F*" comes last among the patterns for a like reason: it covers the names that
      // "FP*" is meant to pick.
      if (!MatchNameInList(semicolon + 1, pattern, TRUE, FALSE, &matched)) continue;
      // Names takes ownership of matched here, and the text stays valid for ListWithout on the
      // next line.
      Names->Name.Reset(matched);
      Names->Aliases.Reset(ListWithout(List, matched));
      return Names->Aliases.Get() != nullptr;
    }
  }
  // A device without a consistent name is shown under its first name.
  UINTN length = semicolon != nullptr ? static_cast<UINTN>(semicolon - List) : StrLen(List);
  // For "FS0:;HD0b:" the semicolon is at index 4, so the name is "FS0:" and the aliases are
  // "HD0b:".
  Names->Name.Reset(AppendFormatted(nullptr, u"%.*s", length, List));
  Names->Aliases.Reset(StrDuplicate(semicolon != nullptr ? semicolon + 1 : u""));
  return Names->Name.Get() != nullptr && Names->Aliases.Get() != nullptr;
}

BOOLEAN IsSelected(const CHAR16 *List, const MapShowOptions &Options, const CHAR16 *TypePattern) {
  BOOLEAN shown = FALSE;
  // A given name takes the place of the Consistent and Normal groups, which are then not looked
  // at.
  if (Options.Name != nullptr) {
    UINTN length = StrLen(Options.Name);
    BOOLEAN colon = length > 0 && Options.Name[length - 1] == u':';
    // Names in the list end in a colon, so one is added where the user left it out: "fs0" is
    // looked up as "fs0:".
    PoolPtr<CHAR16> name(AppendFormatted(nullptr, u"%s%s", Options.Name, colon ? u"" : u":"));
    shown = name && MatchNameInList(List, name.Get(), TRUE, FALSE, nullptr);
  } else {
    if (Options.Consistent) {
      for (const CHAR16 *pattern : ConsistentPatterns) shown = shown || MatchNameInList(List, pattern, TRUE, TRUE, nullptr);
    }
    if (Options.Normal) {
      shown = shown || MatchNameInList(List, u"FS", FALSE, TRUE, nullptr) ||
              MatchNameInList(List, u"BLK", FALSE, TRUE, nullptr);
    }
  }
  // The type is a further way to be selected and does not narrow the tests above: a device passes
  // if either they or the type pattern match.
  if (!shown && TypePattern != nullptr) shown = MatchNameInList(List, TypePattern, TRUE, TRUE, nullptr);
  return shown;
}

// The media text from the first node of the path that tells it.
UINT16 MediaTokenOf(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  // The walk below relies on a proper end node, so a path without a usable size is not walked at
  // all.
  if (GetDevicePathSize(Path) == 0) return FileToken::MediaUnknown;
  for (const EFI_DEVICE_PATH_PROTOCOL *node = Path;; node = StepToNextNode(node)) {
    if (IsEndEntireNode(node)) return FileToken::MediaUnknown;
    if (node->Type == MEDIA_DEVICE_PATH && node->SubType == MEDIA_HARDDRIVE_DP) return FileToken::MediaHardDisk;
    if (node->Type == MEDIA_DEVICE_PATH && node->SubType == MEDIA_CDROM_DP) return FileToken::MediaCdRom;
    // The length is checked before the node is read as an ACPI one, so a short node cannot lead to
    // a read past its end.
    if (node->Type == ACPI_DEVICE_PATH && DeviceNodeLength(node) >= sizeof(ACPI_HID_DEVICE_PATH)) {
      UINT32 hid = 0;
      // Nodes follow one another without padding, so HID may be unaligned and is copied out
      // bytewise.
      CopyMem(&hid, &reinterpret_cast<const ACPI_HID_DEVICE_PATH *>(node)->HID, sizeof(hid));
      // EISA_ID_TO_NUM keeps the upper 16 bits: a HID of 0x060441D0 gives 0x0604.
      if (EISA_ID_TO_NUM(hid) == 0x0604) return FileToken::MediaFloppy;
    }
  }
}

// SCSI and USB devices can be taken away.
BOOLEAN IsRemovable(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  if (GetDevicePathSize(Path) == 0) return FALSE;
  for (const EFI_DEVICE_PATH_PROTOCOL *node = Path; !IsEndEntireNode(node); node = StepToNextNode(node)) {
    // The first messaging node decides and later ones are not examined. A path without such a node
    // counts as not removable.
    if (node->Type == MESSAGING_DEVICE_PATH) return node->SubType == MSG_SCSI_DP || node->SubType == MSG_USB_DP;
  }
  return FALSE;
}

VOID ShowDetails(EFI_HANDLE Handle, const EFI_DEVICE_PATH_PROTOCOL *Path, const CHAR16 *Name) {
  PoolPtr<CHAR16> media(LookupHiiText(gFileHiiHandle, MediaTokenOf(Path), nullptr));
  // The current directory is looked up per mapping, so the name passed must be the one the device
  // is shown under.
  const CHAR16 *directory = ClientGetCurDir(Name);
  FileKit::Print(FileToken::MappingDetails, static_cast<UINT32>(IndexFromHandle(Handle)),
                   media ? media.Get() : u"", IsRemovable(Path) ? u"Yes" : u"No",
                   directory != nullptr ? directory : u"");
}

VOID ShowRecord(const CHAR16 *Name, const CHAR16 *PathText, const CHAR16 *Aliases) {
  PoolPtr<CHAR16> name(EscapeStandardFormatValue(Name));
  PoolPtr<CHAR16> path(EscapeStandardFormatValue(PathText));
  PoolPtr<CHAR16> aliases(EscapeStandardFormatValue(Aliases));
  // A record is printed whole or not at all.
  if (!name || !path || !aliases) return;
  PrintStandardFormatLine(FileToken::MappingRecord, gFileHiiHandle, name.Get(), path.Get(), aliases.Get());
}

}  // namespace

EFI_STATUS ShowMappingOfHandle(const MapShowOptions &Options, const CHAR16 *TypePattern, EFI_HANDLE Handle) {
  EFI_DEVICE_PATH_PROTOCOL *path = GetHandleDevicePath(Handle);
  if (path == nullptr || gClient.Shell == nullptr) return EFI_NOT_FOUND;
  // The shell moves this pointer along the path; path itself must stay at the start for the text
  // and the details below.
  EFI_DEVICE_PATH_PROTOCOL *walker = path;
  const CHAR16 *list = gClient.Shell->GetMapFromDevicePath(&walker);
  // For the caller this status just means that the handle adds no row.
  if (list == nullptr || !IsSelected(list, Options, TypePattern)) return EFI_NOT_FOUND;

  ShownNames names;
  if (!PickNames(list, Options, &names)) return EFI_OUT_OF_RESOURCES;
  PoolPtr<CHAR16> pathText(ConvertDevicePathToText(path, TRUE, FALSE));
  // A path that cannot be turned into text leaves its column empty, and the device is still shown.
  const CHAR16 *text = pathText ? pathText.Get() : u"";
  if (Options.Sfo) {
    // The alias field stays empty whenever Consistent is set, also when Normal is set with it.
    ShowRecord(names.Name.Get(), text, Options.Consistent ? u"" : names.Aliases.Get());
    return EFI_SUCCESS;
  }
  FileKit::Print(FileToken::MappingLine, names.Name.Get(), names.Aliases.Get(), text);
  // Reached for the table form only, since records have returned above.
  if (Options.Verbose) ShowDetails(Handle, path, names.Name.Get());
  return EFI_SUCCESS;
}

SHELL_STATUS ShowMappings(const MapShowOptions &Options, const CHAR16 *Type, BOOLEAN Header) {
  const CHAR16 *typePattern = nullptr;
  if (Type != nullptr) {
    // Two characters are compared, so "cd0" is taken as "cd" too.
    if (StrnCmp(Type, u"cd", 2) == 0) {
      typePattern = u"cd*";
    } else if (StrnCmp(Type, u"hd", 2) == 0) {
      typePattern = u"hd*";
    } else if (StrnCmp(Type, u"fp", 2) == 0) {
      typePattern = u"fp*";
    } else {
      FileKit::Print(FileToken::InvalidArgument, CommandName, Type);
      return SHELL_INVALID_PARAMETER;
    }
  }
  // After the type check, so a refused type prints no heading.
  if (Header) {
    if (Options.Sfo) {
      PrintStandardFormatLine(FileToken::StandardFormatHeader, gFileHiiHandle, CommandName);
    } else {
      FileKit::Print(FileToken::MappingTableHeader);
    }
  }

  BOOLEAN found = FALSE;
  PoolPtr<EFI_HANDLE> fileSystems(CollectHandlesForGuid(&gEfiSimpleFileSystemProtocolGuid));
  for (UINTN i = 0; fileSystems && fileSystems[i] != nullptr; ++i) {
    if (ShowMappingOfHandle(Options, typePattern, fileSystems[i]) == EFI_SUCCESS) found = TRUE;
  }
  PoolPtr<EFI_HANDLE> blockDevices(CollectHandlesForGuid(&gEfiBlockIoProtocolGuid));
  for (UINTN i = 0; blockDevices && blockDevices[i] != nullptr; ++i) {
    // Such a device was handled in the first loop.
    if (HasProtocol(blockDevices[i], gEfiSimpleFileSystemProtocolGuid)) continue;
    if (ShowMappingOfHandle(Options, typePattern, blockDevices[i]) == EFI_SUCCESS) found = TRUE;
  }
  if (!found) {
    // In place of the heading: on the row above the cursor (the top row at most).
    INT32 column = gST->ConOut->Mode->CursorColumn;
    INT32 row = gST->ConOut->Mode->CursorRow > 0 ? gST->ConOut->Mode->CursorRow - 1 : 0;
    if (Options.Name != nullptr) {
      PrintHiiAt(column, row, nullptr, FileToken::MappedDeviceNotFound, gFileHiiHandle, CommandName, Options.Name);
    } else {
      PrintHiiAt(column, row, nullptr, FileToken::NoMappingFound, gFileHiiHandle, CommandName);
    }
  }
  // Finding nothing is still a success, which lets ShowTypes go on to its next type.
  return SHELL_SUCCESS;
}
