// Pool and page memory, the memory map and its key, and ExitBootServices.
#include <cstring>
#include <map>

#include "core_test.h"

namespace core_test {
namespace {

// ExitBootServices signals the events of this group when it succeeds, so an event created in it
// tells an accepted call from a refused one.
constexpr EFI_GUID kExitBootServicesGroup =
    EFI_GUID_INIT(0x27abf055, 0xb1b8, 0x4c26, 0x80, 0x48, 0x74, 0x8f, 0x37, 0xba, 0xa2, 0xdf);

// Reads the map through GetMemoryMap, as a loader would, so the tests below judge the allocator by
// what it reports and not by its inner state.
class MemoryTest : public CoreTest {
 protected:
  // A map as one GetMemoryMap call gave it. The entries are copies and stay valid, but the key
  // goes stale with the next allocation or free.
  struct Map {
    std::vector<EFI_MEMORY_DESCRIPTOR> entries;
    UINTN key = 0;
  };
  // Asks twice: the call with size 0 must fail and report the size needed, and the second fills a
  // buffer of that size. The buffer is a std::vector and not pool, because AllocatePool between
  // the two calls would move the key on and could change the map being measured.
  Map ReadMap() {
    Map map;
    UINTN size = 0, descriptor_size = 0;
    UINT32 version = 0;
    EXPECT_EQ(bs->GetMemoryMap(&size, nullptr, &map.key, &descriptor_size, &version), EFI_BUFFER_TOO_SMALL);
    EXPECT_GE(descriptor_size, sizeof(EFI_MEMORY_DESCRIPTOR));
    EXPECT_EQ(version, EFI_MEMORY_DESCRIPTOR_VERSION);
    std::vector<UINT8> buffer(size);
    EXPECT_EQ(bs->GetMemoryMap(&size, reinterpret_cast<EFI_MEMORY_DESCRIPTOR *>(buffer.data()), &map.key,
                               &descriptor_size, &version),
              EFI_SUCCESS);
    // The step is the reported descriptor_size, which may be larger than the struct. With a
    // 48-byte step and a 40-byte struct, entries lie at 0, 48 and 96, and stepping by sizeof would
    // read the second one from offset 40. The condition also keeps a partial tail from being read.
    for (UINTN at = 0; at + descriptor_size <= size; at += descriptor_size) {
      EFI_MEMORY_DESCRIPTOR entry;
      // Takes just the fields this struct knows from the larger step, and needs no alignment of
      // the byte buffer.
      std::memcpy(&entry, buffer.data() + at, sizeof entry);
      map.entries.push_back(entry);
    }
    return map;
  }
  UINTN Key() { return ReadMap().key; }
  // Finds the descriptor whose half-open range holds the address: one page at 0x1000 covers 0x1000
  // to 0x1FFF, not 0x2000. The result points into the caller's map, so it must not outlive it, and
  // it is null for an address in no descriptor.
  const EFI_MEMORY_DESCRIPTOR *Covering(const Map &map, EFI_PHYSICAL_ADDRESS address) {
    for (const auto &entry : map.entries)
      if (entry.PhysicalStart <= address && address < entry.PhysicalStart + entry.NumberOfPages * EFI_PAGE_SIZE)
        return &entry;
    return nullptr;
  }
};

TEST_F(MemoryTest, TheMapIsSortedAndWithoutOverlap) {
  Map map = ReadMap();
  // An empty map would pass the loop below without a single comparison.
  ASSERT_FALSE(map.entries.empty());
  // Starts at 1 so that each entry has a predecessor. Two pages at 0x1000 end at 0x3000, so the
  // next entry may start there or leave a gap, but not start lower.
  for (size_t i = 1; i < map.entries.size(); ++i)
    EXPECT_GE(map.entries[i].PhysicalStart,
              map.entries[i - 1].PhysicalStart + map.entries[i - 1].NumberOfPages * EFI_PAGE_SIZE);
}

// Each key is compared with the one just before it. Whether a free might bring back an older key,
// such as the one in before, is not tested.
TEST_F(MemoryTest, EveryAllocationChangeMovesTheKeyOn) {
  UINTN before = Key();
  EFI_PHYSICAL_ADDRESS pages = 0;
  ASSERT_EQ(bs->AllocatePages(AllocateAnyPages, EfiBootServicesData, 2, &pages), EFI_SUCCESS);
  UINTN after_pages = Key();
  EXPECT_NE(after_pages, before);
  ASSERT_EQ(bs->FreePages(pages, 2), EFI_SUCCESS);
  UINTN after_free = Key();
  EXPECT_NE(after_free, after_pages);
  void *pool = nullptr;
  // Ten bytes are far less than a page, yet the key must move on for them too.
  ASSERT_EQ(bs->AllocatePool(EfiBootServicesData, 10, &pool), EFI_SUCCESS);
  UINTN after_pool = Key();
  EXPECT_NE(after_pool, after_free);
  ASSERT_EQ(bs->FreePool(pool), EFI_SUCCESS);
  EXPECT_NE(Key(), after_pool);
  EXPECT_EQ(Key(), Key());  // reading the map is no change
}

TEST_F(MemoryTest, AllocatedPagesAreUsableAndShowInTheMapWithTheirType) {
  EFI_PHYSICAL_ADDRESS pages = 0;
  // Runtime data is chosen because its descriptor must also carry the EFI_MEMORY_RUNTIME attribute
  // checked below.
  ASSERT_EQ(bs->AllocatePages(AllocateAnyPages, EfiRuntimeServicesData, 3, &pages), EFI_SUCCESS);
  EXPECT_EQ(pages % EFI_PAGE_SIZE, 0u);
  // Writes to every byte of the three pages, using the returned address directly as a pointer, so
  // an address without real memory behind it would fault here.
  std::memset(reinterpret_cast<void *>(pages), 0xA5, 3 * EFI_PAGE_SIZE);
  Map map = ReadMap();
  const EFI_MEMORY_DESCRIPTOR *entry = Covering(map, pages);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->Type, EfiRuntimeServicesData);
  EXPECT_NE(entry->Attribute & EFI_MEMORY_RUNTIME, 0u);
  // The descriptor may be larger than the allocation, since neighbours of the same type can share
  // one. Covering already puts its start at or below pages, so the end is what remains to check.
  EXPECT_GE(entry->PhysicalStart + entry->NumberOfPages * EFI_PAGE_SIZE, pages + 3 * EFI_PAGE_SIZE);
  ASSERT_EQ(bs->FreePages(pages, 3), EFI_SUCCESS);
  // The temporary map lives until the end of the full expression, long enough to read Type.
  // Keeping the returned pointer in a variable would leave it dangling.
  EXPECT_EQ(Covering(ReadMap(), pages)->Type, EfiConventionalMemory);
}

TEST_F(MemoryTest, AllocateAtAnAddressAndBelowAMaximum) {
  EFI_PHYSICAL_ADDRESS first = 0;
  ASSERT_EQ(bs->AllocatePages(AllocateAnyPages, EfiLoaderData, 1, &first), EFI_SUCCESS);
  EFI_PHYSICAL_ADDRESS again = first;
  // The page is still held by the first call. The same request succeeds after FreePages, so being
  // in use is the reason for this refusal.
  EXPECT_EQ(bs->AllocatePages(AllocateAddress, EfiLoaderData, 1, &again), EFI_NOT_FOUND);
  ASSERT_EQ(bs->FreePages(first, 1), EFI_SUCCESS);
  EXPECT_EQ(bs->AllocatePages(AllocateAddress, EfiLoaderData, 1, &again), EFI_SUCCESS);
  EXPECT_EQ(again, first);

  const EFI_PHYSICAL_ADDRESS limit = 0xFFFFFFFF;
  // For AllocateMaxAddress the parameter works both ways: the highest allowed address goes in, the
  // base of the pages comes out.
  EFI_PHYSICAL_ADDRESS low = limit;
  ASSERT_EQ(bs->AllocatePages(AllocateMaxAddress, EfiBootServicesData, 4, &low), EFI_SUCCESS);
  // The limit applies to the last byte, not the base. Four pages could start at 0xFFFFC000 at the
  // highest, as 0xFFFFC000 + 0x4000 - 1 is 0xFFFFFFFF.
  EXPECT_LE(low + 4 * EFI_PAGE_SIZE - 1, limit);
  // A page at 0x1000 would end at 0x1FFF, above the limit. Just the page at address 0 would fit,
  // and the call must fail rather than give that out.
  EFI_PHYSICAL_ADDRESS impossible = 0x1000;
  EXPECT_EQ(bs->AllocatePages(AllocateMaxAddress, EfiBootServicesData, 1, &impossible), EFI_NOT_FOUND);
}

TEST_F(MemoryTest, FreePagesChecksWhatItIsGiven) {
  EFI_PHYSICAL_ADDRESS pages = 0;
  ASSERT_EQ(bs->AllocatePages(AllocateAnyPages, EfiLoaderData, 2, &pages), EFI_SUCCESS);
  // One byte past a page boundary is a malformed address, which gets a different status from a
  // well-formed range that is not allocated.
  EXPECT_EQ(bs->FreePages(pages + 1, 1), EFI_INVALID_PARAMETER);
  EXPECT_EQ(bs->FreePages(pages, 3), EFI_NOT_FOUND);  // the third page was never allocated
  // Succeeds just because the refused three-page call freed nothing: a range is checked as a whole
  // before any page of it goes.
  EXPECT_EQ(bs->FreePages(pages, 2), EFI_SUCCESS);
  EXPECT_EQ(bs->FreePages(pages, 2), EFI_NOT_FOUND);
}

// The pages of each type in the map, summed.
std::map<uint32_t, uint64_t> PagesByType(const std::vector<EFI_MEMORY_DESCRIPTOR> &Entries) {
  std::map<uint32_t, uint64_t> pages;
  // A type without descriptors gets no entry, and comparing maps compares their keys too. The
  // counts of the core must therefore also leave out a type whose pages have all gone, not keep it
  // at zero.
  for (const auto &entry : Entries) pages[entry.Type] += entry.NumberOfPages;
  return pages;
}

TEST_F(MemoryTest, TheAllocationCountersAgreeWithTheMap) {
  const std::map<uint32_t, uint64_t> before = core.PageCounts();
  EFI_PHYSICAL_ADDRESS loader = 0, oem = 0;
  ASSERT_EQ(bs->AllocatePages(AllocateAnyPages, EfiLoaderData, 4, &loader), EFI_SUCCESS);
  ASSERT_EQ(bs->AllocatePages(AllocateAnyPages, static_cast<EFI_MEMORY_TYPE>(0x70000000), 2, &oem), EFI_SUCCESS);
  // Two neighbouring allocations of different types, freed in one call.
  EFI_PHYSICAL_ADDRESS next = loader + 3 * EFI_PAGE_SIZE;
  // Gives back the last of the four loader pages and takes the same address again as runtime data,
  // which leaves three loader pages with a page of another type right behind them.
  ASSERT_EQ(bs->FreePages(next, 1), EFI_SUCCESS);
  ASSERT_EQ(bs->AllocatePages(AllocateAddress, EfiRuntimeServicesData, 1, &next), EFI_SUCCESS);
  void *pool = nullptr;
  ASSERT_EQ(bs->AllocatePool(EfiACPIReclaimMemory, 10000, &pool), EFI_SUCCESS);

  std::map<uint32_t, uint64_t> now = core.PageCounts();
  // The type may be missing from before, where at() would throw. Of the four pages taken, one was
  // freed, so three are added.
  EXPECT_EQ(now[EfiLoaderData], before.count(EfiLoaderData) ? before.at(EfiLoaderData) + 3 : 3);
  EXPECT_EQ(now[0x70000000], 2u);
  EXPECT_EQ(now[EfiACPIReclaimMemory], 3u);  // 10000 bytes on pages of their own
  Map map = ReadMap();
  // The sum over the map, the counts kept for the last map and the running counts must all agree.
  // Nothing is allocated between ReadMap and these checks, so they describe the same state.
  EXPECT_EQ(PagesByType(map.entries), core.PageCountsAtLastMap());
  EXPECT_EQ(core.PageCountsAtLastMap(), core.PageCounts());

  // One call covers the three loader pages and the runtime page, so a free need not match a single
  // earlier allocation or a single type.
  ASSERT_EQ(bs->FreePages(loader, 4), EFI_SUCCESS);
  ASSERT_EQ(bs->FreePages(oem, 2), EFI_SUCCESS);
  ASSERT_EQ(bs->FreePool(pool), EFI_SUCCESS);
  map = ReadMap();
  EXPECT_EQ(PagesByType(map.entries), core.PageCountsAtLastMap());
  EXPECT_EQ(core.PageCounts(), before);
}

TEST_F(MemoryTest, PoolBuffersLieInMapDescriptorsOfTheirType) {
  struct Case {
    EFI_MEMORY_TYPE type;
    UINTN size;
  };
  // Sizes run from one byte to several pages: 3 * 4096 + 5 is 12293 bytes, which needs a fourth
  // page for the last five.
  const Case cases[] = {{EfiLoaderData, 24},        {EfiBootServicesData, 1},   {EfiRuntimeServicesData, 2048},
                        {EfiLoaderData, 3 * 4096 + 5}, {EfiBootServicesCode, 100}, {EfiACPIReclaimMemory, 40000}};
  std::vector<void *> buffers;
  for (const Case &c : cases) {
    void *buffer = nullptr;
    ASSERT_EQ(bs->AllocatePool(c.type, c.size, &buffer), EFI_SUCCESS);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer) % 8, 0u);
    std::memset(buffer, 0xA5, c.size);
    buffers.push_back(buffer);
  }
  // Read once all buffers exist, so that pool of different types has to lie side by side in one
  // map.
  Map map = ReadMap();
  for (size_t i = 0; i < buffers.size(); ++i) {
    auto start = reinterpret_cast<EFI_PHYSICAL_ADDRESS>(buffers[i]);
    const EFI_MEMORY_DESCRIPTOR *first = Covering(map, start);
    // The last byte of the buffer, hence the - 1; the byte after it may belong to another
    // descriptor.
    const EFI_MEMORY_DESCRIPTOR *last = Covering(map, start + cases[i].size - 1);
    ASSERT_NE(first, nullptr) << i;
    // Both pointers point into the same map, so equal pointers mean one descriptor holds the whole
    // buffer.
    EXPECT_EQ(first, last) << i;
    EXPECT_EQ(first->Type, static_cast<UINT32>(cases[i].type)) << i;
  }
  for (void *buffer : buffers) EXPECT_EQ(bs->FreePool(buffer), EFI_SUCCESS);
}

TEST_F(MemoryTest, ImpossiblePoolSizesAreOutOfResources) {
  // The first two would wrap if a header or rounding were added unchecked: ~0 plus 8 is 7, which
  // looks like a small request. The other two do not wrap that way but are far more than can be
  // supplied.
  const UINTN sizes[] = {~UINTN{0}, ~UINTN{0} - 7, UINTN{1} << 40, UINTN{1} << 62};
  for (UINTN size : sizes) {
    void *buffer = reinterpret_cast<void *>(1);
    EXPECT_EQ(bs->AllocatePool(EfiBootServicesData, size, &buffer), EFI_OUT_OF_RESOURCES) << size;
  }
  // Nothing was lost on the way: ordinary pool still works.
  void *buffer = nullptr;
  ASSERT_EQ(bs->AllocatePool(EfiBootServicesData, 64, &buffer), EFI_SUCCESS);
  EXPECT_EQ(bs->FreePool(buffer), EFI_SUCCESS);
}

TEST_F(MemoryTest, PoolTracksEveryBuffer) {
  void *buffer = nullptr;
  ASSERT_EQ(bs->AllocatePool(EfiLoaderData, 64, &buffer), EFI_SUCCESS);
  std::memset(buffer, 0, 64);
  int not_pool = 0;
  // The address of a local variable is readable memory but was never given out as pool.
  EXPECT_EQ(bs->FreePool(&not_pool), EFI_INVALID_PARAMETER);
  EXPECT_EQ(bs->FreePool(nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(bs->FreePool(buffer), EFI_SUCCESS);
  // The address was valid one line earlier, so a freed buffer must be forgotten at once.
  EXPECT_EQ(bs->FreePool(buffer), EFI_INVALID_PARAMETER);
}

// The type is a plain UINT32 because the OEM and OS ranges have no enumerators; the test casts it
// for each call.
struct TypeRule {
  const char *name;
  UINT32 type;
  EFI_STATUS expected;
};

// 0x70000000 is where the OEM types begin and 0x80000000 where those of OS loaders begin.
// 0x6FFFFFFF is the last value below both and must still be refused.
const TypeRule kTypeRules[] = {
    {"loader_data", EfiLoaderData, EFI_SUCCESS},
    {"boot_services_data", EfiBootServicesData, EFI_SUCCESS},
    {"acpi_reclaim", EfiACPIReclaimMemory, EFI_SUCCESS},
    {"oem_range", 0x70000000U, EFI_SUCCESS},
    {"os_range", 0x80000000U, EFI_SUCCESS},
    {"conventional", EfiConventionalMemory, EFI_INVALID_PARAMETER},
    {"persistent", EfiPersistentMemory, EFI_INVALID_PARAMETER},
    {"max_type", EfiMaxMemoryType, EFI_INVALID_PARAMETER},
    {"reserved_range", 0x6FFFFFFFU, EFI_INVALID_PARAMETER},
};

class MemoryTypes : public MemoryTest, public ::testing::WithParamInterface<TypeRule> {};

// Holds the pool and the page service to the same expected status, so the two cannot come to
// differ over a type.
TEST_P(MemoryTypes, DecideWhatMayBeAllocated) {
  const TypeRule &row = GetParam();
  void *buffer = nullptr;
  EFI_STATUS pool = bs->AllocatePool(static_cast<EFI_MEMORY_TYPE>(row.type), 8, &buffer);
  EXPECT_EQ(pool, row.expected);
  if (pool == EFI_SUCCESS) bs->FreePool(buffer);
  EFI_PHYSICAL_ADDRESS pages = 0;
  EFI_STATUS page = bs->AllocatePages(AllocateAnyPages, static_cast<EFI_MEMORY_TYPE>(row.type), 1, &pages);
  EXPECT_EQ(page, row.expected);
  if (page == EFI_SUCCESS) bs->FreePages(pages, 1);
}

// The row name becomes part of the test name, so it must be unique in the table and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, MemoryTypes, ::testing::ValuesIn(kTypeRules),
                         [](const auto &info) { return std::string(info.param.name); });

// Global because the notify function is a plain function pointer created with a null context. The
// test sets it to 0 before use.
int gExitNotified = 0;
VOID EFIAPI CountExit(EFI_EVENT, VOID *) { ++gExitNotified; }

TEST_F(MemoryTest, ExitBootServicesWantsTheCurrentKey) {
  gExitNotified = 0;
  EFI_EVENT event = nullptr;
  ASSERT_EQ(bs->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_NOTIFY, CountExit, nullptr, &kExitBootServicesGroup, &event),
            EFI_SUCCESS);
  UINTN stale = Key();
  void *buffer = nullptr;
  // Makes the key just read stale; the allocation has no other use here.
  ASSERT_EQ(bs->AllocatePool(EfiLoaderData, 8, &buffer), EFI_SUCCESS);
  EXPECT_EQ(bs->ExitBootServices(core.PlatformImageHandle(), stale), EFI_INVALID_PARAMETER);
  // A refused exit must have no effects: no notification, and the boot services stay in the system
  // table so that the caller can read the map again and retry.
  EXPECT_EQ(gExitNotified, 0);
  ASSERT_NE(core.SystemTable()->BootServices, nullptr);

  // The key is read as part of the call, with no allocation in between that could outdate it.
  EXPECT_EQ(bs->ExitBootServices(core.PlatformImageHandle(), Key()), EFI_SUCCESS);
  EXPECT_EQ(gExitNotified, 1);
  EFI_SYSTEM_TABLE *st = core.SystemTable();
  EXPECT_EQ(st->BootServices, nullptr);
  EXPECT_EQ(st->ConOut, nullptr);
  // The CRC covers its own field, which counts as zero, so the stored value is set aside, the
  // field cleared and then restored. Clearing the table's pointers changes its bytes, so a CRC
  // left from before the exit would not match.
  UINT32 stored = st->Hdr.CRC32, crc = 0;
  st->Hdr.CRC32 = 0;
  // Goes through the fixture's own bs pointer, as the one in the system table is null by now.
  ASSERT_EQ(bs->CalculateCrc32(st, st->Hdr.HeaderSize, &crc), EFI_SUCCESS);
  st->Hdr.CRC32 = stored;
  EXPECT_EQ(crc, stored);
}

}  // namespace
}  // namespace core_test
