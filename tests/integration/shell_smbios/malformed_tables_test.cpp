// Damaged tables: each is shown as far as it is sound, or refused, and nothing past a
// table's end is read (a walk that went on would find the zero bytes after it).
#include <gtest/gtest.h>

#include "smbios_session.h"
#include "table_builder.h"

namespace {

using efi_test::OutputOf;
using smbios_test::Lines;
using smbios_test::ShownStructures;
using smbios_test::Source2;
using smbios_test::Source3;
using smbios_test::Structure;

using Bytes = std::vector<uint8_t>;

// Puts the parts together without gaps, so each structure's offset is the sum of the sizes before
// it.
Bytes Join(const std::vector<Bytes> &Parts) {
  Bytes all;
  for (const Bytes &part : Parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The 1, 2 and 3 in the body are string numbers, counted from 1. The size is 4 + 14 bytes, then 7
// + 4 + 5 for the strings with their NULs and one closing NUL: 35, which the large-table test
// relies on.
const Bytes kBios = Structure(0, 0x0000, {1, 2, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {"Vendor", "1.0", "2026"});
// The 23 body bytes and the 4-byte header make the length byte 27. All string numbers are 0, so no
// field refers to "Maker".
const Bytes kSystem = Structure(1, 0x0001, Bytes(23, 0), {"Maker"});
const Bytes kEnd = Structure(127, 0x0002, {});

// A system structure whose length byte is below the 4-byte header.
Bytes ShortHeader() {
  Bytes bytes = kSystem;
  // Byte 1 is the length. Only this byte changes from 27 to 2; the body and strings stay in place
  // behind it.
  bytes[1] = 2;
  return bytes;
}

// Strings that run to the end of the table without their closing NULs.
Bytes Unterminated() { return Join({kBios, {1, 27, 1, 0}, Bytes(23, 0), {'a', 'b', 'c'}}); }

// In a 3.x entry point byte 5 follows the five-character anchor and holds the checksum, so adding
// 1 makes the sum wrong. In a 2.x one the checksum is byte 4, so this helper does not fit there.
Bytes WrongChecksum(Bytes EntryPoint) {
  EntryPoint[5] = static_cast<uint8_t>(EntryPoint[5] + 1);
  return EntryPoint;
}

struct Damaged {
  const char *name;
  std::vector<host::SmbiosSource> sources;
  // An empty list means the table is refused as a whole, with no structure shown.
  std::vector<int> shown;  // the types shown, in order
  const char *message;     // a line the output must hold, or ""
  const char *status;
};

host::SmbiosSource WithEntryPoint(host::SmbiosSource Source, Bytes EntryPoint) {
  Source.entry_point = std::move(EntryPoint);
  return Source;
}

host::SmbiosSource BadAnchor() {
  host::SmbiosSource source = Source2(Join({kBios, kEnd}), 2);
  // Breaks the anchor "_SM_", by which a 2.x entry point is recognised.
  source.entry_point[1] = 'X';
  return source;
}

// The same damage appears in both table forms because the outcome differs. A 2.x table is shown up
// to the damaged structure with status 0, while a 3.x table is refused as a whole with 0xE. A
// wrong checksum alone does not lead to a refusal.
std::vector<Damaged> Cases() {
  host::SmbiosSource sound3 = Source3(Join({kBios, kSystem, kEnd}));
  // The cut length is 35 + 34 + 3 = 72, which ends inside the 4-byte header of the last structure,
  // so only types 0 and 1 remain. A length of 0x1000 does no harm to a 3.x table as long as the
  // end-of-table structure is found; without it the table is refused.
  return {
      {"header_below_four_bytes_2x", {Source2(Join({kBios, ShortHeader(), kEnd}), 3)}, {0}, "", "0x0"},
      {"header_below_four_bytes_3", {Source3(Join({kBios, ShortHeader(), kEnd}))}, {}, "SmbiosView: SMBIOS table damaged",
       "0xE"},
      {"strings_without_end_2x", {Source2(Unterminated(), 2)}, {0}, "", "0x0"},
      {"strings_without_end_3", {Source3(Unterminated())}, {}, "SmbiosView: SMBIOS table damaged", "0xE"},
      {"wrong_checksum_is_shown", {WithEntryPoint(sound3, WrongChecksum(sound3.entry_point))}, {0, 1, 127},
       "Structure Type: End-of-Table ", "0x0"},
      {"table_length_past_the_end_2x", {Source2(Join({kBios, kSystem, kEnd}), 10, 0x1000)}, {0, 1, 127}, "", "0x0"},
      {"table_length_past_the_end_3_with_end", {Source3(Join({kBios, kSystem, kEnd}), 0x1000)}, {0, 1, 127}, "", "0x0"},
      {"table_length_past_the_end_3_without_end", {Source3(Join({kBios, kSystem}), 0x1000)}, {},
       "SmbiosView: SMBIOS table damaged", "0xE"},
      {"table_length_cutting_the_last_structure_2x", {Source2(Join({kBios, kSystem, kEnd}), 3,
                                                              static_cast<uint16_t>(kBios.size() + kSystem.size() + 3))},
       {0, 1}, "", "0x0"},
      {"anchor_damaged", {BadAnchor()}, {}, "SmbiosView: SMBIOS table damaged", "0xE"},
  };
}

class DamagedTable : public testing::TestWithParam<Damaged> {};

TEST_P(DamagedTable, IsShownAsFarAsItIsSoundOrRefused) {
  smbios_test::TableMachine machine(GetParam().sources);
  efi_test::ShellSession session = machine.Run("smbiosview\necho %lasterror%\n");
  Lines output = OutputOf(session, "smbiosview");
  std::vector<int> types;
  for (const smbios_test::Shown &shown : ShownStructures(output)) types.push_back(shown.type);
  // The types are compared in order and in number, so a structure made up from bytes behind the
  // table would fail here.
  EXPECT_EQ(types, GetParam().shown) << session.transcript;
  if (*GetParam().message != 0)
    EXPECT_NE(std::find(output.begin(), output.end(), GetParam().message), output.end()) << session.transcript;
  EXPECT_EQ(OutputOf(session, "echo %lasterror%"), Lines{GetParam().status});
}

INSTANTIATE_TEST_SUITE_P(Table, DamagedTable, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Damaged> &info) { return std::string(info.param.name); });

TEST(NoTable, AnEntryPointNamingNoTableIsRefused) {
  smbios_test::TableMachine machine({Source2(Join({kBios, kEnd}), 2)});
  // The entry point as a platform could leave it: its table address cleared.
  auto *entry = const_cast<uint8_t *>(machine.tables().EntryPoint(host::SmbiosSource::Kind::k2x));
  // Bytes 0x18 to 0x1B of a 2.x entry point hold the 32-bit table address. They are cleared after
  // the machine has built its tables but before the shell runs, so the shell meets the changed
  // entry point.
  std::fill(entry + 0x18, entry + 0x1C, 0);
  efi_test::ShellSession session = machine.Run("smbiosview\necho %lasterror%\n");
  EXPECT_EQ(OutputOf(session, "smbiosview"), Lines{"SmbiosView: Cannot access SMBIOS table"}) << session.transcript;
  EXPECT_EQ(OutputOf(session, "echo %lasterror%"), Lines{"0xE"});
}

// The system structure lies at 35 + 300 * 255 = 76535, or 0x12AF7. An offset kept in 16 bits would
// become 0x2AF7 and point into one of the OEM structures.
TEST(LargeTable, OffsetsPastSixtyFourKilobytesAreKeptWhole) {
  // 300 OEM structures of 4 + 249 + 2 bytes put the system structure at 35 + 300 * 255.
  std::vector<Bytes> parts = {kBios};
  // The handles run from 0x100 to 0x22B, so none of them equals the 0x999 looked up below.
  for (int i = 0; i < 300; ++i) parts.push_back(Structure(200, static_cast<uint16_t>(0x100 + i), {}, {std::string(249, 'x')}));
  Bytes manufacturerFirst(23, 0);
  // The first body byte is the number of the manufacturer string, here the first and only one.
  manufacturerFirst[0] = 1;
  parts.push_back(Structure(1, 0x0999, manufacturerFirst, {"Far away"}));
  parts.push_back(Structure(127, 0x0FFF, {}));
  smbios_test::TableMachine machine({Source3(Join(parts))});
  efi_test::ShellSession session = machine.Run("smbiosview -s\nsmbiosview -h 0x999\n");
  ASSERT_EQ(kBios.size(), 35u);
  Lines statistics = OutputOf(session, "smbiosview -s");
  // Needed before the index size() - 2, which would wrap around on a shorter list.
  ASSERT_GE(statistics.size(), 2u) << session.transcript;
  // The length counts the strings as well: 27 bytes, 9 for "Far away" with its NUL and one closing
  // NUL make 0x25. Added to this offset it gives the 0x12B1C of the next line.
  EXPECT_EQ(statistics[statistics.size() - 2], "Index=0302   Type=001   Handle=0x0999   Offset=0x12AF7   Length=0x0025");
  EXPECT_EQ(statistics.back(), "Index=0303   Type=127   Handle=0x0FFF   Offset=0x12B1C   Length=0x0006");
  // The lookup by handle has to reach the far structure itself; the right manufacturer proves that
  // its bytes were read from the full offset.
  std::vector<smbios_test::Shown> shown = ShownStructures(OutputOf(session, "smbiosview -h 0x999"));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(std::find(shown[0].decoded.begin(), shown[0].decoded.end(), "Manufacturer: Far away"),
            shown[0].decoded.end());
}

}  // namespace
