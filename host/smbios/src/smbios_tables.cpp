/*
 * Loads an SMBIOS entry point and its structure table from sysfs or a dump, and publishes a copy
 * in memory through the configuration table. Both readers tell the kind by the anchor and fill an
 * SmbiosSource, which Publish then takes. Publish puts entry point and table into one run of
 * pages, points the entry point at the copied table and adjusts its checksums. It records the
 * pages in the slot of that kind, from which the destructor later withdraws them.
 */
#include "host/smbios_tables.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "efi/configuration_tables.h"

namespace host {

namespace {

constexpr char kHostEntryPoint[] = "/sys/firmware/dmi/tables/smbios_entry_point";
constexpr char kHostTable[] = "/sys/firmware/dmi/tables/DMI";
// Holds either entry point, 0x1F or 0x18 bytes, without touching the table behind it; Publish
// refuses a longer one.
constexpr size_t kEntryPointRoom = 0x20;  // the copy's table follows at this offset
// 64 MiB. A 3.0 entry point declares its table size in 32 bits, so without a limit it could ask
// for almost 4 GiB of pages.
constexpr uint64_t kLargestTable = 64ull << 20;
constexpr UINTN kPage = 4096;

// The fixed sizes of the two entry points and where their fields lie.
constexpr size_t k2xSize = 0x1F, k3Size = 0x18;

// Little-endian: 78 56 34 12 reads as 0x12345678. The top byte is made unsigned before the shift,
// since 0x80 or more shifted by 24 would not fit a signed int.
uint32_t Read32(const uint8_t *at) { return at[0] | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24; }
uint64_t Read64(const uint8_t *at) { return Read32(at) | static_cast<uint64_t>(Read32(at + 4)) << 32; }

bool ReadFile(const std::filesystem::path &file, std::vector<uint8_t> *bytes, std::string *problem) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    *problem = file.string() + ": " + std::strerror(errno);
    return false;
  }
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    *problem = file.string() + ": read error";
    return false;
  }
  return true;
}

// The kind an entry point's anchor names; false for neither.
bool KindOf(const std::vector<uint8_t> &entry_point, SmbiosSource::Kind *kind) {
  if (entry_point.size() >= k3Size && std::memcmp(entry_point.data(), "_SM3_", 5) == 0) {
    *kind = SmbiosSource::Kind::k3;
    return true;
  }
  // An entry point one byte short, 0x1E, passes too; the 2.x fields read in this code end at 0x1B.
  if (entry_point.size() >= k2xSize - 1 && std::memcmp(entry_point.data(), "_SM_", 4) == 0) {
    *kind = SmbiosSource::Kind::k2x;
    return true;
  }
  return false;
}

// Sum of the bytes of [0, length) that the entry point has.
uint8_t Sum(const std::vector<uint8_t> &bytes, size_t from, size_t length) {
  uint8_t sum = 0;
  // Stops at the end of the bytes, so a declared length beyond them does no harm; the sum wraps at
  // 256.
  for (size_t i = from; i < from + length && i < bytes.size(); ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  return sum;
}

// Sets the checksum byte at Checksum so [From, From + Length) sums as it did in Before.
void KeepChecksum(const std::vector<uint8_t> &before, std::vector<uint8_t> *after, size_t checksum, size_t from,
                  size_t length) {
  // A checksum byte outside the summed range or the data cannot correct the sum, so nothing is
  // changed then.
  if (checksum < from || checksum >= from + length || checksum >= after->size()) return;
  // If the range summed to 0 and sums to 0x30 after the address change, a checksum byte of 0x10
  // becomes 0xE0. A source that summed to 5 still sums to 5.
  uint8_t wanted = Sum(before, from, length), now = Sum(*after, from, length);
  (*after)[checksum] = static_cast<uint8_t>((*after)[checksum] + wanted - now);
}

}  // namespace

bool ReadHostSmbios(SmbiosSource *source, std::string *problem) {
  problem->clear();
  std::error_code ignored;
  // With the error code given, exists does not throw; a path that cannot be examined counts as
  // absent.
  if (!std::filesystem::exists(kHostEntryPoint, ignored)) return false;
  std::vector<uint8_t> entry_point;
  // The table is read straight into the source, so after a failure it may already be replaced
  // while the entry point is still the old one.
  if (!ReadFile(kHostEntryPoint, &entry_point, problem) || !ReadFile(kHostTable, &source->table, problem))
    return false;
  if (!KindOf(entry_point, &source->kind)) {
    *problem = std::string(kHostEntryPoint) + ": no SMBIOS entry point";
    return false;
  }
  source->entry_point = std::move(entry_point);
  return true;
}

bool ParseSmbiosDump(const std::vector<uint8_t> &bytes, SmbiosSource *source, std::string *problem) {
  if (!KindOf(bytes, &source->kind)) {
    *problem = "no SMBIOS entry point (\"_SM_\" or \"_SM3_\") at its start";
    return false;
  }
  bool v3 = source->kind == SmbiosSource::Kind::k3;
  // KindOf has made sure of at least 0x18 or 0x1E bytes, so the fixed offsets read below exist.
  size_t size = v3 ? k3Size : std::min(bytes.size(), k2xSize);
  uint64_t offset = v3 ? Read64(&bytes[0x10]) : Read32(&bytes[0x18]);
  uint64_t length = v3 ? Read32(&bytes[0x0C]) : static_cast<uint64_t>(bytes[0x16] | bytes[0x17] << 8);
  // The table may not begin inside the entry point. An offset equal to the dump's size is let
  // through and gives an empty table.
  if (offset < size || offset > bytes.size()) {
    *problem = "its table address " + std::to_string(offset) + " is not an offset inside the dump";
    return false;
  }
  source->entry_point.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
  // A dump cut short gives what it has: 1000 bytes with offset 32 and length 2000 yield a table of
  // 968 bytes.
  uint64_t end = std::min<uint64_t>(bytes.size(), offset + length);
  source->table.assign(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                       bytes.begin() + static_cast<std::ptrdiff_t>(end));
  return true;
}

bool ReadSmbiosDump(const std::filesystem::path &file, SmbiosSource *source, std::string *problem) {
  std::vector<uint8_t> bytes;
  if (!ReadFile(file, &bytes, problem)) return false;
  if (ParseSmbiosDump(bytes, source, problem)) return true;
  *problem = file.string() + ": " + *problem;
  return false;
}

SmbiosTables::~SmbiosTables() {
  EFI_BOOT_SERVICES *bs = core_.BootServices();
  for (SmbiosSource::Kind kind : {SmbiosSource::Kind::k2x, SmbiosSource::Kind::k3}) {
    Published &slot = Slot(kind);
    if (!slot.present) continue;
    EFI_GUID guid = kind == SmbiosSource::Kind::k2x ? gEfiSmbiosTableGuid : gEfiSmbios3TableGuid;
    // A null table removes the entry. This comes before the pages are freed, so the configuration
    // table never points at freed memory.
    bs->InstallConfigurationTable(&guid, nullptr);
    bs->FreePages(slot.pages, slot.page_count);
  }
}

bool SmbiosTables::Publish(const SmbiosSource &source, std::string *problem) {
  bool v3 = source.kind == SmbiosSource::Kind::k3;
  Published &slot = Slot(source.kind);
  if (slot.present) {
    *problem = std::string("an SMBIOS ") + (v3 ? "3.0" : "2.x") + " entry point is published already";
    return false;
  }
  size_t fixed = v3 ? k3Size : k2xSize - 1;
  if (source.entry_point.size() < fixed || source.entry_point.size() > kEntryPointRoom) {
    *problem = "an SMBIOS entry point of " + std::to_string(source.entry_point.size()) + " bytes";
    return false;
  }
  const std::vector<uint8_t> &before = source.entry_point;
  uint64_t declared = v3 ? Read32(&before[0x0C]) : static_cast<uint64_t>(before[0x16] | before[0x17] << 8);
  // The larger of the two, so that all the source's bytes fit even when the entry point declares
  // fewer.
  uint64_t span = std::max<uint64_t>(declared, source.table.size());
  if (span > kLargestTable) {
    *problem = "an SMBIOS table of " + std::to_string(span) + " bytes";
    return false;
  }
  // Rounded up to whole pages, entry point included: a span of 4090 needs 4122 bytes, so 2 pages.
  UINTN pages = static_cast<UINTN>((kEntryPointRoom + span + kPage - 1) / kPage);
  // For AllocateMaxAddress this is the highest address allowed on the way in and the address of
  // the pages on the way out.
  EFI_PHYSICAL_ADDRESS address = 0xFFFFFFFF;  // the 2.x entry point holds a 32-bit address
  EFI_BOOT_SERVICES *bs = core_.BootServices();
  EFI_STATUS status = bs->AllocatePages(AllocateMaxAddress, EfiRuntimeServicesData, pages, &address);
  if (EFI_ERROR(status)) {
    *problem = "no pages below 4 GiB for the SMBIOS table";
    return false;
  }
  auto *base = reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(address));
  // Allocated pages may hold old data; zeroing them supplies the bytes declared beyond the
  // source's table.
  std::memset(base, 0, pages * kPage);
  std::memcpy(base + kEntryPointRoom, source.table.data(), source.table.size());

  std::vector<uint8_t> after = before;
  uint64_t table_address = address + kEntryPointRoom;
  if (v3) {
    for (int i = 0; i < 8; ++i) after[0x10 + i] = static_cast<uint8_t>(table_address >> (8 * i));
    KeepChecksum(before, &after, 0x05, 0, before[0x06]);
  } else {
    for (int i = 0; i < 4; ++i) after[0x18 + i] = static_cast<uint8_t>(table_address >> (8 * i));
    // The inner checksum goes first: its byte at 0x15 can lie in the range of the outer one at
    // 0x04, whose sum would be upset if the inner byte changed after it.
    KeepChecksum(before, &after, 0x15, 0x10, 0x0F);
    KeepChecksum(before, &after, 0x04, 0, before[0x05]);
  }
  std::memcpy(base, after.data(), after.size());

  EFI_GUID guid = v3 ? gEfiSmbios3TableGuid : gEfiSmbiosTableGuid;
  status = bs->InstallConfigurationTable(&guid, base);
  if (EFI_ERROR(status)) {
    // The slot is not filled yet, so the destructor would not free these pages; the kind can still
    // be published later.
    bs->FreePages(address, pages);
    *problem = "the SMBIOS configuration table could not be installed";
    return false;
  }
  slot = {true, address, pages, base, base + kEntryPointRoom};
  return true;
}

// Chooses the slot itself because Slot is not const. The pointer holds until this object is
// destroyed.
const uint8_t *SmbiosTables::EntryPoint(SmbiosSource::Kind kind) const {
  const Published &slot = kind == SmbiosSource::Kind::k2x ? v2_ : v3_;
  return slot.entry_point;
}

const uint8_t *SmbiosTables::Table(SmbiosSource::Kind kind) const {
  const Published &slot = kind == SmbiosSource::Kind::k2x ? v2_ : v3_;
  return slot.table;
}

}  // namespace host
