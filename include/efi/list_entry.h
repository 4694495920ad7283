// Doubly linked list links, embedded in the records they chain; a list has a separate head.
#pragma once
#include "efi/types.h"

struct LIST_ENTRY {
  LIST_ENTRY *ForwardLink;
  LIST_ENTRY *BackLink;
};
static_assert(sizeof(LIST_ENTRY) == 16 && offsetof(LIST_ENTRY, BackLink) == 8);

// The shell's records spell it with the EFI_ prefix.
typedef LIST_ENTRY EFI_LIST_ENTRY;
