// memmap: the firmware's memory map, one line per descriptor, with the pages of each
// type summed.
#include "base/globals.h"
#include "base/guards.h"
#include "debug_command.h"

namespace {

const ArgSpec MemmapFlags[] = {{u"-sfo", ArgSwitch}, {nullptr, ArgTableEnd}};

constexpr const CHAR16 *Name = u"memmap";
constexpr UINT32 NamedTypes = 15;  // types 0 to 14 have names
constexpr UINT64 PageBytes = 4096;

struct MemoryTypeName {
  const CHAR16 *table;
  const CHAR16 *sfo;
  bool inTotal;
};

// Indexed by the UEFI memory type number, so the rows must keep that order: index 7, Available, is
// conventional memory. The total leaves out reserved, unusable and memory-mapped I/O ranges.
const MemoryTypeName TypeNames[NamedTypes] = {
    {u"Reserved", u"Reserved", false},
    {u"LoaderCode", u"LoaderCode", true},
    {u"LoaderData", u"LoaderData", true},
    {u"BS_Code", u"BootServiceCode", true},
    {u"BS_Data", u"BootServiceData", true},
    {u"RT_Code", u"RuntimeCode", true},
    {u"RT_Data", u"RuntimeData", true},
    {u"Available", u"Available", true},
    {u"Unusable", u"UnusableMemory", false},
    {u"ACPI_Recl", u"ACPIReclaimMemory", true},
    {u"ACPI_NVS", u"ACPIMemoryNVS", true},
    {u"MMIO", u"MemoryMappedIO", false},
    {u"MMIO_Port", u"MemoryMappedIOPortSpace", false},
    {u"PalCode", u"PalCode", true},
    {u"Persistent", u"Persistent", true},
};

// The pages of one type that has no name, in a list ordered by type.
struct OtherType {
  UINT32 type;
  UINT64 pages;
};

// Adds up pages per type, in an array for the named types and a sorted list for the rest.
// MostOthers must be at least the number of different unnamed types that will be added, as Add
// does not check the list's capacity.
class PageTotals {
 public:
  // At least one entry is allocated, so a null list means only that memory ran out. Ready must be
  // asked before the first Add.
  explicit PageTotals(UINTN MostOthers)
      : others_(static_cast<OtherType *>(AllocateZeroPool((MostOthers == 0 ? 1 : MostOthers) * sizeof(OtherType)))) {}
  bool Ready() const { return others_.Get() != nullptr; }

  VOID Add(UINT32 Type, UINT64 Pages) {
    // Types without a name count in the total too. The range test comes first because it guards
    // the table lookup.
    if (Type >= NamedTypes || TypeNames[Type].inTotal) total_ += Pages;
    if (Type < NamedTypes) {
      named_[Type] += Pages;
      return;
    }
    // Keeps one entry per type, in order. With 0x70000000 and 0x80000001 listed, adding 0x7FFFFFFF
    // stops at index 1, moves 0x80000001 to index 2 and puts the new entry between them; a type
    // already listed only gains pages.
    UINTN at = 0;
    while (at < count_ && others_[at].type < Type) ++at;
    if (at == count_ || others_[at].type != Type) {
      // From the end down, so that no entry is overwritten before it has been moved.
      for (UINTN i = count_; i > at; --i) others_[i] = others_[i - 1];
      others_[at] = OtherType{Type, 0};
      ++count_;
    }
    others_[at].pages += Pages;
  }

  // Type must be below NamedTypes here and in Bytes; neither checks it.
  UINT64 Pages(UINT32 Type) const { return named_[Type]; }
  UINT64 Bytes(UINT32 Type) const { return named_[Type] * PageBytes; }
  UINT64 TotalBytes() const { return total_ * PageBytes; }
  UINTN OtherCount() const { return count_; }
  const OtherType &Other(UINTN Index) const { return others_[Index]; }

 private:
  UINT64 named_[NamedTypes] = {};
  UINT64 total_ = 0;
  PoolPtr<OtherType> others_;
  UINTN count_ = 0;
};

// The arguments go by position, pages and then bytes for each type, so their order is tied to the
// message's text.
VOID PrintSummary(const PageTotals &Totals) {
  // The summary's order of the named types (Unusable has no line).
  DebugKit::Print(DebugToken::MemoryMapSummary, Totals.Pages(EfiReservedMemoryType), Totals.Bytes(EfiReservedMemoryType),
                  Totals.Pages(EfiLoaderCode), Totals.Bytes(EfiLoaderCode), Totals.Pages(EfiLoaderData),
                  Totals.Bytes(EfiLoaderData), Totals.Pages(EfiBootServicesCode), Totals.Bytes(EfiBootServicesCode),
                  Totals.Pages(EfiBootServicesData), Totals.Bytes(EfiBootServicesData),
                  Totals.Pages(EfiRuntimeServicesCode), Totals.Bytes(EfiRuntimeServicesCode),
                  Totals.Pages(EfiRuntimeServicesData), Totals.Bytes(EfiRuntimeServicesData),
                  Totals.Pages(EfiACPIReclaimMemory), Totals.Bytes(EfiACPIReclaimMemory),
                  Totals.Pages(EfiACPIMemoryNVS), Totals.Bytes(EfiACPIMemoryNVS),
                  Totals.Pages(EfiMemoryMappedIO), Totals.Bytes(EfiMemoryMappedIO),
                  Totals.Pages(EfiMemoryMappedIOPortSpace), Totals.Bytes(EfiMemoryMappedIOPortSpace),
                  Totals.Pages(EfiPalCode), Totals.Bytes(EfiPalCode), Totals.Pages(EfiConventionalMemory),
                  Totals.Bytes(EfiConventionalMemory), Totals.Pages(EfiPersistentMemory),
                  Totals.Bytes(EfiPersistentMemory));
  for (UINTN i = 0; i < Totals.OtherCount(); ++i)
    DebugKit::Print(DebugToken::MemoryMapOtherTotal, Totals.Other(i).type, Totals.Other(i).pages,
                    Totals.Other(i).pages * PageBytes);
  // Whole megabytes, rounded down: 1572864 bytes show as 1.
  DebugKit::Print(DebugToken::MemoryMapTotal, Totals.TotalBytes() / 1048576, Totals.TotalBytes());
}

// Gives bytes only, with the total first. Unnamed types have no field of their own here but are
// part of that total.
VOID PrintSfoSummary(const PageTotals &Totals) {
  DebugKit::Print(DebugToken::SfoMemoryMapSummary, Totals.TotalBytes(), Totals.Bytes(EfiReservedMemoryType),
                  Totals.Bytes(EfiBootServicesCode), Totals.Bytes(EfiBootServicesData),
                  Totals.Bytes(EfiRuntimeServicesCode), Totals.Bytes(EfiRuntimeServicesData),
                  Totals.Bytes(EfiLoaderCode), Totals.Bytes(EfiLoaderData), Totals.Bytes(EfiConventionalMemory),
                  Totals.Bytes(EfiMemoryMappedIO), Totals.Bytes(EfiMemoryMappedIOPortSpace),
                  Totals.Bytes(EfiUnusableMemory), Totals.Bytes(EfiACPIReclaimMemory),
                  Totals.Bytes(EfiACPIMemoryNVS), Totals.Bytes(EfiPalCode), Totals.Bytes(EfiPersistentMemory));
}

}  // namespace

SHELL_STATUS EFIAPI MemmapCommandMain(EFI_HANDLE, EFI_SYSTEM_TABLE *) {
  CommandArgs args;
  SHELL_STATUS status = SHELL_SUCCESS;
  if (!DebugKit::Start({Name, MemmapFlags}, args, &status)) return status;
  if (args.Count() > 0) {
    DebugKit::Print(DebugToken::TooManyArguments, Name);
    return SHELL_INVALID_PARAMETER;
  }
  BOOLEAN sfo = args.Has(u"-sfo");
  UINTN size = 0, key = 0, descriptorSize = 0;
  UINT32 version = 0;
  PoolPtr<UINT8> map;
  // Called without a buffer, this is expected to fail and give the size needed.
  EFI_STATUS read = gBS->GetMemoryMap(&size, nullptr, &key, &descriptorSize, &version);
  if (read == EFI_BUFFER_TOO_SMALL) {
    // Allocating the buffer can itself split a range and lengthen the map, so the second call gets
    // 1024 bytes to spare.
    size += 1024;
    map.Reset(static_cast<UINT8 *>(AllocateZeroPool(size)));
    read = map ? gBS->GetMemoryMap(&size, reinterpret_cast<EFI_MEMORY_DESCRIPTOR *>(map.Get()), &key, &descriptorSize,
                                   &version)
               : EFI_OUT_OF_RESOURCES;
  }
  // A descriptor shorter than the structure could not be read through it, and a size of zero would
  // break the division below.
  if (EFI_ERROR(read) || descriptorSize < sizeof(EFI_MEMORY_DESCRIPTOR)) {
    DebugKit::Print(DebugToken::NoMemoryMap, Name);
    return SHELL_ACCESS_DENIED;
  }
  // size now holds the bytes filled in. At worst each descriptor has an unnamed type of its own,
  // so the descriptor count is room enough.
  PageTotals totals(size / descriptorSize);
  if (!totals.Ready()) {
    DebugKit::Print(DebugToken::NoMemory, Name);
    return SHELL_OUT_OF_RESOURCES;
  }
  if (sfo)
    DebugKit::Print(DebugToken::SfoHeader, Name);
  else
    DebugKit::Print(DebugToken::MemoryMapTitle);
  // Steps by the firmware's descriptorSize, which may be larger than the structure; stepping by
  // sizeof would read the later entries from the wrong place.
  for (UINTN at = 0; at + descriptorSize <= size; at += descriptorSize) {
    const auto *entry = reinterpret_cast<const EFI_MEMORY_DESCRIPTOR *>(map.Get() + at);
    // The last byte of the range, not the one after it: 16 pages from 0x100000 end at 0x10FFFF.
    UINT64 end = entry->PhysicalStart + entry->NumberOfPages * PageBytes - 1;
    if (entry->Type < NamedTypes) {
      const MemoryTypeName &type = TypeNames[entry->Type];
      DebugKit::Print(sfo ? DebugToken::SfoMemoryMapEntry : DebugToken::MemoryMapEntry, sfo ? type.sfo : type.table,
                      entry->PhysicalStart, end, entry->NumberOfPages, entry->Attribute);
    } else if (!sfo) {
      DebugKit::Print(DebugToken::MemoryMapOtherEntry, entry->Type, entry->PhysicalStart, end, entry->NumberOfPages,
                      entry->Attribute);
    }
    // Reached by unnamed types under -sfo as well, which print no line.
    totals.Add(entry->Type, entry->NumberOfPages);
  }
  if (sfo)
    PrintSfoSummary(totals);
  else
    PrintSummary(totals);
  return SHELL_SUCCESS;
}
