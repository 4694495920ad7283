// The boot summary table: written from the performance protocol's gauges at the address
// "PerfDataMemAddr" names, and only when that address is the platform's own reserved
// memory and the variable cannot be set at run time.
#include <cstring>

#include "boot_machine.h"
#include "efi/memory.h"
#include "efi/protocol/performance.h"
#include "performance.h"

namespace {

constexpr uint32_t kNonVolatileBoot = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;

// Global because the protocol's functions carry no context pointer. Each test fills it before
// calling WriteBootPerformanceData. GetGauge hands out pointers into it, so it must not grow or
// shrink during that call.
std::vector<GAUGE_DATA_ENTRY> gGauges;

EFI_STATUS EFIAPI StartGauge(const VOID *, const CHAR8 *, const CHAR8 *, UINT64) { return EFI_SUCCESS; }
EFI_STATUS EFIAPI EndGauge(const VOID *, const CHAR8 *, const CHAR8 *, UINT64) { return EFI_SUCCESS; }
// The key is a plain index. EFI_NOT_FOUND past the last gauge is what tells a caller counting up
// from 0 to stop.
EFI_STATUS EFIAPI GetGauge(UINTN Key, GAUGE_DATA_ENTRY **Entry) {
  if (Key >= gGauges.size()) return EFI_NOT_FOUND;
  *Entry = &gGauges[Key];
  return EFI_SUCCESS;
}
PERFORMANCE_PROTOCOL gPerformance = {StartGauge, EndGauge, GetGauge};

GAUGE_DATA_ENTRY Gauge(EFI_PHYSICAL_ADDRESS handle, const char *token, uint64_t start_ns, uint64_t end_ns) {
  GAUGE_DATA_ENTRY e{};
  e.Handle = handle;
  // The entry was zeroed and the copy stops one byte short, so even a token that is too long stays
  // terminated.
  std::strncpy(e.Token, token, sizeof e.Token - 1);
  e.StartTimeStamp = start_ns;
  e.EndTimeStamp = end_ns;
  return e;
}

class PerformanceTable : public BootMachine {
 protected:
  void SetUp() override {
    EFI_HANDLE handle = nullptr;
    ASSERT_EQ(gBS->InstallProtocolInterface(&handle, &gPerformanceProtocolGuid, EFI_NATIVE_INTERFACE, &gPerformance),
              EFI_SUCCESS);
    // Four pages are 16384 bytes. A full table ends at 1648 + 460 * 32 = 16368, so it just fits
    // when it starts on the first page.
    ASSERT_EQ(gBS->AllocatePages(AllocateAnyPages, EfiReservedMemoryType, 4, &table_), EFI_SUCCESS);
    // The 0xAA fill lets the tests tell bytes that were written, even with zero, from bytes left
    // alone.
    std::memset(Table(), 0xAA, 4 * 4096);
  }
  uint8_t *Table() { return reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(table_)); }
  // Stores the address as the variable's eight raw bytes. The tests vary the address and the
  // attributes, the two things the writer checks.
  void Publish(uint64_t address, uint32_t attributes) {
    std::vector<uint8_t> value(8);
    std::memcpy(value.data(), &address, 8);
    ASSERT_EQ(machine_.SetVariable(u"PerfDataMemAddr", gPerformanceProtocolGuid, attributes, value), EFI_SUCCESS);
  }
  uint32_t U32(size_t at) {
    uint32_t v;
    std::memcpy(&v, Table() + at, 4);
    return v;
  }

  EFI_PHYSICAL_ADDRESS table_ = 0;
};

TEST_F(PerformanceTable, RecordsEveryEndedGaugeOfAMillisecondOrMore) {
  // The value 0x1234 is no handle in the system, so such a gauge is recorded under its token. The
  // image handle below takes the other path.
  const auto unknown = static_cast<EFI_PHYSICAL_ADDRESS>(0x1234);
  const auto known = reinterpret_cast<EFI_PHYSICAL_ADDRESS>(gImageHandle);
  gGauges = {Gauge(unknown, "ConOutReady", 1000000, 3500000),  // 2 ms
             Gauge(unknown, "NoEnd", 1000000, 0),              // never ended
             Gauge(unknown, "Short", 1000000, 1900000),        // under 1 ms
             Gauge(unknown, "AVeryLongTokenNameThatGoesOnAndOn", 0, 7000000),
             Gauge(known, "Image", 0, 5000000)};               // a handle: named by its image
  Publish(table_, kNonVolatileBoot);
  ASSERT_EQ(WriteBootPerformanceData(), EFI_SUCCESS);
  // Five gauges go in. The one without an end time and the one of 0.9 ms are left out, which
  // leaves three records.
  EXPECT_EQ(U32(1640), 3u);
  EXPECT_EQ(U32(1644), 0x66726550u);
  uint64_t ticks = 0;
  std::memcpy(&ticks, Table() + 1624, 8);
  EXPECT_EQ(ticks, 1000000u);  // a nanosecond counter
  // The area before the tick value has to be cleared by the writer, since SetUp filled it with
  // 0xAA.
  for (size_t i = 0; i < 1624; ++i) ASSERT_EQ(Table()[i], 0) << i;
  EXPECT_STREQ(reinterpret_cast<const char *>(Table() + 1648), "ConOutReady");
  // Records start at 1648 and take 32 bytes each: 28 for the name with its NUL, then the duration
  // in whole milliseconds. The 2.5 ms gauge is cut to 2, and the next records are at 1680 and
  // 1712.
  EXPECT_EQ(U32(1648 + 28), 2u);
  EXPECT_STREQ(reinterpret_cast<const char *>(Table() + 1680), "AVeryLongTokenNameThatGoesO");  // 27 characters
  EXPECT_EQ(U32(1680 + 28), 7u);
  // The token "Image" is not used for a known handle. The record holds the name found through the
  // handle, here a single space.
  EXPECT_STREQ(reinterpret_cast<const char *>(Table() + 1712), " ");
  EXPECT_EQ(U32(1712 + 28), 5u);
}

TEST_F(PerformanceTable, StopsAfterFourHundredSixtyRecords) {
  gGauges.assign(470, Gauge(0x1234, "Step", 0, 2000000));
  Publish(table_, kNonVolatileBoot);
  ASSERT_EQ(WriteBootPerformanceData(), EFI_SUCCESS);
  EXPECT_EQ(U32(1640), 460u);
  // Ten gauges are over the limit. Offset 1648 + 32 * 460 = 16368 is the first byte after the last
  // record and still inside the four pages, so it can be read and must keep its fill.
  EXPECT_EQ(Table()[1648 + 32 * 460], 0xAA) << "nothing written past the table";
}

struct AddressCase {
  const char *name;
  // Offset 0 means the correct address, so a zero address needs a marker of its own.
  int64_t offset;       // from the reserved pages; INT64_MIN: address 0
  uint32_t attributes;
  bool pool;            // an address in ordinary pool memory
};

class RefusedAddress : public PerformanceTable, public ::testing::WithParamInterface<AddressCase> {};

TEST_P(RefusedAddress, WritesNothing) {
  gGauges = {Gauge(0x1234, "Step", 0, 2000000)};
  const AddressCase &c = GetParam();
  void *pool = nullptr;
  uint64_t address = c.offset == INT64_MIN ? 0 : table_ + c.offset;
  if (c.pool) {
    // Five pages are taken so that four remain after rounding up to a page boundary, which costs
    // at most 4095 bytes: 20480 - 4095 = 16385. The address is then aligned and has room, and only
    // the memory type is wrong.
    ASSERT_EQ(gBS->AllocatePool(EfiBootServicesData, 5 * 4096, &pool), EFI_SUCCESS);
    address = (reinterpret_cast<uintptr_t>(pool) + 4095) & ~uint64_t{4095};
  }
  Publish(address, c.attributes);
  EXPECT_EQ(WriteBootPerformanceData(), EFI_SECURITY_VIOLATION);
  // A written table has its signature here, so the untouched fill shows that the reserved pages
  // were left alone.
  EXPECT_EQ(U32(1644), 0xAAAAAAAAu);
  if (pool) gBS->FreePool(pool);
}

// Offset 0 with kNonVolatileBoot is the combination the earlier tests see accepted, and the rows
// depart from it. Offset 4096, for instance, is aligned, but a full table from there would end at
// 4096 + 16368 = 20464, past the 16384 bytes reserved.
INSTANTIATE_TEST_SUITE_P(
    Addresses, RefusedAddress,
    ::testing::Values(AddressCase{"zero", INT64_MIN, kNonVolatileBoot, false},
                      AddressCase{"not_page_aligned", 16, kNonVolatileBoot, false},
                      AddressCase{"table_runs_past_the_region", 4096, kNonVolatileBoot, false},
                      AddressCase{"runtime_writable_variable", 0, kNonVolatileBoot | EFI_VARIABLE_RUNTIME_ACCESS, false},
                      AddressCase{"ordinary_pool_memory", 0, kNonVolatileBoot, true}),
    [](const ::testing::TestParamInfo<AddressCase> &info) { return info.param.name; });

TEST_F(PerformanceTable, WithoutTheVariableNothingIsWritten) {
  gGauges = {Gauge(0x1234, "Step", 0, 2000000)};
  // A missing variable has its own status, distinct from the EFI_SECURITY_VIOLATION given for a
  // refused address.
  EXPECT_EQ(WriteBootPerformanceData(), EFI_NOT_FOUND);
  EXPECT_EQ(U32(1644), 0xAAAAAAAAu);
}

}  // namespace
