// Reaching a record from a pointer to one of its members: a protocol instance inside
// its private record, a list link inside its entry. The member is named by a pointer to
// member, so the compiler checks the types and no call site does offset arithmetic.
#pragma once
#include "efi/types.h"

// The byte offset of Field within Record.
template <typename Record, typename Member>
UINTN OffsetOfMember(Member Record::*Field) {
  // Only addresses are computed on this storage; no object is made, nothing is read.
  alignas(Record) UINT8 storage[sizeof(Record)];
  Record *probe = reinterpret_cast<Record *>(storage);
  return static_cast<UINTN>(reinterpret_cast<UINT8 *>(&(probe->*Field)) - storage);
}

// The record whose Field is *Pointer; null for a null Pointer.
template <typename Record, typename Member>
Record *ContainerOf(Member *Pointer, Member Record::*Field) {
  if (Pointer == nullptr) return nullptr;
  return reinterpret_cast<Record *>(reinterpret_cast<UINT8 *>(Pointer) - OffsetOfMember(Field));
}
template <typename Record, typename Member>
const Record *ContainerOf(const Member *Pointer, Member Record::*Field) {
  return ContainerOf(const_cast<Member *>(Pointer), Field);
}
