// Probing a network interface for a cable.
#include "base/globals.h"
#include "base/memory.h"
#include "efi/protocol/device_path.h"
#include "efi/protocol/simple_network.h"
#include "support/network_services.h"

namespace {

// The receive filters of an initialized interface, to put back after cycling it.
struct ReceiveFilters {
  UINT32 enable = 0;
  UINT32 disable = 0;
  UINTN count = 0;
  EFI_MAC_ADDRESS list[MAX_MCAST_FILTER_CNT];
};

VOID SaveFilters(const EFI_SIMPLE_NETWORK_MODE *Mode, ReceiveFilters *Filters) {
  Filters->enable = Mode->ReceiveFilterSetting;
  Filters->disable = Mode->ReceiveFilterMask ^ Mode->ReceiveFilterSetting;
  Filters->count = Mode->MCastFilterCount < MAX_MCAST_FILTER_CNT ? Mode->MCastFilterCount : MAX_MCAST_FILTER_CNT;
  CopyMem(Filters->list, Mode->MCastFilter, Filters->count * sizeof(EFI_MAC_ADDRESS));
}

EFI_STATUS RestoreFilters(EFI_SIMPLE_NETWORK_PROTOCOL *Snp, ReceiveFilters *Filters) {
  return Snp->ReceiveFilters(Snp, Filters->enable, Filters->disable, Filters->count == 0 ? TRUE : FALSE,
                             Filters->count, Filters->count ? Filters->list : nullptr);
}

// Steps the interface back to State (filters restored when that is Initialized and
// Filters is given). The interface may belong to another driver: it must not be left
// down because a probe failed half way.
EFI_STATUS ReturnToState(EFI_SIMPLE_NETWORK_PROTOCOL *Snp, UINT32 State, ReceiveFilters *Filters) {
  for (int step = 0; step < 2 && Snp->Mode->State != State; ++step) {
    const UINT32 now = Snp->Mode->State;
    EFI_STATUS status;
    if (now < State) {
      status = now == EfiSimpleNetworkStopped ? Snp->Start(Snp) : Snp->Initialize(Snp, 0, 0);
    } else {
      status = now == EfiSimpleNetworkInitialized ? Snp->Shutdown(Snp) : Snp->Stop(Snp);
    }
    if (EFI_ERROR(status)) return status;
  }
  if (Snp->Mode->State != State) return EFI_DEVICE_ERROR;
  if (State == EfiSimpleNetworkInitialized && Filters) return RestoreFilters(Snp, Filters);
  return EFI_SUCCESS;
}

EFI_STATUS FirstError(EFI_STATUS First, EFI_STATUS Second) { return EFI_ERROR(First) ? First : Second; }

// Initialized: take it down and up again; the media state is read after Initialize.
EFI_STATUS CycleInitialized(EFI_SIMPLE_NETWORK_PROTOCOL *Snp, BOOLEAN *MediaPresent) {
  ReceiveFilters filters;
  SaveFilters(Snp->Mode, &filters);
  EFI_STATUS status = Snp->Shutdown(Snp);
  if (!EFI_ERROR(status)) status = Snp->Stop(Snp);
  if (!EFI_ERROR(status)) status = Snp->Start(Snp);
  if (!EFI_ERROR(status)) status = Snp->Initialize(Snp, 0, 0);
  if (!EFI_ERROR(status)) {
    *MediaPresent = Snp->Mode->MediaPresent;
    return RestoreFilters(Snp, &filters);
  }
  ReturnToState(Snp, EfiSimpleNetworkInitialized, &filters);
  return status;
}

// Started: initialize to read the media state, then shut down again.
EFI_STATUS ProbeStarted(EFI_SIMPLE_NETWORK_PROTOCOL *Snp, BOOLEAN *MediaPresent) {
  if (EFI_ERROR(Snp->Initialize(Snp, 0, 0))) return EFI_DEVICE_ERROR;
  *MediaPresent = Snp->Mode->MediaPresent;
  return Snp->Shutdown(Snp);
}

}  // namespace

EFI_STATUS ProbeNetworkMedia(EFI_HANDLE Handle, BOOLEAN *MediaPresent) {
  if (!MediaPresent) return EFI_INVALID_PARAMETER;
  EFI_SIMPLE_NETWORK_PROTOCOL *snp = nullptr;
  FindSimpleNetworkForService(Handle, &snp);
  if (!snp || !snp->Mode) return EFI_INVALID_PARAMETER;
  if (!snp->Mode->MediaPresentSupported) return EFI_UNSUPPORTED;

  UINT32 interrupts = 0;
  EFI_STATUS status = snp->GetStatus(snp, &interrupts, nullptr);
  if (EFI_ERROR(status)) return status;
  if (snp->Mode->MediaPresent) {
    *MediaPresent = TRUE;
    return EFI_SUCCESS;
  }

  // The report may be stale: cycle the interface to read it afresh.
  switch (snp->Mode->State) {
    case EfiSimpleNetworkInitialized:
      return CycleInitialized(snp, MediaPresent);
    case EfiSimpleNetworkStarted:
      status = ProbeStarted(snp, MediaPresent);
      return FirstError(status, ReturnToState(snp, EfiSimpleNetworkStarted, nullptr));
    case EfiSimpleNetworkStopped:
      status = snp->Start(snp);
      if (!EFI_ERROR(status)) status = ProbeStarted(snp, MediaPresent);
      return FirstError(status, ReturnToState(snp, EfiSimpleNetworkStopped, nullptr));
    default:
      return EFI_DEVICE_ERROR;
  }
}
