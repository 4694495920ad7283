// A pointer and the number of elements behind it, passed and sliced as one value.
// Slices are clamped to the span, so a length read from outside input cannot reach
// past the data.
#pragma once
#include "efi/types.h"

template <typename T>
class Span {
 public:
  constexpr Span() = default;
  constexpr Span(T *Data, UINTN Count) : data_(Count ? Data : nullptr), count_(Data ? Count : 0) {}
  template <UINTN N>
  constexpr Span(T (&Array)[N]) : data_(Array), count_(N) {}
  // Span<T> passes where Span<const T> is asked for.
  template <typename U>
    requires __is_same(const U, T)
  constexpr Span(Span<U> Other) : data_(Other.Data()), count_(Other.Count()) {}

  constexpr T *Data() const { return data_; }
  constexpr UINTN Count() const { return count_; }
  constexpr UINTN SizeInBytes() const { return count_ * sizeof(T); }
  constexpr bool IsEmpty() const { return count_ == 0; }
  constexpr T &operator[](UINTN Index) const { return data_[Index]; }
  constexpr T *begin() const { return data_; }
  constexpr T *end() const { return data_ + count_; }

  // The first Count elements (all of them when there are fewer).
  constexpr Span First(UINTN Count) const { return Span(data_, Count < count_ ? Count : count_); }
  // The elements from Offset on, at most Count of them; empty past the end.
  constexpr Span Subspan(UINTN Offset, UINTN Count = ~static_cast<UINTN>(0)) const {
    if (Offset >= count_) return Span();
    UINTN rest = count_ - Offset;
    return Span(data_ + Offset, Count < rest ? Count : rest);
  }

 private:
  T *data_ = nullptr;
  UINTN count_ = 0;
};

