// Finding a configuration table by GUID.
#include "hosted_tables.h"
#include "support/configuration_table.h"

namespace {

// Installs tables under two GUIDs in the hosted boot services and checks that
// LookupConfigurationTable gives back the installed pointer. A GUID with no table gives
// EFI_NOT_FOUND.
constexpr EFI_GUID kFirst = EFI_GUID_INIT(0x05ad34ba, 0x6f02, 0x4214, 0x95, 0x2e, 0x4d, 0xa0, 0x39, 0x8e, 0x2b, 0xb9);
constexpr EFI_GUID kSecond = EFI_GUID_INIT(0x7739f24c, 0x93d7, 0x11d4, 0x9a, 0x3a, 0x00, 0x90, 0x27, 0x3f, 0xc1, 0x4d);
constexpr EFI_GUID kAbsent = EFI_GUID_INIT(0x00000001, 0x0002, 0x0003, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b);

class ConfigurationTableTest : public HostedTablesTest {};

TEST_F(ConfigurationTableTest, FindsEachTableByItsGuid) {
  // Only the addresses of these two count; the values are not read.
  int first = 1, second = 2;
  ASSERT_EQ(gBS->InstallConfigurationTable(&kFirst, &first), EFI_SUCCESS);
  ASSERT_EQ(gBS->InstallConfigurationTable(&kSecond, &second), EFI_SUCCESS);
  VOID *table = nullptr;
  EXPECT_EQ(LookupConfigurationTable(&kSecond, &table), EFI_SUCCESS);
  EXPECT_EQ(table, &second);
  // Reuses the output variable, so the answer of the earlier lookup has to be overwritten.
  EXPECT_EQ(LookupConfigurationTable(&kFirst, &table), EFI_SUCCESS);
  EXPECT_EQ(table, &first);
}

TEST_F(ConfigurationTableTest, AnAbsentTableIsNotFound) {
  // Starts non-null, so the null check shows that a failed lookup clears the output.
  VOID *table = reinterpret_cast<VOID *>(0x1);
  EXPECT_EQ(LookupConfigurationTable(&kAbsent, &table), EFI_NOT_FOUND);
  EXPECT_EQ(table, nullptr);
  EXPECT_EQ(LookupConfigurationTable(&kAbsent, nullptr), EFI_INVALID_PARAMETER);
}

}  // namespace
