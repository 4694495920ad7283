// map: lists the mappings (all, by name or by media type, verbose or in the standard
// format), rebuilds them (-r), maps the file systems that have none yet (-u), deletes
// mappings by name (-d) and defines a name for a handle or for the device of another
// mapping.
#include "base/globals.h"
#include "base/guards.h"
#include "base/pool.h"
#include "base/string.h"
#include "efi/protocol/block_io.h"
#include "efi/protocol/simple_file_system.h"
#include "file_commands.h"
#include "map_display.h"
#include "map_names.h"
#include "shell/client_library.h"
#include "shell/handle_info.h"
#include "shell/mappings.h"
#include "shell/number_text.h"
#include "support/device_path.h"
#include "support/print.h"

namespace {

// Changes and lists the shell's map table, which lives behind gClient.Shell: names are set and
// deleted through SetMap and looked up through GetMapFromDevicePath and GetDevicePathFromMap, so
// no copy of the table is kept here. MapCommandMain reads the flags once and takes one of three
// routes: deletion, the refresh route for -r, -c, -f, -u and -t, or a plain listing or definition
// chosen by the argument count. On the refresh route the order matters: media are probed, then
// mappings rebuilt, then unnamed file systems mapped, and the result is shown last. Output of
// mappings goes through ShowMappings, also after a definition.
constexpr const CHAR16 *CommandName = u"map";

const ArgSpec MapFlags[] = {
    {u"-d", ArgValue},  {u"-r", ArgSwitch}, {u"-v", ArgSwitch},   {u"-c", ArgSwitch}, {u"-f", ArgSwitch},
    {u"-u", ArgSwitch}, {u"-t", ArgValue},  {u"-sfo", ArgValue}, {nullptr, ArgTableEnd}};

// Only the status counts; the interface pointer is dropped. DeleteMappings uses this to tell which
// block devices its first pass has already handled.
BOOLEAN HasProtocol(EFI_HANDLE Handle, const EFI_GUID &Protocol) {
  VOID *interface = nullptr;
  return !EFI_ERROR(gBS->HandleProtocol(Handle, &Protocol, &interface));
}

// Deletes the names of Handle's device that match Pattern; TRUE when one went.
BOOLEAN DeleteMappingOfHandle(const CHAR16 *Pattern, EFI_HANDLE Handle) {
  EFI_DEVICE_PATH_PROTOCOL *path = GetHandleDevicePath(Handle);
  if (path == nullptr) return FALSE;
  BOOLEAN deleted = FALSE;
  // Each deletion changes the device's name list, so the list is fetched again and searched from
  // its start every round. The loop ends when no name matches any more or when a deletion fails.
  for (;;) {
    // GetMapFromDevicePath moves the pointer it is given along the path, so it gets a fresh copy
    // each round and path stays at the first node.
    EFI_DEVICE_PATH_PROTOCOL *walker = path;
    const CHAR16 *names = gClient.Shell->GetMapFromDevicePath(&walker);
    CHAR16 *matched = nullptr;
    if (!MatchNameInList(names, Pattern, TRUE, FALSE, &matched)) return deleted;
    PoolPtr<CHAR16> name(matched);
    // SetMap with a null device path removes the name. A failure has to leave the loop, since the
    // same name would otherwise match again without end.
    if (EFI_ERROR(gClient.Shell->SetMap(nullptr, name.Get()))) return deleted;
    deleted = TRUE;
  }
}

SHELL_STATUS DeleteMappings(const CHAR16 *Pattern) {
  UINTN count = 0;
  EFI_HANDLE *handles = nullptr;
  EFI_STATUS status = gBS->LocateHandleBuffer(ByProtocol, &gEfiDevicePathProtocolGuid, nullptr, &count, &handles);
  if (EFI_ERROR(status)) {
    if (status == EFI_ACCESS_DENIED) {
      FileKit::Print(FileToken::AccessDenied, CommandName);
      return SHELL_ACCESS_DENIED;
    }
    // When no handle has a device path there is nothing to match, so this is reported in the same
    // way as a pattern that matched no name.
    if (status == EFI_NOT_FOUND) {
      FileKit::Print(FileToken::MappedDeviceNotFound, CommandName, Pattern);
      return SHELL_INVALID_PARAMETER;
    }
    FileKit::Print(FileToken::StatusMessage, CommandName, status);
    return SHELL_UNSUPPORTED;
  }
  PoolPtr<EFI_HANDLE> withPaths(handles);
  BOOLEAN deleted = FALSE;
  // The call stands before "|| deleted" on purpose: the other way round, the first success would
  // short-circuit the rest and leave matching names on later devices.
  for (UINTN i = 0; i < count; ++i) deleted = DeleteMappingOfHandle(Pattern, handles[i]) || deleted;
  PoolPtr<EFI_HANDLE> blockDevices(CollectHandlesForGuid(&gEfiBlockIoProtocolGuid));
  for (UINTN i = 0; blockDevices && blockDevices[i] != nullptr; ++i) {
    // Handles that carry a device path were covered by the first pass; only the remaining block
    // devices are tried here.
    if (HasProtocol(blockDevices[i], gEfiDevicePathProtocolGuid)) continue;
    deleted = DeleteMappingOfHandle(Pattern, blockDevices[i]) || deleted;
  }
  if (deleted) return SHELL_SUCCESS;
  FileKit::Print(FileToken::MappedDeviceNotFound, CommandName, Pattern);
  return SHELL_INVALID_PARAMETER;
}

// A read of no bytes at block 0 lets every whole device notice a changed medium.
VOID ProbeMediaChanges() {
  PoolPtr<EFI_HANDLE> handles(CollectHandlesForGuid(&gEfiBlockIoProtocolGuid));
  for (UINTN i = 0; handles && handles[i] != nullptr; ++i) {
    VOID *interface = nullptr;
    if (EFI_ERROR(gBS->HandleProtocol(handles[i], &gEfiBlockIoProtocolGuid, &interface))) continue;
    auto *blockIo = static_cast<EFI_BLOCK_IO_PROTOCOL *>(interface);
    // Partitions are left out because they sit on a whole device that is probed itself.
    if (blockIo->Media == nullptr || blockIo->Media->LogicalPartition) continue;
    UINT8 none = 0;
    // The status is ignored, as the read is made for its side effect only. With a size of 0
    // nothing is stored, and none merely supplies a valid buffer address.
    blockIo->ReadBlocks(blockIo, blockIo->Media->MediaId, 0, 0, &none);
  }
}

// Gives every file system without a mapping its FS name and its consistent name.
VOID MapUnmappedFileSystems() {
  PoolPtr<EFI_HANDLE> handles(CollectHandlesForGuid(&gEfiSimpleFileSystemProtocolGuid));
  if (!handles) return;
  UINTN count = 0;
  while (handles[count] != nullptr) ++count;
  // Room for a path from every handle; the extra slot keeps the request above zero bytes when
  // there are no handles. The array is freed on return, but the paths in it are borrowed from
  // their handles.
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL *> paths(AllocateZeroPoolOf<EFI_DEVICE_PATH_PROTOCOL *>(count + 1));
  if (!paths) return;
  UINTN pathCount = 0;
  for (UINTN i = 0; i < count; ++i) {
    // Handles without a device path are dropped, so pathCount can be smaller than count.
    if (EFI_DEVICE_PATH_PROTOCOL *path = GetHandleDevicePath(handles[i])) paths[pathCount++] = path;
  }
  // Sorting before any name is given makes the numbering follow the device paths and not the order
  // in which the handles were found.
  SortDevicePaths(paths.Get(), pathCount);
  EFI_DEVICE_PATH_PROTOCOL **table = nullptr;
  BuildMediaPathTable(&table);
  for (UINTN i = 0; i < pathCount; ++i) {
    EFI_DEVICE_PATH_PROTOCOL *walker = paths[i];
    // Tested inside the loop, after earlier rounds have added names, so a path that occurs twice
    // is mapped once.
    if (gClient.Shell->GetMapFromDevicePath(&walker) != nullptr) continue;
    PoolPtr<CHAR16> name(AllocNextMapName(FALSE));
    // The first name must be in place before the consistent one is tried: PickNames takes the
    // first name of a list as the FS or BLK name and looks for consistent names behind it. If this
    // step fails, the file system is passed over and gets neither name.
    if (!name || EFI_ERROR(gClient.Shell->SetMap(paths[i], name.Get()))) continue;
    PoolPtr<CHAR16> consistent(BuildConsistentMapName(paths[i], table));
    if (consistent) gClient.Shell->SetMap(paths[i], consistent.Get());
  }
  FreeMediaPathTable(table);
}

// A handle number as shown (hexadecimal), or null when no handle has it.
EFI_HANDLE HandleOfNumber(const CHAR16 *Text) {
  if (!TextIsNumber(Text, TRUE)) return nullptr;
  UINT64 number = 0;
  if (EFI_ERROR(TextToUint64(Text, &number, TRUE, TRUE))) return nullptr;
  return HandleFromIndex(number);
}

// Target is tried as a handle number first and as a mapping name only if no handle has that
// number. Both arguments are checked before the map table is touched.
SHELL_STATUS DefineMapping(const CHAR16 *Name, const CHAR16 *Target, BOOLEAN Sfo) {
  EFI_HANDLE handle = HandleOfNumber(Target);
  UINTN targetLength = StrLen(Target);
  // The test for length 0 comes first, since the index of the last character would wrap around on
  // an empty text.
  if (handle == nullptr && (targetLength == 0 || Target[targetLength - 1] != u':')) {
    FileKit::Print(FileToken::InvalidArgument, CommandName, Target);
    return SHELL_INVALID_PARAMETER;
  }
  UINTN nameLength = StrLen(Name);
  BOOLEAN colon = nameLength > 0 && Name[nameLength - 1] == u':';
  // At least one character must remain besides an optional final colon: "" (0 == 0) and ":" (1 ==
  // 1) are refused, while for "x:" one character goes to IsMapNameText.
  if (nameLength == (colon ? 1U : 0U) || !IsMapNameText(Name, colon ? nameLength - 1 : nameLength)) {
    FileKit::Print(FileToken::InvalidArgument, CommandName, Name);
    return SHELL_INVALID_PARAMETER;
  }
  // Names are stored with their colon: "disk" becomes "disk:", and "disk:" stays as it is.
  PoolPtr<CHAR16> mapping(AppendFormatted(nullptr, u"%s%s", Name, colon ? u"" : u":"));
  if (!mapping) {
    FileKit::Print(FileToken::AllocationFailed, CommandName);
    return SHELL_OUT_OF_RESOURCES;
  }

  const EFI_DEVICE_PATH_PROTOCOL *path = nullptr;
  if (handle != nullptr) {
    VOID *interface = nullptr;
    // Opening with GET_PROTOCOL needs no matching CloseProtocol.
    if (!EFI_ERROR(gBS->OpenProtocol(handle, &gEfiDevicePathProtocolGuid, &interface, gImageHandle, nullptr,
                                     EFI_OPEN_PROTOCOL_GET_PROTOCOL))) {
      path = static_cast<EFI_DEVICE_PATH_PROTOCOL *>(interface);
    }
  } else {
    path = gClient.Shell->GetDevicePathFromMap(Target);
    if (path == nullptr) {
      FileKit::Print(FileToken::InvalidArgument, CommandName, Target);
      return SHELL_INVALID_PARAMETER;
    }
  }
  // The mapping's own path would go with the entry SetMap replaces: it works on a copy.
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> copy(DuplicateDevicePath(path));
  if (!copy || EFI_ERROR(gClient.Shell->SetMap(copy.Get(), mapping.Get()))) {
    FileKit::Print(FileToken::NoMappableTarget, CommandName, Target);
    return SHELL_DEVICE_ERROR;
  }
  // With the three display flags off, the name alone selects what is shown, so the user sees the
  // device just mapped. The options borrow the text of mapping, which must live until ShowMappings
  // returns.
  MapShowOptions options{FALSE, FALSE, FALSE, Sfo, mapping.Get()};
  return ShowMappings(options, nullptr, TRUE);
}

// "-t" types one after the other, the heading before the first only.
SHELL_STATUS ShowTypes(MapShowOptions Options, const CHAR16 *Types) {
  // A private copy, because the commas are overwritten with terminators below.
  PoolPtr<CHAR16> list(StrDuplicate(Types));
  if (!list) {
    FileKit::Print(FileToken::AllocationFailed, CommandName);
    return SHELL_OUT_OF_RESOURCES;
  }
  BOOLEAN header = TRUE;
  // For "hd,cd" the first round shows "hd" with the heading and the second "cd" without it. After
  // a trailing comma the next type is an empty text, which ShowMappings refuses; types before it
  // have been printed by then.
  for (CHAR16 *type = list.Get(); type != nullptr;) {
    CHAR16 *comma = StrChr(type, u',');
    if (comma != nullptr) *comma = 0;
    SHELL_STATUS status = ShowMappings(Options, type, header);
    if (status != SHELL_SUCCESS) return status;
    header = FALSE;
    type = comma != nullptr ? comma + 1 : nullptr;
  }
  return SHELL_SUCCESS;
}

}  // namespace

SHELL_STATUS EFIAPI MapCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  CommandArgs args;
  SHELL_STATUS status = SHELL_SUCCESS;
  if (!FileKit::Start({CommandName, MapFlags}, args, &status)) return status;
  if (args.Has(u"-?")) return SHELL_SUCCESS;
  if (args.Count() > 2) {
    FileKit::Print(FileToken::TooManyArguments, CommandName);
    return SHELL_INVALID_PARAMETER;
  }
  const BOOLEAN refresh = args.Has(u"-r");
  const BOOLEAN verbose = args.Has(u"-v");
  const BOOLEAN consistent = args.Has(u"-c");
  const BOOLEAN normal = args.Has(u"-f");
  const BOOLEAN unmapped = args.Has(u"-u");
  const BOOLEAN typed = args.Has(u"-t");
  const BOOLEAN sfo = args.Has(u"-sfo");

  if (args.Has(u"-d")) {
    if (refresh || verbose || consistent || normal || unmapped || typed) {
      FileKit::Print(FileToken::ParametersConflict, CommandName);
      return SHELL_INVALID_PARAMETER;
    }
    const CHAR16 *pattern = args.Value(u"-d");
    if (pattern == nullptr) {
      FileKit::Print(FileToken::TooFewArguments, CommandName);
      return SHELL_INVALID_PARAMETER;
    }
    return DeleteMappings(pattern);
  }

  const CHAR16 *first = args.At(1);
  // -v and -sfo do not lead here on their own: "map -v" goes on to the switch below and lists
  // everything with details.
  if (refresh || consistent || normal || unmapped || typed) {
    ProbeMediaChanges();
    if (refresh) {
      EFI_STATUS rebuilt = CreateDefaultMappings();
      if (EFI_ERROR(rebuilt)) {
        FileKit::Print(FileToken::StatusMessage, CommandName, rebuilt);
        return SHELL_UNSUPPORTED;
      }
    }
    // After a rebuild by -r, so that only file systems still without a name are added.
    if (unmapped) MapUnmappedFileSystems();
    MapShowOptions options{verbose, consistent, normal, sfo, first};
    if (typed) {
      const CHAR16 *types = args.Value(u"-t");
      if (types == nullptr) {
        FileKit::Print(FileToken::MissingFlagValue, CommandName, u"-t");
        return SHELL_INVALID_PARAMETER;
      }
      return ShowTypes(options, types);
    }
    // Without -c or -f both groups of names are shown. The -t route has to return before this,
    // because IsSelected would otherwise accept devices of other types through these two flags.
    if (!consistent && !normal) options.Consistent = options.Normal = TRUE;
    return ShowMappings(options, nullptr, TRUE);
  }

  switch (args.Count()) {
    case 0: {
      MapShowOptions options{verbose, TRUE, TRUE, sfo, nullptr};
      return ShowMappings(options, nullptr, TRUE);
    }
    case 1: {
      MapShowOptions options{FALSE, FALSE, FALSE, sfo, first};
      return ShowMappings(options, nullptr, TRUE);
    }
    // Reached with exactly two arguments, as larger counts were refused above.
    default:
      return DefineMapping(first, args.At(2), sfo);
  }
}
