// Option variable names: built with upper-case digits, parsed only when exact.
#include <gtest/gtest.h>

#include <string>

#include "load_option/load_option.h"

namespace {

// Checks the conversion between option variable names and a kind with a number, in both
// directions. A table of names drives the parser, while separate tests cover the formatter and the
// lookup of order names. Rows with valid set to false carry filler in kind and number, which the
// parsing test does not compare.
struct NameCase {
  const char16_t *name;
  bool valid;
  LoadOptionKind kind;
  uint64_t number;
};

const NameCase NameCases[] = {
    {u"Boot0000", true, LoadOptionBoot, 0},
    {u"Boot000A", true, LoadOptionBoot, 10},
    {u"Boot000a", false, LoadOptionBoot, 0},
    {u"Driver001A", true, LoadOptionDriver, 0x1A},
    {u"SysPrepFFFF", true, LoadOptionSysPrep, 0xFFFF},
    {u"PlatformRecovery0000", true, LoadOptionPlatformRecovery, 0},
    {u"Boot00A", false, LoadOptionBoot, 0},
    {u"Boot00001", false, LoadOptionBoot, 0},
    {u"BootOrder", false, LoadOptionBoot, 0},
    {u"boot0001", false, LoadOptionBoot, 0},
    {u"Key0001", false, LoadOptionBoot, 0},
    {u"0001", false, LoadOptionBoot, 0},
    {u"", false, LoadOptionBoot, 0},
    {u"Boot 001", false, LoadOptionBoot, 0},
};

TEST(LoadOptionName, ParsesOnlyAKindNameAndFourUpperCaseDigits) {
  for (const NameCase &c : NameCases) {
    // Both outputs start with values that expose a missing store: 0x12345 needs five hex digits,
    // so no row can match it by accident.
    LoadOptionKind kind = LoadOptionDriver;
    UINT64 number = 0x12345;
    SCOPED_TRACE(std::u16string(c.name).size());
    EXPECT_EQ(ParseLoadOptionName(reinterpret_cast<const CHAR16 *>(c.name), &kind, &number), c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(number, c.number);
  }
  // A null name is refused, here with null outputs as well.
  EXPECT_FALSE(ParseLoadOptionName(nullptr, nullptr, nullptr));
}

TEST(LoadOptionName, FormatsUpperCaseDigits) {
  // The longest name written here, PlatformRecoveryBEEF, takes 20 characters plus the terminator.
  CHAR16 name[LoadOptionNameLength];
  ASSERT_EQ(FormatLoadOptionName(LoadOptionBoot, 0x3, name), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"Boot0003");
  ASSERT_EQ(FormatLoadOptionName(LoadOptionDriver, 0x1A, name), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"Driver001A");
  ASSERT_EQ(FormatLoadOptionName(LoadOptionPlatformRecovery, 0xBEEF, name), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"PlatformRecoveryBEEF");
  // 0x10000 is the first number that four hex digits cannot hold.
  EXPECT_EQ(FormatLoadOptionName(LoadOptionBoot, 0x10000, name), EFI_INVALID_PARAMETER);
  EXPECT_EQ(FormatLoadOptionName(static_cast<LoadOptionKind>(4), 1, name), EFI_INVALID_PARAMETER);
}

TEST(LoadOptionName, OrderNames) {
  EXPECT_EQ(std::u16string(LoadOptionOrderName(LoadOptionBoot)), u"BootOrder");
  EXPECT_EQ(std::u16string(LoadOptionOrderName(LoadOptionDriver)), u"DriverOrder");
  EXPECT_EQ(std::u16string(LoadOptionOrderName(LoadOptionSysPrep)), u"SysPrepOrder");
  // Recovery options have no order variable, so callers must be ready for null.
  EXPECT_EQ(LoadOptionOrderName(LoadOptionPlatformRecovery), nullptr);
  EXPECT_EQ(LoadOptionKindName(static_cast<LoadOptionKind>(4)), nullptr);
}

}  // namespace
