// The relations the handle display commands show for one handle: the drivers that
// manage it, its parents and its children, and for a driver the controllers it manages.
#pragma once
#include "base/pool.h"
#include "efi/system_table.h"

// A null-terminated pool array of handles with its count; freed with it.
struct HandleSet {
  HandleSet() = default;
  HandleSet(const HandleSet &) = delete;
  HandleSet &operator=(const HandleSet &) = delete;
  ~HandleSet() { FreePool(Handles); }
  EFI_HANDLE operator[](UINTN Index) const { return Handles[Index]; }
  // The set of one handle; FALSE without memory.
  BOOLEAN HoldOnly(EFI_HANDLE Handle);
  UINTN Count = 0;
  EFI_HANDLE *Handles = nullptr;
};

// The drivers that manage Controller.
VOID ManagingDriversOf(EFI_HANDLE Controller, HandleSet &Set);
// The controllers that hold Controller as a child.
VOID ParentsOf(EFI_HANDLE Controller, HandleSet &Set);
// The children of Controller, created by the drivers that manage it.
VOID ChildrenOf(EFI_HANDLE Controller, HandleSet &Set);
// The controllers Driver manages.
VOID ControllersManagedBy(EFI_HANDLE Driver, HandleSet &Set);
// The children Driver created under Controller.
VOID ChildrenCreatedBy(EFI_HANDLE Driver, EFI_HANDLE Controller, HandleSet &Set);
