#include "memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#define HOST_POOL_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define HOST_POOL_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#endif
#endif
#ifndef HOST_POOL_POISON
#define HOST_POOL_POISON(address, size) ((void)(address), (void)(size))
#define HOST_POOL_UNPOISON(address, size) ((void)(address), (void)(size))
#endif

namespace host {
namespace {

// The arena sits low, below 2 GiB, so allocations under a 32-bit limit work, and in a
// range AddressSanitizer leaves to the program; 0x40000000-0x5FFFFFFF stays free for
// fixed windows a test maps (a flash region at a set address). Pages are only backed
// when touched.
constexpr uintptr_t kArenaHint = 0x60000000;
constexpr uint64_t kArenaSize = 256ULL << 20;
constexpr uint64_t kPage = EFI_PAGE_SIZE;

bool IsRuntimeType(uint32_t type) { return type == EfiRuntimeServicesCode || type == EfiRuntimeServicesData; }

// Pool size classes: 16 << class bytes, up to 2 KiB; larger buffers get pages of their
// own. Each slot has 16 bytes after the class size that no buffer uses, so a write just
// past the end of a full-size buffer lands on poison, and slots stay 16-byte aligned.
constexpr int kSizeClasses = 8;
constexpr uint64_t kSlotGap = 16;
constexpr uint64_t kRunPages = 16;
constexpr uint64_t kReturnedPages = 256;  // 1 MiB
uint64_t ClassSize(int size_class) { return 16ULL << size_class; }
uint64_t SlotStride(int size_class) { return ClassSize(size_class) + kSlotGap; }
uint64_t SlotsPerRun(int size_class) { return kRunPages * EFI_PAGE_SIZE / SlotStride(size_class); }
int SizeClassOf(UINTN size) {
  for (int c = 0; c < kSizeClasses; ++c)
    if (size <= ClassSize(c)) return c;
  return -1;
}

}  // namespace

bool IsAllocatableMemoryType(EFI_MEMORY_TYPE type) {
  // OEM (0x70000000..) and OS loader (0x80000000..) types are allowed; the rest of the
  // reserved range and the kinds that describe free memory are not.
  if (type >= EfiMaxMemoryType && type < 0x70000000U) return false;
  return type != EfiConventionalMemory && type != EfiPersistentMemory && type != EfiUnacceptedMemoryType;
}

MemoryService::MemoryService() {
  void *hint = reinterpret_cast<void *>(kArenaHint);
  void *arena = mmap(hint, kArenaSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (arena == MAP_FAILED) {
    std::perror("host core: mapping the page arena");
    std::abort();
  }
  arena_ = static_cast<uint8_t *>(arena);
  arena_size_ = kArenaSize;
  HOST_POOL_UNPOISON(arena_, arena_size_);
  regions_[reinterpret_cast<uint64_t>(arena_)] = Region{arena_size_ / kPage, EfiConventionalMemory};
}

MemoryService::~MemoryService() {
  // The next core maps the arena at the same place: it must not find it poisoned.
  HOST_POOL_UNPOISON(arena_, arena_size_);
  munmap(arena_, arena_size_);
}

bool MemoryService::FindFree(EFI_ALLOCATE_TYPE type, uint64_t max_address, uint64_t pages, uint64_t *start) const {
  const uint64_t bytes = pages * kPage;
  // Top down, as firmware usually allocates.
  for (auto it = regions_.rbegin(); it != regions_.rend(); ++it) {
    if (it->second.type != EfiConventionalMemory || it->second.pages < pages) continue;
    uint64_t region_start = it->first;
    uint64_t region_end = region_start + it->second.pages * kPage;  // exclusive
    uint64_t end = region_end;
    if (type == AllocateMaxAddress && max_address != UINT64_MAX)
      end = std::min(end, (max_address + 1) & ~(kPage - 1));  // the last byte may sit at max_address
    if (end < region_start + bytes) continue;
    *start = end - bytes;
    return true;
  }
  return false;
}

bool MemoryService::RangeHasType(uint64_t start, uint64_t pages, bool want_free) const {
  uint64_t arena_start = reinterpret_cast<uint64_t>(arena_);
  if (start < arena_start || pages > arena_size_ / kPage || start + pages * kPage > arena_start + arena_size_)
    return false;
  uint64_t end = start + pages * kPage;
  auto it = regions_.upper_bound(start);
  --it;  // the region holding start
  for (uint64_t at = start; at < end; ++it) {
    bool free = it->second.type == EfiConventionalMemory;
    if (free != want_free) return false;
    at = it->first + it->second.pages * kPage;
  }
  return true;
}

void MemoryService::SetRange(uint64_t start, uint64_t pages, uint32_t type) {
  uint64_t end = start + pages * kPage;
  // Split the regions at both ends, then replace everything in between.
  for (uint64_t cut : {start, end}) {
    auto it = regions_.upper_bound(cut);
    if (it == regions_.begin()) continue;
    --it;
    uint64_t region_end = it->first + it->second.pages * kPage;
    if (it->first < cut && cut < region_end) {
      regions_[cut] = Region{(region_end - cut) / kPage, it->second.type};
      it->second.pages = (cut - it->first) / kPage;
    }
  }
  regions_.erase(regions_.lower_bound(start), regions_.lower_bound(end));
  auto placed = regions_.emplace(start, Region{pages, type}).first;
  // Merge with equal neighbours so the map stays short.
  auto next = std::next(placed);
  if (next != regions_.end() && next->second.type == type) {
    placed->second.pages += next->second.pages;
    regions_.erase(next);
  }
  if (placed != regions_.begin()) {
    auto prev = std::prev(placed);
    if (prev->second.type == type) {
      prev->second.pages += placed->second.pages;
      regions_.erase(placed);
    }
  }
}

EFI_STATUS MemoryService::AllocatePages(EFI_ALLOCATE_TYPE type, EFI_MEMORY_TYPE memory_type, UINTN pages,
                                        EFI_PHYSICAL_ADDRESS *memory) {
  if (type >= MaxAllocateType || !IsAllocatableMemoryType(memory_type) || memory == nullptr)
    return EFI_INVALID_PARAMETER;
  if (pages == 0) return EFI_NOT_FOUND;
  if (pages > arena_size_ / kPage) return EFI_OUT_OF_RESOURCES;
  uint64_t start = 0;
  if (type == AllocateAddress) {
    start = *memory;
    if (start & (kPage - 1)) return EFI_NOT_FOUND;
    if (!RangeHasType(start, pages, true)) return EFI_NOT_FOUND;
  } else if (!FindFree(type, *memory, pages, &start)) {
    return type == AllocateMaxAddress ? EFI_NOT_FOUND : EFI_OUT_OF_RESOURCES;
  }
  SetRange(start, pages, memory_type);
  allocated_pages_[memory_type] += pages;
  allocated_arena_pages_ += pages;
  Changed();
  *memory = start;
  return EFI_SUCCESS;
}

EFI_STATUS MemoryService::FreePages(EFI_PHYSICAL_ADDRESS memory, UINTN pages) {
  if ((memory & (kPage - 1)) || pages == 0) return EFI_INVALID_PARAMETER;
  if (!RangeHasType(memory, pages, false)) return EFI_NOT_FOUND;
  // The range may span allocations of several types.
  const uint64_t end = memory + pages * kPage;
  auto it = std::prev(regions_.upper_bound(memory));
  for (uint64_t at = memory; at < end; ++it) {
    const uint64_t region_end = it->first + it->second.pages * kPage;
    allocated_pages_[it->second.type] -= (std::min(region_end, end) - at) / kPage;
    at = region_end;
  }
  allocated_arena_pages_ -= pages;
  SetRange(memory, pages, EfiConventionalMemory);
  // Large ranges go back to the host. Small ones stay resident, as their contents would on
  // real firmware: handing back a buffer freed on every line made each reuse fault again.
  if (pages >= kReturnedPages) madvise(reinterpret_cast<void *>(memory), pages * kPage, MADV_DONTNEED);
  Changed();
  return EFI_SUCCESS;
}

bool MemoryService::PoolFromSlots(EFI_MEMORY_TYPE type, UINTN size, void **buffer, PoolBlock *block) {
  const int size_class = SizeClassOf(size);
  if (size_class < 0) return false;
  auto &slots = free_slots_[{type, size_class}];
  if (slots.empty()) {
    EFI_PHYSICAL_ADDRESS run = 0;
    if (AllocatePages(AllocateAnyPages, type, kRunPages, &run) != EFI_SUCCESS) return false;
    slot_runs_[run] = SlotRun{type, size_class, 0};
    HOST_POOL_POISON(reinterpret_cast<void *>(run), kRunPages * kPage);
    for (uint64_t i = 0; i < SlotsPerRun(size_class); ++i)
      slots.push_back(FreeSlot{run + i * SlotStride(size_class), run});
  }
  FreeSlot slot = slots.front();
  slots.pop_front();
  if (slot_runs_[slot.run].used++ == 0) spare_runs_.erase({type, size_class});
  *buffer = reinterpret_cast<void *>(slot.address);
  *block = PoolBlock{size, type, slot.run, 0};
  return true;
}

void MemoryService::ReleaseSlot(void *buffer, const PoolBlock &block) {
  SlotRun &run = slot_runs_[block.run];
  const std::pair<uint32_t, int> key{run.type, run.size_class};
  auto &slots = free_slots_[key];
  if (--run.used != 0 || spare_runs_.emplace(key, block.run).second) {
    slots.push_back(FreeSlot{reinterpret_cast<uint64_t>(buffer), block.run});
    return;
  }
  // The run is empty: its pages go back to free memory and leave the map.
  const uint64_t start = block.run;
  std::erase_if(slots, [start](const FreeSlot &slot) { return slot.run == start; });
  slot_runs_.erase(start);
  HOST_POOL_UNPOISON(reinterpret_cast<void *>(start), kRunPages * kPage);
  FreePages(start, kRunPages);
}

EFI_STATUS MemoryService::AllocatePool(EFI_MEMORY_TYPE pool_type, UINTN size, void **buffer) {
  if (!IsAllocatableMemoryType(pool_type) || buffer == nullptr) return EFI_INVALID_PARAMETER;
  void *address = nullptr;
  PoolBlock block{};
  if (!PoolFromSlots(pool_type, size ? size : 1, &address, &block)) {
    if (SizeClassOf(size ? size : 1) >= 0) return EFI_OUT_OF_RESOURCES;
    // More than the arena holds is refused before the page count is worked out.
    if (size > arena_size_) return EFI_OUT_OF_RESOURCES;
    const uint64_t pages = (size + kPage - 1) / kPage;
    EFI_PHYSICAL_ADDRESS start = 0;
    if (AllocatePages(AllocateAnyPages, pool_type, pages, &start) != EFI_SUCCESS) return EFI_OUT_OF_RESOURCES;
    address = reinterpret_cast<void *>(start);
    block = PoolBlock{size, pool_type, 0, pages};
    HOST_POOL_POISON(address, pages * kPage);
  }
  HOST_POOL_UNPOISON(address, size);
  pool_[address] = block;
  Changed();
  *buffer = address;
  return EFI_SUCCESS;
}

EFI_STATUS MemoryService::FreePool(void *buffer) {
  auto it = pool_.find(buffer);
  if (buffer == nullptr || it == pool_.end()) return EFI_INVALID_PARAMETER;
  const PoolBlock block = it->second;
  pool_.erase(it);
  if (block.run != 0) {
    HOST_POOL_POISON(buffer, block.size);
    ReleaseSlot(buffer, block);
  } else {
    HOST_POOL_UNPOISON(buffer, block.pages * kPage);
    FreePages(reinterpret_cast<uint64_t>(buffer), block.pages);
  }
  Changed();
  return EFI_SUCCESS;
}

void *MemoryService::Pool(UINTN size) {
  void *buffer = nullptr;
  return AllocatePool(EfiBootServicesData, size, &buffer) == EFI_SUCCESS ? buffer : nullptr;
}

void *MemoryService::PoolCopy(const void *data, UINTN size) {
  void *buffer = Pool(size);
  if (buffer != nullptr && size != 0) std::memcpy(buffer, data, size);
  return buffer;
}

void MemoryService::AddImageRange(uintptr_t base, uint64_t size, EFI_MEMORY_TYPE code_type) {
  uint64_t start = base & ~(kPage - 1);
  uint64_t pages = (base + size - start + kPage - 1) / kPage;
  RemoveImageRange(base);
  images_[start] = ImageRange{pages, code_type};
  allocated_pages_[code_type] += pages;
  Changed();
}

void MemoryService::RemoveImageRange(uintptr_t base) {
  auto image = images_.find(base & ~(kPage - 1));
  if (image == images_.end()) return;
  allocated_pages_[image->second.type] -= image->second.pages;
  images_.erase(image);
  Changed();
}

std::map<uint32_t, uint64_t> MemoryService::PageCounts() const {
  std::map<uint32_t, uint64_t> counts;
  for (const auto &[type, pages] : allocated_pages_)
    if (pages != 0) counts[type] = pages;
  counts[EfiConventionalMemory] += arena_size_ / kPage - allocated_arena_pages_;
  return counts;
}

EFI_STATUS MemoryService::GetMemoryMap(UINTN *map_size, EFI_MEMORY_DESCRIPTOR *map, UINTN *map_key,
                                       UINTN *descriptor_size, UINT32 *descriptor_version) {
  if (map_size == nullptr) return EFI_INVALID_PARAMETER;
  std::vector<EFI_MEMORY_DESCRIPTOR> entries;
  auto add = [&](uint64_t start, uint64_t pages, uint32_t type) {
    uint64_t attributes = EFI_MEMORY_UC | EFI_MEMORY_WC | EFI_MEMORY_WT | EFI_MEMORY_WB;
    if (IsRuntimeType(type)) attributes |= EFI_MEMORY_RUNTIME;
    entries.push_back(EFI_MEMORY_DESCRIPTOR{type, start, 0, pages, attributes});
  };
  // Images live outside the arena; both lists are sorted, so merge them by address.
  auto image = images_.begin();
  for (auto &[start, region] : regions_) {
    for (; image != images_.end() && image->first < start; ++image)
      add(image->first, image->second.pages, image->second.type);
    add(start, region.pages, region.type);
  }
  for (; image != images_.end(); ++image) add(image->first, image->second.pages, image->second.type);

  if (descriptor_size != nullptr) *descriptor_size = kDescriptorSize;
  if (descriptor_version != nullptr) *descriptor_version = EFI_MEMORY_DESCRIPTOR_VERSION;
  UINTN needed = entries.size() * kDescriptorSize;
  if (*map_size < needed) {
    *map_size = needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  if (map == nullptr) return EFI_INVALID_PARAMETER;
  auto *out = reinterpret_cast<uint8_t *>(map);
  std::memset(out, 0, needed);
  for (size_t i = 0; i < entries.size(); ++i)
    std::memcpy(out + i * kDescriptorSize, &entries[i], sizeof(EFI_MEMORY_DESCRIPTOR));
  *map_size = needed;
  if (map_key != nullptr) *map_key = map_key_;
  counts_at_last_map_ = PageCounts();
  return EFI_SUCCESS;
}

}  // namespace host
