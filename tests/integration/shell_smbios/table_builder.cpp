/*
 * Assembles SMBIOS tables in memory and publishes them on a machine that is already running.
 * Structure makes one record, a test joins records into a table, and Source2 or Source3 puts an
 * entry point in front for TableMachine to publish. The sizes and counts in an entry point may
 * disagree with the table, but its checksums are computed from the final bytes.
 */
#include "table_builder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace smbios_test {

namespace {

// Writes Value in little-endian order: 0x0100 in two bytes becomes 00 01. Bytes must already reach
// At + Size.
void Put(std::vector<uint8_t> &Bytes, size_t At, uint64_t Value, size_t Size) {
  for (size_t i = 0; i < Size; ++i) Bytes[At + i] = static_cast<uint8_t>(Value >> (8 * i));
}

// Returns the byte that brings the range's sum to zero modulo 256: a sum of 0xF0 gives 0x10. The
// checksum's own byte must still be zero when this runs.
uint8_t Checksum(const std::vector<uint8_t> &Bytes, size_t From, size_t Length) {
  uint8_t sum = 0;
  for (size_t i = From; i < From + Length; ++i) sum = static_cast<uint8_t>(sum + Bytes[i]);
  return static_cast<uint8_t>(-sum);
}

}  // namespace

std::vector<uint8_t> Structure(uint8_t Type, uint16_t Handle, const std::vector<uint8_t> &Body,
                               const std::vector<std::string> &Strings) {
  // The length byte counts the header and Body but not the strings, so Body can hold at most 251
  // bytes.
  std::vector<uint8_t> bytes = {Type, static_cast<uint8_t>(4 + Body.size()), static_cast<uint8_t>(Handle),
                                static_cast<uint8_t>(Handle >> 8)};
  bytes.insert(bytes.end(), Body.begin(), Body.end());
  for (const std::string &text : Strings) {
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
  }
  // The string area ends with two zeros even when it is empty, so a bare header takes 4 + 2 = 6
  // bytes.
  if (Strings.empty()) bytes.push_back(0);
  bytes.push_back(0);
  return bytes;
}

host::SmbiosSource Source3(const std::vector<uint8_t> &Table, uint32_t MaxSize, uint8_t Major, uint8_t Minor) {
  host::SmbiosSource source;
  source.kind = host::SmbiosSource::Kind::k3;
  source.entry_point.assign(0x18, 0);
  std::memcpy(source.entry_point.data(), "_SM3_", 5);
  source.entry_point[6] = 0x18;
  source.entry_point[7] = Major;
  source.entry_point[8] = Minor;
  source.entry_point[0x0A] = 1;
  Put(source.entry_point, 0x0C, MaxSize != 0 ? MaxSize : Table.size(), 4);
  source.entry_point[5] = Checksum(source.entry_point, 0, 0x18);
  source.table = Table;
  return source;
}

host::SmbiosSource Source2(const std::vector<uint8_t> &Table, uint16_t Count, uint16_t Length) {
  host::SmbiosSource source;
  source.kind = host::SmbiosSource::Kind::k2x;
  source.entry_point.assign(0x1F, 0);
  std::memcpy(source.entry_point.data(), "_SM_", 4);
  source.entry_point[5] = 0x1F;
  source.entry_point[6] = 2;
  source.entry_point[7] = 8;
  std::memcpy(&source.entry_point[0x10], "_DMI_", 5);
  Put(source.entry_point, 0x16, Length != 0 ? Length : Table.size(), 2);
  Put(source.entry_point, 0x1C, Count, 2);
  // The inner checksum goes first, because its byte at 0x15 lies within the range the outer one
  // sums.
  source.entry_point[0x15] = Checksum(source.entry_point, 0x10, 0x0F);
  source.entry_point[4] = Checksum(source.entry_point, 0, 0x1F);
  source.table = Table;
  return source;
}

TableMachine::TableMachine(const std::vector<host::SmbiosSource> &Sources) {
  machine_ = std::make_unique<host::TestMachine>(efi_test::QuickMachineOptions());
  EXPECT_TRUE(machine_->ok()) << machine_->error();
  if (!machine_->ok()) return;
  tables_ = std::make_unique<host::SmbiosTables>(machine_->machine().core());
  for (const host::SmbiosSource &source : Sources) Publish(source);
}

TableMachine::~TableMachine() {
  // The tables were built on the machine's core, so they go while it still exists, and so do the
  // pages.
  tables_.reset();
  if (machine_ && machine_->ok())
    for (auto [address, pages] : pages_) machine_->machine().core().BootServices()->FreePages(address, pages);
}

void TableMachine::Publish(const host::SmbiosSource &Source) {
  std::string problem;
  EXPECT_TRUE(tables_->Publish(Source, &problem)) << problem;
}

uint8_t *TableMachine::LowMemory(size_t Size) {
  // On input this is the highest address allowed, on return the start of the pages.
  EFI_PHYSICAL_ADDRESS address = 0xFFFFFFFF;
  // Rounds up to whole pages: 4097 bytes take two.
  size_t pages = (Size + 4095) / 4096;
  EFI_STATUS status = machine_->machine().core().BootServices()->AllocatePages(AllocateMaxAddress,
                                                                               EfiRuntimeServicesData, pages, &address);
  EXPECT_FALSE(EFI_ERROR(status));
  pages_.push_back({address, pages});
  auto *bytes = reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(address));
  std::memset(bytes, 0, pages * 4096);
  return bytes;
}

efi_test::ShellSession TableMachine::Run(const std::string &Keys) { return efi_test::RunShellSession(*machine_, Keys); }

}  // namespace smbios_test
