/*
 * Checks how a raw SMBIOS dump becomes an entry in the system table's configuration tables. Small
 * 3.0 and 2.x dumps are built in memory, ParseSmbiosDump turns one into an SmbiosSource, and
 * SmbiosTables::Publish installs that source in a host::Core. The tests then find the entry point
 * by its GUID and check its checksums, its table address and the bytes found there. Parsing has to
 * come before publishing, and both report a refusal through the same problem string.
 */
#include "host/smbios_tables.h"

#include <gtest/gtest.h>

#include <cstring>

#include "efi/configuration_tables.h"

namespace {

using host::SmbiosSource;

// A BIOS structure (type 0, handle 0) with one string, then the end-of-table one.
const std::vector<uint8_t> kStructures = {
    0x00, 0x06, 0x00, 0x00, 0x01, 0x00, 'A', 'c', 'm', 'e', 0x00, 0x00,  // type 0, length 6
    0x7F, 0x04, 0x01, 0x00, 0x00, 0x00,                                  // type 127
};

// Adds modulo 256. An SMBIOS entry point is valid when its bytes, checksum included, add up to 0.
uint8_t Sum(const uint8_t *bytes, size_t length) {
  uint8_t sum = 0;
  for (size_t i = 0; i < length; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  return sum;
}

// Writes the least significant byte first, so 0x3000 becomes 00 30 00 00. The vector must already
// hold all four bytes at that position.
void Put32(std::vector<uint8_t> &bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// A dump as dmidecode writes it: a 3.0 entry point at 0, the table at 0x20.
std::vector<uint8_t> Dump3(uint32_t declared_size, uint8_t checksum_error = 0) {
  std::vector<uint8_t> dump(0x20, 0);
  std::memcpy(dump.data(), "_SM3_", 5);
  dump[6] = 0x18;
  dump[7] = 3;
  dump[8] = 2;
  dump[0x0A] = 1;
  Put32(dump, 0x0C, declared_size);
  // In a dump the table address is an offset from the dump's start, here just past the 0x20 bytes
  // of entry point and padding. Publishing replaces it with a memory address.
  dump[0x10] = 0x20;
  // Computed last, while byte 5 is still 0, so the negated sum brings the total to 0. A
  // checksum_error of 5 leaves a total of 5 instead.
  dump[5] = static_cast<uint8_t>(-Sum(dump.data(), 0x18) + checksum_error);
  dump.insert(dump.end(), kStructures.begin(), kStructures.end());
  return dump;
}

// A 2.x one: entry point checksum over 0x1F bytes, intermediate over 0x10-0x1E.
std::vector<uint8_t> Dump2() {
  std::vector<uint8_t> dump(0x20, 0);
  std::memcpy(dump.data(), "_SM_", 4);
  dump[5] = 0x1F;
  dump[6] = 2;
  dump[7] = 8;
  std::memcpy(&dump[0x10], "_DMI_", 5);
  // One byte is enough for this length because the structures take 12 + 6 = 18 bytes; the field's
  // high byte stays 0.
  dump[0x16] = static_cast<uint8_t>(kStructures.size());
  dump[0x18] = 0x20;
  dump[0x1C] = 2;
  dump[0x1E] = 0x28;
  // The intermediate checksum goes first because the outer range also covers byte 0x15. Setting it
  // afterwards would spoil the checksum at byte 4.
  dump[0x15] = static_cast<uint8_t>(-Sum(&dump[0x10], 0x0F));
  dump[4] = static_cast<uint8_t>(-Sum(dump.data(), 0x1F));
  dump.insert(dump.end(), kStructures.begin(), kStructures.end());
  return dump;
}

const void *ConfigurationTable(host::Core &core, const EFI_GUID &guid) {
  EFI_SYSTEM_TABLE *st = core.SystemTable();
  for (UINTN i = 0; i < st->NumberOfTableEntries; ++i)
    if (st->ConfigurationTable[i].VendorGuid == guid) return st->ConfigurationTable[i].VendorTable;
  return nullptr;
}

TEST(SmbiosTables, ADumpIsPublishedBelowFourGigabytesWithItsChecksumStillRight) {
  SmbiosSource source;
  std::string problem;
  ASSERT_TRUE(host::ParseSmbiosDump(Dump3(static_cast<uint32_t>(kStructures.size())), &source, &problem)) << problem;
  EXPECT_EQ(source.kind, SmbiosSource::Kind::k3);
  EXPECT_EQ(source.table, kStructures);
  host::Core core;
  {
    host::SmbiosTables tables(core);
    ASSERT_TRUE(tables.Publish(source, &problem)) << problem;
    const auto *ep = static_cast<const uint8_t *>(ConfigurationTable(core, gEfiSmbios3TableGuid));
    ASSERT_NE(ep, nullptr);
    EXPECT_EQ(ep, tables.EntryPoint(SmbiosSource::Kind::k3));
    // The address inside these bytes has changed since the dump was made, so a sum of 0 shows that
    // the checksum was adjusted with it.
    EXPECT_EQ(Sum(ep, 0x18), 0);
    uint64_t address = 0;
    std::memcpy(&address, ep + 0x10, 8);
    EXPECT_LT(address, 0x100000000ull);
    EXPECT_EQ(0, std::memcmp(reinterpret_cast<const void *>(static_cast<uintptr_t>(address)), kStructures.data(),
                             kStructures.size()));
    EXPECT_EQ(ConfigurationTable(core, gEfiSmbiosTableGuid), nullptr);
  }
  EXPECT_EQ(ConfigurationTable(core, gEfiSmbios3TableGuid), nullptr);
}

TEST(SmbiosTables, BothChecksumsOfA2xEntryPointStayRight) {
  SmbiosSource source;
  std::string problem;
  ASSERT_TRUE(host::ParseSmbiosDump(Dump2(), &source, &problem)) << problem;
  EXPECT_EQ(source.kind, SmbiosSource::Kind::k2x);
  host::Core core;
  host::SmbiosTables tables(core);
  ASSERT_TRUE(tables.Publish(source, &problem)) << problem;
  const auto *ep = static_cast<const uint8_t *>(ConfigurationTable(core, gEfiSmbiosTableGuid));
  ASSERT_NE(ep, nullptr);
  EXPECT_EQ(Sum(ep, 0x1F), 0);
  // The address at 0x18 lies inside both summed ranges, so replacing it affects the intermediate
  // checksum as well as the outer one.
  EXPECT_EQ(Sum(ep + 0x10, 0x0F), 0);
  uint32_t address = 0;
  std::memcpy(&address, ep + 0x18, 4);
  EXPECT_EQ(reinterpret_cast<const uint8_t *>(static_cast<uintptr_t>(address)), tables.Table(SmbiosSource::Kind::k2x));
}

TEST(SmbiosTables, AWrongChecksumStaysWrongByAsMuch) {
  SmbiosSource source;
  std::string problem;
  // The dump's entry point adds up to 5. Parsing still accepts it, and publishing must keep that
  // error rather than repair it.
  ASSERT_TRUE(host::ParseSmbiosDump(Dump3(static_cast<uint32_t>(kStructures.size()), 5), &source, &problem));
  host::Core core;
  host::SmbiosTables tables(core);
  ASSERT_TRUE(tables.Publish(source, &problem)) << problem;
  EXPECT_EQ(Sum(tables.EntryPoint(SmbiosSource::Kind::k3), 0x18), 5);
}

TEST(SmbiosTables, TheTableGetsWhatItsEntryPointDeclaresZeroPastTheSource) {
  SmbiosSource source;
  std::string problem;
  // Declares 0x3000 (12288) bytes while the dump holds 18. Readers go by the declared size, so the
  // published table must be backed by memory that far.
  ASSERT_TRUE(host::ParseSmbiosDump(Dump3(0x3000), &source, &problem));
  EXPECT_EQ(source.table, kStructures);  // the dump ends before
  host::Core core;
  host::SmbiosTables tables(core);
  ASSERT_TRUE(tables.Publish(source, &problem)) << problem;
  const uint8_t *table = tables.Table(SmbiosSource::Kind::k3);
  for (size_t i = kStructures.size(); i < 0x3000; ++i) ASSERT_EQ(table[i], 0) << i;
}

TEST(SmbiosTables, OneEntryPointOfEachKind) {
  SmbiosSource v3, v2;
  std::string problem;
  ASSERT_TRUE(host::ParseSmbiosDump(Dump3(static_cast<uint32_t>(kStructures.size())), &v3, &problem));
  ASSERT_TRUE(host::ParseSmbiosDump(Dump2(), &v2, &problem));
  host::Core core;
  host::SmbiosTables tables(core);
  ASSERT_TRUE(tables.Publish(v3, &problem));
  ASSERT_TRUE(tables.Publish(v2, &problem));
  EXPECT_NE(ConfigurationTable(core, gEfiSmbiosTableGuid), nullptr);
  // The two kinds use different GUIDs and can coexist, but a second entry point of the same kind
  // is refused.
  EXPECT_FALSE(tables.Publish(v3, &problem));
  EXPECT_EQ(problem, "an SMBIOS 3.0 entry point is published already");
}

struct BadDump {
  const char *name;
  std::vector<uint8_t> bytes;
  const char *problem;
};

TEST(SmbiosTables, DumpsThatAreNoSmbiosDumpsAreRefused) {
  std::vector<uint8_t> outside = Dump3(0x10);
  // Changes the low address byte to 255, beyond the dump's 32 + 18 = 50 bytes. The checksum is now
  // off too, yet the address is what gets reported.
  outside[0x10] = 0xFF;
  const BadDump cases[] = {
      {"empty", {}, "no SMBIOS entry point (\"_SM_\" or \"_SM3_\") at its start"},
      {"anchor", std::vector<uint8_t>(0x40, 'x'), "no SMBIOS entry point (\"_SM_\" or \"_SM3_\") at its start"},
      {"short", std::vector<uint8_t>{'_', 'S', 'M', '3', '_', 0}, "no SMBIOS entry point (\"_SM_\" or \"_SM3_\") at its start"},
      {"address", outside, "its table address 255 is not an offset inside the dump"},
  };
  for (const BadDump &bad : cases) {
    SmbiosSource source;
    std::string problem;
    EXPECT_FALSE(host::ParseSmbiosDump(bad.bytes, &source, &problem)) << bad.name;
    EXPECT_EQ(problem, bad.problem) << bad.name;
  }
}

}  // namespace
