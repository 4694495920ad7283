// A growable array of plain records in pool memory.
#pragma once
#include "base/memory.h"
#include "base/pool.h"

namespace browser {

// Holds items in one pool block that doubles when full, from 8 to 16 and so on. A failed growth
// returns NULL and leaves the old block and count as they were. Growth may move the block, so a
// pointer or reference to an item must not be used after a later Append. No constructor or
// destructor runs for an item.
template <typename T>
class PoolArray {
 public:
  PoolArray() = default;
  PoolArray(const PoolArray &) = delete;
  PoolArray &operator=(const PoolArray &) = delete;
  ~PoolArray() { FreePool(items_); }

  // A zeroed new last item, or NULL when memory is short.
  T *Append() {
    if (count_ == capacity_) {
      const UINTN capacity = capacity_ ? capacity_ * 2 : 8;
      T *grown = static_cast<T *>(ReallocatePool(capacity_ * sizeof(T), capacity * sizeof(T), items_));
      if (!grown) return nullptr;
      items_ = grown;
      capacity_ = capacity;
    }
    T *item = &items_[count_++];
    ZeroMem(item, sizeof(T));
    return item;
  }
  T &operator[](UINTN Index) { return items_[Index]; }
  const T &operator[](UINTN Index) const { return items_[Index]; }
  UINTN Count() const { return count_; }
  // Keeps the block and its capacity; whatever the items pointed to is the caller's to free
  // beforehand.
  void Clear() { count_ = 0; }
  void Swap(PoolArray &Other) {
    T *items = items_;
    items_ = Other.items_;
    Other.items_ = items;
    const UINTN count = count_, capacity = capacity_;
    count_ = Other.count_;
    capacity_ = Other.capacity_;
    Other.count_ = count;
    Other.capacity_ = capacity;
  }

 private:
  T *items_ = nullptr;
  UINTN count_ = 0;
  UINTN capacity_ = 0;
};

}  // namespace browser
