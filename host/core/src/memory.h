// Pool and page memory and the memory map.
//
// Pages come from one arena mapped at start-up: the simulated physical address of a page
// is its address in this process, so an allocation is a usable pointer. Pool buffers are
// carved from pages of their type, as firmware does, so the map shows them: small ones
// from shared runs of slots of a size class, large ones from pages of their own. Under
// AddressSanitizer everything of a pool page outside a live buffer is poisoned, so reads
// past a buffer's end or after its FreePool are caught. Loaded images appear in the map
// with their code type. Every change moves the map key on.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <unordered_map>

#include "efi/system_table.h"
#include "host/core.h"

namespace host {

class MemoryService {
 public:
  MemoryService();
  ~MemoryService();
  MemoryService(const MemoryService &) = delete;
  MemoryService &operator=(const MemoryService &) = delete;

  EFI_STATUS AllocatePages(EFI_ALLOCATE_TYPE type, EFI_MEMORY_TYPE memory_type, UINTN pages,
                           EFI_PHYSICAL_ADDRESS *memory);
  EFI_STATUS FreePages(EFI_PHYSICAL_ADDRESS memory, UINTN pages);
  EFI_STATUS AllocatePool(EFI_MEMORY_TYPE pool_type, UINTN size, void **buffer);
  EFI_STATUS FreePool(void *buffer);
  EFI_STATUS GetMemoryMap(UINTN *map_size, EFI_MEMORY_DESCRIPTOR *map, UINTN *map_key, UINTN *descriptor_size,
                          UINT32 *descriptor_version);
  UINTN MapKey() const { return map_key_; }

  // Core helpers: boot-services data pool, nullptr when exhausted.
  void *Pool(UINTN size);
  void *PoolCopy(const void *data, UINTN size);
  bool IsPool(const void *buffer) const { return pool_.count(const_cast<void *>(buffer)) != 0; }

  void AddImageRange(uintptr_t base, uint64_t size, EFI_MEMORY_TYPE code_type);
  void RemoveImageRange(uintptr_t base);

  // Pages of each type as the allocations and frees counted them (images included, the
  // arena's free pages as EfiConventionalMemory), apart from the regions the map is
  // built from; now, and as they stood when GetMemoryMap last returned a map.
  std::map<uint32_t, uint64_t> PageCounts() const;
  const std::map<uint32_t, uint64_t> &PageCountsAtLastMap() const { return counts_at_last_map_; }

  // Each descriptor is longer than the record, as on real firmware, so callers must step
  // by the size returned.
  static constexpr UINTN kDescriptorSize = sizeof(EFI_MEMORY_DESCRIPTOR) + 8;

 private:
  struct Region {
    uint64_t pages;
    uint32_t type;  // EfiConventionalMemory when free
  };
  struct PoolBlock {
    UINTN size;
    EFI_MEMORY_TYPE type;
    uint64_t run;    // the start of its slot run, 0 for a block on pages of its own
    uint64_t pages;  // of its own, when run is 0
  };
  // A run of pages of one type cut into slots of one size class.
  struct SlotRun {
    EFI_MEMORY_TYPE type;
    int size_class;
    uint32_t used = 0;
  };
  struct FreeSlot {
    uint64_t address;
    uint64_t run;
  };

  bool PoolFromSlots(EFI_MEMORY_TYPE type, UINTN size, void **buffer, PoolBlock *block);
  void ReleaseSlot(void *buffer, const PoolBlock &block);
  struct ImageRange {
    uint64_t pages;
    EFI_MEMORY_TYPE type;
  };

  bool FindFree(EFI_ALLOCATE_TYPE type, uint64_t max_address, uint64_t pages, uint64_t *start) const;
  bool RangeHasType(uint64_t start, uint64_t pages, bool want_free) const;
  void SetRange(uint64_t start, uint64_t pages, uint32_t type);
  void Changed() { ++map_key_; }

  uint8_t *arena_ = nullptr;
  uint64_t arena_size_ = 0;
  std::map<uint64_t, Region> regions_;  // covers the arena, keyed by start address
  std::unordered_map<void *, PoolBlock> pool_;
  std::unordered_map<uint64_t, SlotRun> slot_runs_;
  // Free slots by type and size class, oldest first, so a freed buffer is not handed out
  // again at once (a use after free stays visible longer).
  std::map<std::pair<uint32_t, int>, std::deque<FreeSlot>> free_slots_;
  // One empty run kept per type and size class, so a buffer taken and freed again and
  // again does not hand its pages to the host and fault them back in each time.
  std::map<std::pair<uint32_t, int>, uint64_t> spare_runs_;
  std::map<uint64_t, ImageRange> images_;
  std::map<uint32_t, uint64_t> allocated_pages_;  // by type, arena and images
  uint64_t allocated_arena_pages_ = 0;
  std::map<uint32_t, uint64_t> counts_at_last_map_;
  UINTN map_key_ = 1;
};

bool IsAllocatableMemoryType(EFI_MEMORY_TYPE type);

}  // namespace host
