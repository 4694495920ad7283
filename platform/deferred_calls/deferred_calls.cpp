// Deferred procedure calls: a queue per task priority level, run on dispatch from the
// highest level down to the caller's, each procedure at its own level. Records come from
// a free list refilled only where pool memory may be taken (at TPL_NOTIFY or below), so
// that queuing from a higher level never calls the allocator.
#include "base/globals.h"
#include "base/list.h"
#include "base/pool.h"
#include "efi/protocol/deferred_procedure_call.h"

namespace {

constexpr UINTN kLevels = TPL_HIGH_LEVEL + 1;
constexpr UINTN kRefill = 64;

struct DeferredCall {
  LIST_ENTRY Link;
  EFI_DPC_PROCEDURE Procedure;
  VOID *Context;
};
using CallList = ListView<DeferredCall, &DeferredCall::Link>;

LIST_ENTRY gQueues[kLevels];
LIST_ENTRY gSpare;
UINTN gQueued;
EFI_HANDLE gServiceHandle;

EFI_TPL CurrentTpl() {
  EFI_TPL current = gBS->RaiseTPL(TPL_HIGH_LEVEL);
  gBS->RestoreTPL(current);
  return current;
}

// At TPL_HIGH_LEVEL: a spare record, or null when none is left.
DeferredCall *TakeSpare() {
  CallList spare(&gSpare);
  DeferredCall *call = spare.First();
  if (call) CallList::Remove(*call);
  return call;
}

VOID Refill() {
  for (UINTN i = 0; i < kRefill; ++i) {
    DeferredCall *call = AllocateZeroPoolOf<DeferredCall>();
    if (!call) return;
    EFI_TPL old = gBS->RaiseTPL(TPL_HIGH_LEVEL);
    InsertTailList(&gSpare, &call->Link);
    gBS->RestoreTPL(old);
  }
}

EFI_STATUS EFIAPI QueueDpc(EFI_DPC_PROTOCOL *This, EFI_TPL DpcTpl, EFI_DPC_PROCEDURE DpcProcedure,
                           VOID *DpcContext) {
  if (!This || !DpcProcedure || DpcTpl < TPL_APPLICATION || DpcTpl > TPL_HIGH_LEVEL) return EFI_INVALID_PARAMETER;
  EFI_TPL old = gBS->RaiseTPL(TPL_HIGH_LEVEL);
  DeferredCall *call = TakeSpare();
  gBS->RestoreTPL(old);
  if (!call) {
    if (old > TPL_NOTIFY) return EFI_OUT_OF_RESOURCES;
    Refill();
    old = gBS->RaiseTPL(TPL_HIGH_LEVEL);
    call = TakeSpare();
    gBS->RestoreTPL(old);
    if (!call) return EFI_OUT_OF_RESOURCES;
  }
  call->Procedure = DpcProcedure;
  call->Context = DpcContext;
  old = gBS->RaiseTPL(TPL_HIGH_LEVEL);
  InsertTailList(&gQueues[DpcTpl], &call->Link);
  ++gQueued;
  gBS->RestoreTPL(old);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI DispatchDpc(EFI_DPC_PROTOCOL *This) {
  if (!This) return EFI_INVALID_PARAMETER;
  EFI_TPL caller = CurrentTpl();
  EFI_STATUS result = EFI_NOT_FOUND;
  // Calls queued by a running procedure are taken in the same pass.
  EFI_TPL old = gBS->RaiseTPL(TPL_HIGH_LEVEL);
  while (gQueued > 0) {
    DeferredCall *call = nullptr;
    EFI_TPL level = TPL_HIGH_LEVEL;
    for (;; --level) {
      call = CallList(&gQueues[level]).First();
      if (call || level == caller) break;
    }
    if (!call) break;
    CallList::Remove(*call);
    --gQueued;
    EFI_DPC_PROCEDURE procedure = call->Procedure;
    VOID *context = call->Context;
    InsertTailList(&gSpare, &call->Link);
    gBS->RestoreTPL(old);
    old = gBS->RaiseTPL(level);
    procedure(context);
    gBS->RestoreTPL(old);
    result = EFI_SUCCESS;
    old = gBS->RaiseTPL(TPL_HIGH_LEVEL);
  }
  gBS->RestoreTPL(old);
  return result;
}

EFI_DPC_PROTOCOL gDpc = {QueueDpc, DispatchDpc};

}  // namespace

extern "C" EFI_STATUS EFIAPI DeferredCallsEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  VOID *existing = nullptr;
  if (!EFI_ERROR(gBS->LocateProtocol(const_cast<EFI_GUID *>(&gEfiDpcProtocolGuid), nullptr, &existing)))
    return EFI_ALREADY_STARTED;
  for (LIST_ENTRY &queue : gQueues) InitializeListHead(&queue);
  InitializeListHead(&gSpare);
  Refill();
  return gBS->InstallMultipleProtocolInterfaces(&gServiceHandle, &gEfiDpcProtocolGuid, &gDpc, nullptr);
}
