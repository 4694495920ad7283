/*
 * Fills HandleSet objects with the handles related to a driver or controller. Four of the queries
 * only choose a relation mask and go through Select; ChildrenOf uses a lookup of its own, and
 * HoldOnly builds a set of one. Each frees the old array first, so a set can be filled again.
 */
#include "handle_relations_view.h"

#include "shell/handle_info.h"

namespace {

VOID Select(EFI_HANDLE Driver, EFI_HANDLE Controller, UINT64 Mask, HandleSet &Set) {
  FreePool(Set.Handles);
  Set.Handles = nullptr;
  Set.Count = 0;
  // Callers loop on Count alone, so a failed lookup has to leave it at 0.
  if (EFI_ERROR(SelectRelatedHandles(Driver, Controller, Mask, &Set.Count, &Set.Handles))) {
    Set.Count = 0;
    Set.Handles = nullptr;
  }
}

}  // namespace

BOOLEAN HandleSet::HoldOnly(EFI_HANDLE Handle) {
  FreePool(Handles);
  Count = 0;
  // Two zeroed slots: the handle and the null that ends the array.
  Handles = static_cast<EFI_HANDLE *>(AllocateZeroPool(2 * sizeof(EFI_HANDLE)));
  if (Handles == nullptr) return FALSE;
  Handles[0] = Handle;
  Count = 1;
  return TRUE;
}

VOID ManagingDriversOf(EFI_HANDLE Controller, HandleSet &Set) {
  Select(nullptr, Controller, Rel::BindingDriver | Rel::ManagingDriver, Set);
}
VOID ParentsOf(EFI_HANDLE Controller, HandleSet &Set) { Select(nullptr, Controller, Rel::Parent, Set); }
VOID ControllersManagedBy(EFI_HANDLE Driver, HandleSet &Set) {
  Select(Driver, nullptr, Rel::Device | Rel::Managed, Set);
}
VOID ChildrenCreatedBy(EFI_HANDLE Driver, EFI_HANDLE Controller, HandleSet &Set) {
  Select(Driver, Controller, Rel::Device | Rel::Child, Set);
}
VOID ChildrenOf(EFI_HANDLE Controller, HandleSet &Set) {
  FreePool(Set.Handles);
  Set.Handles = nullptr;
  Set.Count = 0;
  if (EFI_ERROR(ListControllerChildren(Controller, &Set.Count, &Set.Handles)) || Set.Handles == nullptr) {
    FreePool(Set.Handles);
    Set.Handles = nullptr;
    Set.Count = 0;
  }
}
