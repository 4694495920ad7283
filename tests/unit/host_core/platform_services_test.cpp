// CRC-32, the table headers, configuration tables, monotonic counts, the watchdog and
// the memory helpers.
#include <cstring>

#include "core_test.h"

namespace core_test {
namespace {

// The two GUIDs differ in their last byte only, so a comparison that stopped short would mix up
// the tables. The first also serves as an event group below.
constexpr EFI_GUID kTableA = EFI_GUID_INIT(0x0c5f2a61, 0x7d1e, 0x4a3b, 0x8c, 0x44, 0x19, 0x2e, 0x6b, 0x70, 0x1a, 0x40);
constexpr EFI_GUID kTableB = EFI_GUID_INIT(0x0c5f2a61, 0x7d1e, 0x4a3b, 0x8c, 0x44, 0x19, 0x2e, 0x6b, 0x70, 0x1a, 0x41);

struct CrcCase {
  const char *text;
  UINT32 crc;
};

// Check values of CRC-32/IEEE.
const CrcCase kCrcs[] = {
    {"123456789", 0xCBF43926U},
    {"a", 0xE8B7BE43U},
    {"The quick brown fox jumps over the lazy dog", 0x414FA339U},
};

TEST_F(CoreTest, CalculateCrc32GivesTheStandardValues) {
  for (const CrcCase &row : kCrcs) {
    UINT32 crc = 0;
    // strlen leaves out the terminating zero, which would change the result: the first row is
    // exactly nine bytes.
    ASSERT_EQ(bs->CalculateCrc32(row.text, std::strlen(row.text), &crc), EFI_SUCCESS);
    EXPECT_EQ(crc, row.crc) << row.text;
  }
  UINT32 crc = 0;
  EXPECT_EQ(bs->CalculateCrc32(nullptr, 1, &crc), EFI_INVALID_PARAMETER);
  EXPECT_EQ(bs->CalculateCrc32("x", 0, &crc), EFI_INVALID_PARAMETER);
  EXPECT_EQ(bs->CalculateCrc32("x", 1, nullptr), EFI_INVALID_PARAMETER);
}

// Computes the CRC a header should carry, with its CRC32 field taken as zero. It covers HeaderSize
// bytes, so the whole table behind the header counts, and it puts the stored value back so that
// the caller can compare.
UINT32 HeaderCrc(EFI_TABLE_HEADER *header) {
  UINT32 stored = header->CRC32, crc = 0;
  header->CRC32 = 0;
  BS()->CalculateCrc32(header, header->HeaderSize, &crc);
  header->CRC32 = stored;
  return crc;
}

TEST_F(CoreTest, TableHeadersCarryTheirSignaturesAndCrcs) {
  EFI_SYSTEM_TABLE *st = core.SystemTable();
  EXPECT_EQ(st->Hdr.Signature, EFI_SYSTEM_TABLE_SIGNATURE);
  // The size is that of the whole table and not of the header alone; the CRC depends on it.
  EXPECT_EQ(st->Hdr.HeaderSize, sizeof(EFI_SYSTEM_TABLE));
  EXPECT_EQ(HeaderCrc(&st->Hdr), st->Hdr.CRC32);
  EXPECT_EQ(st->BootServices->Hdr.Signature, EFI_BOOT_SERVICES_SIGNATURE);
  EXPECT_EQ(HeaderCrc(&st->BootServices->Hdr), st->BootServices->Hdr.CRC32);
  ASSERT_NE(st->RuntimeServices, nullptr);
  EXPECT_EQ(st->RuntimeServices->Hdr.Signature, EFI_RUNTIME_SERVICES_SIGNATURE);
  EXPECT_EQ(HeaderCrc(&st->RuntimeServices->Hdr), st->RuntimeServices->Hdr.CRC32);
  EXPECT_EQ(std::u16string(st->FirmwareVendor), u"Hosted Platform");
}

TEST_F(CoreTest, ARuntimeTableTakesThePlatformsOwnForWhatItLeavesOut) {
  // Zeroed, so all its function pointers start out null and the calls below work only if
  // SetRuntimeServices filled them in.
  EFI_RUNTIME_SERVICES runtime{};
  core.SetRuntimeServices(&runtime);
  EFI_SYSTEM_TABLE *st = core.SystemTable();
  EXPECT_EQ(st->RuntimeServices, &runtime);
  // The pointer to the runtime table is part of the system table, so changing it calls for a new
  // CRC there as well as in the runtime table.
  EXPECT_EQ(HeaderCrc(&st->Hdr), st->Hdr.CRC32);
  EXPECT_EQ(HeaderCrc(&runtime.Hdr), runtime.Hdr.CRC32);
  UINTN size = 0;
  EXPECT_EQ(runtime.GetVariable(u"x", &kTableA, nullptr, &size, nullptr), EFI_UNSUPPORTED);
  UINT32 high = 0;
  EXPECT_EQ(runtime.GetNextHighMonotonicCount(&high), EFI_SUCCESS);
  // The high half starts at 0 and the first call raises it by one.
  EXPECT_EQ(high, 1u);
}

int gTableSignals = 0;
VOID EFIAPI CountTableSignal(EFI_EVENT, VOID *) { ++gTableSignals; }

TEST_F(CoreTest, ConfigurationTablesAreAddedReplacedAndDeleted) {
  gTableSignals = 0;
  EFI_EVENT event = nullptr;
  // The event's group is the GUID of table A, so installing table B must not raise the count.
  ASSERT_EQ(bs->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, CountTableSignal, nullptr, &kTableA, &event),
            EFI_SUCCESS);
  EFI_SYSTEM_TABLE *st = core.SystemTable();
  int a = 1, b = 2, c = 3;
  ASSERT_EQ(bs->InstallConfigurationTable(&kTableA, &a), EFI_SUCCESS);
  ASSERT_EQ(bs->InstallConfigurationTable(&kTableB, &b), EFI_SUCCESS);
  ASSERT_EQ(st->NumberOfTableEntries, 2u);
  EXPECT_EQ(st->ConfigurationTable[0].VendorGuid, kTableA);
  EXPECT_EQ(st->ConfigurationTable[1].VendorTable, &b);

  // Replacing keeps the place in the array: A stays at index 0 and the number of entries at 2.
  ASSERT_EQ(bs->InstallConfigurationTable(&kTableA, &c), EFI_SUCCESS);
  EXPECT_EQ(st->NumberOfTableEntries, 2u);
  EXPECT_EQ(st->ConfigurationTable[0].VendorTable, &c);

  // A null table deletes the entry and the later ones move up, so B goes from index 1 to 0.
  // Deleting it again finds nothing.
  ASSERT_EQ(bs->InstallConfigurationTable(&kTableA, nullptr), EFI_SUCCESS);
  ASSERT_EQ(st->NumberOfTableEntries, 1u);
  EXPECT_EQ(st->ConfigurationTable[0].VendorGuid, kTableB);
  EXPECT_EQ(bs->InstallConfigurationTable(&kTableA, nullptr), EFI_NOT_FOUND);
  EXPECT_EQ(bs->InstallConfigurationTable(nullptr, &a), EFI_INVALID_PARAMETER);
  EXPECT_EQ(HeaderCrc(&st->Hdr), st->Hdr.CRC32);
  // Adding, replacing and deleting A make three; the failed calls signal nothing.
  EXPECT_EQ(gTableSignals, 3);  // every change of table A told its group
}

TEST_F(CoreTest, MonotonicCountOnlyGrows) {
  UINT64 first = 0, second = 0;
  ASSERT_EQ(bs->GetNextMonotonicCount(&first), EFI_SUCCESS);
  ASSERT_EQ(bs->GetNextMonotonicCount(&second), EFI_SUCCESS);
  EXPECT_GT(second, first);
  UINT32 high = 0;
  ASSERT_EQ(core.SystemTable()->RuntimeServices->GetNextHighMonotonicCount(&high), EFI_SUCCESS);
  UINT64 third = 0;
  ASSERT_EQ(bs->GetNextMonotonicCount(&third), EFI_SUCCESS);
  // The runtime call raises the upper 32 bits, and the next count must start from there: with high
  // at 1, third is at least 0x100000000, above all earlier counts.
  EXPECT_EQ(third >> 32, high);
  EXPECT_GT(third, second);
  EXPECT_EQ(bs->GetNextMonotonicCount(nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(CoreTest, TheWatchdogIsRecordedOnAVirtualClock) {
  core.AdvanceClock(123);
  ASSERT_EQ(bs->SetWatchdogTimer(300, 0x10000, 0, nullptr), EFI_SUCCESS);
  // Read before the clock moves on, so set_at is the time of the call, 123 ticks.
  host::WatchdogState watchdog = core.Watchdog();
  EXPECT_EQ(watchdog.timeout_seconds, 300u);
  EXPECT_EQ(watchdog.code, 0x10000u);
  EXPECT_EQ(watchdog.set_at, 123u);
  // With ticks of 100 ns this is 400 seconds, well past the timeout of 300.
  core.AdvanceClock(400ULL * 10000000);  // no reset
  ASSERT_EQ(bs->SetWatchdogTimer(0, 0, 0, nullptr), EFI_SUCCESS);
  EXPECT_EQ(core.Watchdog().timeout_seconds, 0u);
}

TEST_F(CoreTest, CopyMemHandlesOverlapAndSetMemFills) {
  char text[] = "abcdef";
  // Source and target overlap by three bytes. Copying byte by byte from the front would spread the
  // first letter and give "aaaaaf".
  bs->CopyMem(text + 1, text, 4);
  EXPECT_STREQ(text, "aabcdf");
  // The size comes before the value, the other way round from memset.
  bs->SetMem(text, 3, 'z');
  EXPECT_STREQ(text, "zzzcdf");
}

}  // namespace
}  // namespace core_test
