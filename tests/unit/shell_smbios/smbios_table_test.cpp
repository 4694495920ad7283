/*
 * Checks the SMBIOS table reader on small hand-made tables: the size of one structure, the walk
 * from handle to handle, the numbered strings and the length of a whole table. A structure is a
 * 4-byte header (type, length, 16-bit handle), the rest of its formatted area, then strings that
 * each end in a NUL, with one more NUL closing the set. Without strings, two NULs follow the
 * formatted area. The walk and the length both depend on finding that end without reading past the
 * table.
 */
#include "smbios_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "efi_test/case_names.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The result only points into the vector, so the vector must outlive it.
SmbiosTable TableOf(const Bytes &Bytes) { return {Bytes.data(), Bytes.size(), 3, 0}; }

struct SizeCase {
  const char *name;
  Bytes table;
  UINTN offset;
  UINTN size;  // 0: not a whole structure
};

// In two_strings the length byte gives 5, and "a", "bc" with their NULs and the closing one add 6,
// which makes 11. A length under 4 cannot even cover the header, and a single NUL at the end
// closes a string but not the set.
const SizeCase kSizes[] = {
    {"no_strings", {1, 4, 0, 0, 0, 0}, 0, 6},
    {"two_strings", {1, 5, 0, 0, 9, 'a', 0, 'b', 'c', 0, 0}, 0, 11},
    {"second_structure", {1, 4, 0, 0, 0, 0, 127, 4, 1, 0, 0, 0}, 6, 6},
    {"length_below_header", {1, 3, 0, 0, 0, 0}, 0, 0},
    {"length_zero", {0, 0, 0, 0, 0, 0}, 0, 0},
    {"formatted_area_past_the_end", {1, 9, 0, 0, 0, 0}, 0, 0},
    {"strings_without_end", {1, 4, 0, 0, 'a', 'b', 'c'}, 0, 0},
    {"one_nul_at_the_end", {1, 4, 0, 0, 'a', 0}, 0, 0},
    {"header_cut_by_the_end", {1, 4, 0}, 0, 0},
    {"offset_at_the_end", {1, 4, 0, 0, 0, 0}, 6, 0},
    {"offset_past_the_end", {1, 4, 0, 0, 0, 0}, 60, 0},
};

class StructureSize : public testing::TestWithParam<SizeCase> {};

TEST_P(StructureSize, CountsOnlyWholeStructures) {
  EXPECT_EQ(SmbiosStructureSize(TableOf(GetParam().table), GetParam().offset), GetParam().size);
}

INSTANTIATE_TEST_SUITE_P(Table, StructureSize, testing::ValuesIn(kSizes), efi_test::NameBy<&SizeCase::name>);

TEST(SmbiosWalk, AHandleGivesItsStructureAndTheNextHandle) {
  const Bytes table = {0, 4, 0x10, 0, 0, 0, 1, 5, 0x20, 0, 1, 'x', 0, 0, 127, 4, 0x30, 0, 0, 0};
  UINT16 handle = 0x20;
  SmbiosStructure found;
  UINTN offset = 0;
  // The handle goes in as the structure wanted and comes out as the next one, so the same variable
  // drives the walk. Handle 0x20 lies at offset 6 and takes 5 + 3 bytes.
  ASSERT_EQ(GetSmbiosStructure(TableOf(table), &handle, &found, &offset), 0u);
  EXPECT_EQ(found.Type(), 1);
  EXPECT_EQ(found.Size, 8u);
  EXPECT_EQ(offset, 6u);
  EXPECT_EQ(handle, 0x30);
  ASSERT_EQ(GetSmbiosStructure(TableOf(table), &handle, &found, &offset), 0u);
  EXPECT_EQ(found.Type(), 127);
  EXPECT_EQ(handle, SmbiosNoHandle);  // nothing follows the end of the table
  handle = 0x44;
  EXPECT_EQ(GetSmbiosStructure(TableOf(table), &handle, &found, &offset), 131u);
  EXPECT_EQ(handle, SmbiosNoHandle);
}

TEST(SmbiosWalk, ZeroBytesAfterAStructureAreNoNextStructure) {
  const Bytes table = {1, 4, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  UINT16 handle = 0x10;
  SmbiosStructure found;
  ASSERT_EQ(GetSmbiosStructure(TableOf(table), &handle, &found, nullptr), 0u);
  // The next length byte is 0, below the header's 4; taken as a structure, these zeros would give
  // handle 0.
  EXPECT_EQ(handle, SmbiosNoHandle);
}

TEST(SmbiosStrings, NumberedFromOneAndNoneWhenTheAreaEndsFirst) {
  const Bytes table = {1, 6, 0, 0, 1, 2, 'o', 'n', 'e', 0, 't', 'w', 'o', 0, 0};
  SmbiosStructure structure{table.data(), table.size()};
  EXPECT_STREQ(SmbiosStringAt(structure, 1), "one");
  EXPECT_STREQ(SmbiosStringAt(structure, 2), "two");
  EXPECT_EQ(SmbiosStringAt(structure, 3), nullptr);
  EXPECT_EQ(SmbiosStringAt(structure, 0), nullptr);
  const Bytes empty = {1, 4, 0, 0, 0, 0};
  EXPECT_EQ(SmbiosStringAt(SmbiosStructure{empty.data(), empty.size()}, 1), nullptr);
}

TEST(Smbios3Length, EndsWithTheEndOfTableStructureWhole) {
  const Bytes table = {0, 4, 0, 0, 'a', 0, 0, 127, 4, 1, 0, 0, 0, 0xEE, 0xEE};
  UINTN length = 0, count = 0;
  ASSERT_TRUE(MeasureSmbios3Table(table.data(), table.size(), &length, &count));
  // The two 0xEE bytes lie within the maximum but after the end structure, so they are not
  // counted.
  EXPECT_EQ(length, 13u);  // 7 + the end structure's 4 + 2
  EXPECT_EQ(count, 2u);
}

TEST(Smbios3Length, AStructureRunningPastTheMaximumIsDamage) {
  const Bytes table = {0, 4, 0, 0, 'a', 0, 0, 1, 8, 1, 0, 0};
  UINTN length = 0, count = 0;
  // The second structure starts at 7 and claims 8 bytes, but only 5 remain.
  EXPECT_FALSE(MeasureSmbios3Table(table.data(), table.size(), &length, &count));
  // A table that fills its maximum without an end structure ends there.
  ASSERT_TRUE(MeasureSmbios3Table(table.data(), 7, &length, &count));
  EXPECT_EQ(length, 7u);
  EXPECT_EQ(count, 1u);
}

}  // namespace
