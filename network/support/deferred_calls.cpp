// The deferred-call wrappers.
#include "network/deferred_calls.h"

#include "base/globals.h"

namespace {

// Queues procedures with the platform's DPC service and gets them run. LocateDeferredCalls must
// succeed first, since QueueDeferredCall answers EFI_NOT_READY without the service. Each
// successful queueing also signals an event whose notification dispatches the queue.
EFI_DPC_PROTOCOL *gDpc;
EFI_EVENT gDispatchEvent;

VOID EFIAPI DispatchFromEvent(EFI_EVENT Event, VOID *Context) { DispatchDeferredCalls(); }

}  // namespace

EFI_STATUS LocateDeferredCalls() {
  VOID *interface = nullptr;
  EFI_STATUS status = gBS->LocateProtocol(&gEfiDpcProtocolGuid, nullptr, &interface);
  if (EFI_ERROR(status)) return status;
  gDpc = static_cast<EFI_DPC_PROTOCOL *>(interface);
  if (!gDispatchEvent) {
    status = gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, DispatchFromEvent, nullptr, &gDispatchEvent);
    // Without the event the driver still works: queued calls then wait for an explicit
    // DispatchDeferredCalls.
    if (EFI_ERROR(status)) gDispatchEvent = nullptr;
  }
  return EFI_SUCCESS;
}

VOID ReleaseDeferredCalls() {
  if (gDispatchEvent) gBS->CloseEvent(gDispatchEvent);
  gDispatchEvent = nullptr;
}

EFI_STATUS QueueDeferredCall(EFI_DPC_PROCEDURE Procedure, VOID *Context) {
  if (!gDpc) return EFI_NOT_READY;
  EFI_STATUS status = gDpc->QueueDpc(gDpc, TPL_CALLBACK, Procedure, Context);
  if (!EFI_ERROR(status) && gDispatchEvent) gBS->SignalEvent(gDispatchEvent);
  return status;
}

VOID DispatchDeferredCalls() {
  if (gDpc) gDpc->DispatchDpc(gDpc);
}
