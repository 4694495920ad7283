// smbiosview: finds the SMBIOS tables in the configuration table, prints their entry
// points and walks their structures by handle (smbios_decode.cpp decodes each one).
#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "efi/configuration_tables.h"
#include "shell/client_library.h"
#include "shell/number_text.h"
#include "smbios_view.h"
#include "support/configuration_table.h"

namespace {

// Locates up to two SMBIOS tables, the 2.x one and the 3.0 one, and handles them one after the
// other. The command line becomes a Query; each entry point becomes a TableView, which hides the
// differences between the two layouts from the code that follows. ShowTable first records every
// structure it can reach, then prints either those records or a walk with hex dumps and decoded
// fields. Both passes advance by handle through GetSmbiosStructure. The second table is tried only
// if the first is absent or was shown with success. The show level outlives a run.
constexpr const CHAR16 *Name = u"smbiosview";
constexpr UINT8 AnyType = 254;

const ArgSpec SmbiosviewFlags[] = {
    {u"-t", ArgValue}, {u"-h", ArgValue}, {u"-s", ArgSwitch}, {u"-a", ArgSwitch}, {nullptr, ArgTableEnd}};

// The show level of this shell: "-a" raises it for every later run too.
UINT8 gShowLevel = SHOW_DETAIL;

// One structure as the statistics list it.
struct StructureRecord {
  // Counts from 1, whereas the index that WalkStructures prints counts from 0, so the same
  // structure shows as 1 in the statistics and 0 in the walk.
  UINT16 Index;
  UINT8 Type;
  UINT16 Handle;
  UINTN Offset;  // from the table start; a 3.0 table may pass 64 KiB
  // Covers the formatted area, the strings and the closing double NUL, so it is larger than the
  // length byte in the structure's header. The statistics print it as Length.
  UINTN Size;
};

// An anchor of Length bytes as a terminated 8-bit text.
void CopyAnsiPrefix(CHAR8 (&Buffer)[8], const UINT8 *Anchor, UINTN Length) {
  // Length may be 7 at most, because the terminator needs the eighth byte; the anchors copied here
  // have 4 or 5 characters.
  CopyMem(Buffer, Anchor, Length);
  Buffer[Length] = 0;
}

// Whether an entry point is printed field by field at Level: none at 0, a blank line at 1.
bool EntryPointFieldsShown(const UINT8 *Entry, UINT8 Level) {
  // A null entry point gets its message at every level, before the level is looked at.
  if (Entry == nullptr) {
    SmbiosPrint(SmbiosToken::TableIsNull);
    return false;
  }
  if (Level == SHOW_OUTLINE) PrintFormatAt(AtCursor, AtCursor, u"\n");
  return Level >= SHOW_NORMAL;
}

// Reads the 2.x layout at fixed offsets, up to byte 0x1E, so Entry must point to a whole entry
// point. Words are assembled from single bytes, which makes their alignment irrelevant.
void DumpSmbiosEntryPoint(const UINT8 *Entry, UINT8 Level) {
  if (!EntryPointFieldsShown(Entry, Level)) return;
  CHAR8 anchor[8];
  SmbiosPrint(SmbiosToken::EntryPointTitle);
  CopyAnsiPrefix(anchor, Entry, 4);
  SmbiosPrint(SmbiosToken::AnchorString, anchor);
  SmbiosPrint(SmbiosToken::EpsChecksum, static_cast<UINT32>(Entry[4]));
  SmbiosPrint(SmbiosToken::EntryPointLength, static_cast<UINT32>(Entry[5]));
  SmbiosPrint(SmbiosToken::Version, static_cast<UINT32>(Entry[6]), static_cast<UINT32>(Entry[7]));
  SmbiosPrint(SmbiosToken::StructureCount, static_cast<UINT32>(SmbiosRead16(Entry + 0x1C)));
  SmbiosPrint(SmbiosToken::MaxStructSize, static_cast<UINT32>(SmbiosRead16(Entry + 8)));
  // The address field has 32 bits, so it is widened to UINTN before it becomes a pointer.
  SmbiosPrint(SmbiosToken::TableAddress, reinterpret_cast<VOID *>(static_cast<UINTN>(SmbiosRead32(Entry + 0x18))));
  SmbiosPrint(SmbiosToken::TableLength, static_cast<UINT32>(SmbiosRead16(Entry + 0x16)));
  if (Level >= SHOW_DETAIL) {
    SmbiosPrint(SmbiosToken::EntryPointRevision, static_cast<UINT32>(Entry[0x0A]));
    SmbiosPrint(SmbiosToken::BcdRevision, static_cast<UINT32>(Entry[0x1E]));
    CopyAnsiPrefix(anchor, Entry + 0x10, 5);
    SmbiosPrint(SmbiosToken::InterAnchor, anchor);
    SmbiosPrint(SmbiosToken::InterChecksum, static_cast<UINT32>(Entry[0x15]));
    SmbiosPrint(SmbiosToken::FormattedArea);
    // Dumps the five bytes 0x0B to 0x0F, which end just before the second anchor at 0x10.
    PrintHexDump(0, 0, 5, Entry + 0x0B);
  }
  PrintFormatAt(AtCursor, AtCursor, u"\n");
}

// The anchor is one character longer than in the 2.x layout, so checksum, length and version each
// sit one byte later: the version is at 7 and 8 instead of 6 and 7.
void DumpSmbios3EntryPoint(const UINT8 *Entry, UINT8 Level) {
  if (!EntryPointFieldsShown(Entry, Level)) return;
  CHAR8 anchor[8];
  SmbiosPrint(SmbiosToken::EntryPoint3Title);
  CopyAnsiPrefix(anchor, Entry, 5);
  SmbiosPrint(SmbiosToken::AnchorString, anchor);
  SmbiosPrint(SmbiosToken::EpsChecksum, static_cast<UINT32>(Entry[5]));
  SmbiosPrint(SmbiosToken::EntryPointLength, static_cast<UINT32>(Entry[6]));
  SmbiosPrint(SmbiosToken::Version, static_cast<UINT32>(Entry[7]), static_cast<UINT32>(Entry[8]));
  SmbiosPrint(SmbiosToken::DocRevision, static_cast<UINT32>(Entry[9]));
  // This is an upper bound and not the table's real length, which the command measures by walking
  // the structures.
  SmbiosPrint(SmbiosToken::TableMaxSize, SmbiosRead32(Entry + 0x0C));
  SmbiosPrint(SmbiosToken::TableAddress, reinterpret_cast<VOID *>(static_cast<UINTN>(SmbiosRead64(Entry + 0x10))));
  if (Level >= SHOW_DETAIL) SmbiosPrint(SmbiosToken::EntryPointRevision, static_cast<UINT32>(Entry[0x0A]));
  PrintFormatAt(AtCursor, AtCursor, u"\n");
}

const CHAR16 *LevelName(UINT8 Level) {
  static const CHAR16 *const Names[] = {u"SHOW_NONE", u"SHOW_OUTLINE", u"SHOW_NORMAL", u"SHOW_DETAIL", u"SHOW_ALL"};
  // The names stand in the order of SmbiosShowLevel, and the bound is tested before the array is
  // indexed. A new level needs a name at its own position.
  return Level <= SHOW_ALL ? Names[Level] : u"Undefined type";
}

struct Query {
  // Whether a filter applies is told by the two Given members and not by a special value: 0 is a
  // valid handle, and "-t 254" is a real filter although 254 is also the default.
  bool TypeGiven = false;
  UINT8 Type = AnyType;
  bool HandleGiven = false;
  UINT16 Handle = 0;
  bool Statistics = false;
};

// One entry point's table: where it lies, how many structures it claims and how to
// print the entry point.
struct TableView {
  SmbiosTable Table;
  // Limits both passes over the table and sizes the record array. It is read from a 2.x entry
  // point but counted for a 3.0 table.
  UINTN Count;
  const UINT8 *Entry;
  void (*DumpEntry)(const UINT8 *Entry, UINT8 Level);
};

SHELL_STATUS ShowStatistics(const TableView &View, const StructureRecord *Records, UINTN Recorded) {
  PrintFormatAt(AtCursor, AtCursor, u"\n============================================================\n");
  // Always in detail, whatever the current show level is.
  View.DumpEntry(View.Entry, SHOW_DETAIL);
  PrintFormatAt(AtCursor, AtCursor, u"============================================================\n");
  if (Recorded == 0) {
    SmbiosPrint(SmbiosToken::NoStatistics);
    return SHELL_NOT_FOUND;
  }
  for (UINTN i = 0; i < Recorded; ++i) {
    const StructureRecord &record = Records[i];
    PrintFormatAt(AtCursor, AtCursor, u"Index=%04d   ", static_cast<UINT32>(record.Index));
    PrintFormatAt(AtCursor, AtCursor, u"Type=%03d   ", static_cast<UINT32>(record.Type));
    PrintFormatAt(AtCursor, AtCursor, u"Handle=0x%04x   ", static_cast<UINT32>(record.Handle));
    // UINTN can be 32 bits wide, so the cast gives "%lx" the 64-bit argument it reads.
    PrintFormatAt(AtCursor, AtCursor, u"Offset=0x%04lx   ", static_cast<UINT64>(record.Offset));
    PrintFormatAt(AtCursor, AtCursor, u"Length=0x%04lx", static_cast<UINT64>(record.Size));
    PrintFormatAt(AtCursor, AtCursor, u"\n");
  }
  return SHELL_SUCCESS;
}

SHELL_STATUS WalkStructures(const TableView &View, const Query &Asked, UINT8 Level) {
  View.DumpEntry(View.Entry, Level);
  PrintFormatAt(AtCursor, AtCursor, u"=========================================================\n");
  SmbiosPrint(SmbiosToken::QueryConditions);
  if (Asked.TypeGiven) {
    SmbiosPrint(SmbiosToken::QueryType, static_cast<UINT32>(Asked.Type));
  } else {
    SmbiosPrint(SmbiosToken::QueryAnyType);
  }
  if (Asked.HandleGiven) {
    SmbiosPrint(SmbiosToken::QueryHandle, static_cast<UINT32>(Asked.Handle));
  } else {
    SmbiosPrint(SmbiosToken::QueryAnyHandle);
  }
  SmbiosPrint(SmbiosToken::ShowType);
  PrintFormatAt(AtCursor, AtCursor, u"%s\n", LevelName(Level));

  // Without "-h" the walk starts at the first structure's handle. That is read only after the
  // structure proved to lie whole in the table; otherwise the loop does not run at all.
  UINT16 handle = Asked.HandleGiven ? Asked.Handle : SmbiosStructureSize(View.Table, 0) != 0
                                                         ? SmbiosRead16(View.Table.Start + 2)
                                                         : SmbiosNoHandle;
  // Each round searches from the table's start, so two structures with the same handle could lead
  // the walk back to an earlier one. The limit of Count rounds makes it end even then.
  for (UINTN index = 0; index < View.Count && handle != SmbiosNoHandle; ++index) {
    SmbiosStructure structure;
    // This call already moves handle on to the next structure, which is why "continue" below is
    // enough to advance and why the title takes the handle from structure. An unknown "-h" handle
    // leaves the loop here, and the command still reports success.
    if (GetSmbiosStructure(View.Table, &handle, &structure, nullptr) != 0) break;
    // Skipped structures still count: if only the third one has the wanted type, it is printed
    // with Index=2.
    if (Asked.TypeGiven && structure.Type() != Asked.Type) continue;
    PrintFormatAt(AtCursor, AtCursor, u"\n=========================================================\n");
    SmbiosPrint(SmbiosToken::StructureTitle, static_cast<UINT32>(structure.Type()),
                static_cast<UINT32>(structure.Handle()));
    SmbiosPrint(SmbiosToken::StructureIndex, static_cast<UINT32>(index), static_cast<UINT32>(structure.Size));
    SmbiosPrint(SmbiosToken::StructureAddress, structure.Data);
    PrintHexDump(0, 0, structure.Size, structure.Data);
    if (Level != SHOW_NONE) {
      // The result is dropped, so an event log that cannot be read does not stop the walk; its hex
      // dump is already on the screen.
      DecodeSmbiosStructure(View.Table, structure, Level);
      PrintFormatAt(AtCursor, AtCursor, u"\n");
    }
    if (Asked.HandleGiven) break;
    if (ClientBreakRequested()) return SHELL_ABORTED;
  }
  PrintFormatAt(AtCursor, AtCursor, u"\n=========================================================\n");
  return SHELL_SUCCESS;
}

SHELL_STATUS ShowTable(const TableView &View, const Query &Asked) {
  if (View.Table.Start == nullptr) {
    SmbiosPrint(SmbiosToken::CannotAccessTable);
    return SHELL_NOT_FOUND;
  }
  // The statistics: one record per structure, by handle from the first one.
  PoolPtr<StructureRecord> records(
      static_cast<StructureRecord *>(AllocateZeroPool((View.Count == 0 ? 1 : View.Count) * sizeof(StructureRecord))));
  // A count of 0 still asks for room for one record, so null cannot come from an empty request.
  // The records are built with or without "-s", hence a failure here ends either kind of run.
  if (!records) {
    SmbiosPrint(SmbiosToken::OutOfMemory);
    return SHELL_NOT_FOUND;
  }
  UINTN recorded = 0;
  UINT16 handle = SmbiosStructureSize(View.Table, 0) != 0 ? SmbiosRead16(View.Table.Start + 2) : SmbiosNoHandle;
  // At most Count rounds run and each stores one record, so recorded cannot pass the end of the
  // array.
  for (UINTN index = 1; index <= View.Count && handle != SmbiosNoHandle; ++index) {
    SmbiosStructure structure;
    UINTN offset = 0;
    if (GetSmbiosStructure(View.Table, &handle, &structure, &offset) != 0) break;
    records.Get()[recorded++] = {static_cast<UINT16>(index), structure.Type(), structure.Handle(), offset,
                                 structure.Size};
  }
  if (Asked.Statistics) return ShowStatistics(View, records.Get(), recorded);
  return WalkStructures(View, Asked, gShowLevel);
}

}  // namespace

SHELL_STATUS EFIAPI SmbiosviewCommandMain(EFI_HANDLE, EFI_SYSTEM_TABLE *) {
  CommandArgs args;
  SHELL_STATUS status = SHELL_SUCCESS;
  if (!DebugKit::Start({Name, SmbiosviewFlags}, args, &status)) return status;
  // The four flags exclude each other: "-t 4 -a" counts 2 and is refused. To see one type at the
  // highest level, run "-a" first and "-t 4" afterwards, since the level is kept.
  UINTN flags = (args.Has(u"-t") ? 1 : 0) + (args.Has(u"-h") ? 1 : 0) + (args.Has(u"-s") ? 1 : 0) +
                (args.Has(u"-a") ? 1 : 0);
  if (args.Count() > 0 || flags > 1) {
    DebugKit::Print(DebugToken::TooManyArguments, Name);
    return SHELL_INVALID_PARAMETER;
  }
  Query asked;
  const CHAR16 *const valueFlags[] = {u"-t", u"-h"};
  for (const CHAR16 *flag : valueFlags) {
    if (!args.Has(flag)) continue;
    const CHAR16 *value = args.Value(flag);
    if (value == nullptr) {
      DebugKit::Print(DebugToken::MissingFlagValue, Name, flag);
      return SHELL_INVALID_PARAMETER;
    }
    UINT64 number = TextToNumberOrMax(value);
    // The character after the dash tells the two flags apart.
    if (flag[1] == u't') {
      asked.TypeGiven = true;
      // Only the low 8 bits are kept, so "-t 260" asks for type 4.
      asked.Type = static_cast<UINT8>(number);
    } else {
      asked.HandleGiven = true;
      // Cut to 16 bits. The value 0xFFFF equals SmbiosNoHandle, so the walk prints its conditions
      // but no structure.
      asked.Handle = static_cast<UINT16>(number);
    }
  }
  asked.Statistics = args.Has(u"-s");
  if (args.Has(u"-a")) gShowLevel = SHOW_ALL;

  VOID *entries[2] = {nullptr, nullptr};
  const EFI_GUID *guids[2] = {&gEfiSmbiosTableGuid, &gEfiSmbios3TableGuid};
  for (UINTN i = 0; i < 2; ++i) {
    EFI_STATUS found = LookupConfigurationTable(guids[i], &entries[i]);
    // A table that is simply not there is no error, as one of the two is enough. Other failures
    // are reported, yet they too only clear the entry.
    if (EFI_ERROR(found) && found != EFI_NOT_FOUND) SmbiosPrint(SmbiosToken::GetTableError, found);
    if (EFI_ERROR(found)) entries[i] = nullptr;
  }
  if (entries[0] == nullptr && entries[1] == nullptr) {
    SmbiosPrint(SmbiosToken::NoTable);
    return SHELL_NOT_FOUND;
  }

  if (entries[0] != nullptr) {
    const auto *entry = static_cast<const UINT8 *>(entries[0]);
    // The anchor is checked before any other field is used. A mismatch ends the command, so the
    // 3.0 table is not tried either.
    if (CompareMem(entry, "_SM_", 4) != 0) {
      SmbiosPrint(SmbiosToken::TableDamaged);
      return SHELL_NOT_FOUND;
    }
    // Length and count are 16-bit fields here: bytes 0x34 0x12 at 0x16 give a table of 0x1234
    // bytes.
    TableView view{{reinterpret_cast<const UINT8 *>(static_cast<UINTN>(SmbiosRead32(entry + 0x18))),
                    SmbiosRead16(entry + 0x16), entry[6], entry[7]},
                   SmbiosRead16(entry + 0x1C), entry, DumpSmbiosEntryPoint};
    status = ShowTable(view, asked);
    if (status != SHELL_SUCCESS) return status;
  }
  if (entries[1] != nullptr) {
    const auto *entry = static_cast<const UINT8 *>(entries[1]);
    if (CompareMem(entry, "_SM3_", 5) != 0) {
      SmbiosPrint(SmbiosToken::TableDamaged);
      return SHELL_NOT_FOUND;
    }
    const auto *start = reinterpret_cast<const UINT8 *>(static_cast<UINTN>(SmbiosRead64(entry + 0x10)));
    UINTN length = 0, count = 0;
    // The entry point holds only a maximum size, so length and count come from the structures
    // themselves. Sizes of 24, 18 and 6 bytes, the last being the end-of-table structure, give
    // length 48 and count 3, however large the maximum is.
    if (!MeasureSmbios3Table(start, SmbiosRead32(entry + 0x0C), &length, &count)) {
      SmbiosPrint(SmbiosToken::TableDamaged);
      return SHELL_NOT_FOUND;
    }
    TableView view{{start, length, entry[7], entry[8]}, count, entry, DumpSmbios3EntryPoint};
    // When both tables exist, this result becomes the command's status, because the first one was
    // necessarily a success.
    status = ShowTable(view, asked);
  }
  return status;
}
