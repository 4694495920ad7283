// Work deferred to TPL_CALLBACK through the platform's deferred-procedure-call service.
// Token notifications (at TPL_NOTIFY) queue their work here; it runs when a protocol
// call dispatches the queue, or soon after the notification, from an event of this
// image at TPL_CALLBACK, so completions never wait for the next protocol call.
#pragma once
#include "efi/protocol/deferred_procedure_call.h"

// Finds the service and makes the dispatch event; called once at driver entry.
EFI_STATUS LocateDeferredCalls();
// Closes the dispatch event (driver unload).
VOID ReleaseDeferredCalls();
EFI_STATUS QueueDeferredCall(EFI_DPC_PROCEDURE Procedure, VOID *Context);
VOID DispatchDeferredCalls();
