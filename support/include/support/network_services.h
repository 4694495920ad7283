// Network helpers over the Simple Network and service-binding protocols: a test for
// IPv6 link-local addresses, a media probe, and creating and destroying protocol
// children. They keep no state.
#pragma once
#include "efi/status.h"

struct EFI_SIMPLE_NETWORK_PROTOCOL;

// The handle carrying the Simple Network interface of Handle: Handle itself, or the
// handle its device path leads to; the interface through *Snp. NULL when neither has one.
EFI_HANDLE FindSimpleNetworkForService(EFI_HANDLE Handle, EFI_SIMPLE_NETWORK_PROTOCOL **Snp);

// TRUE when the address is in fe80::/64.
BOOLEAN IsIpv6LinkLocal(const EFI_IPv6_ADDRESS *Address);

// Whether a cable is present on the Simple Network interface of Handle (or of the
// handle its device path leads to). A report that may be stale is refreshed by cycling
// the interface, which is left in the state it was found in, receive filters included.
// EFI_INVALID_PARAMETER when no interface is found, EFI_UNSUPPORTED when it cannot
// detect media; *MediaPresent is written only when the media state was read.
EFI_STATUS ProbeNetworkMedia(EFI_HANDLE Handle, BOOLEAN *MediaPresent);

// The service binding ServiceBindingGuid of Controller, looked up (not opened for
// keeps) for Image, creates a child (*ChildHandle NULL: on a new handle) or destroys one.
EFI_STATUS SpawnBindingChild(EFI_HANDLE Controller, EFI_HANDLE Image, const EFI_GUID *ServiceBindingGuid,
                             EFI_HANDLE *ChildHandle);
EFI_STATUS RemoveBindingChild(EFI_HANDLE Controller, EFI_HANDLE Image, const EFI_GUID *ServiceBindingGuid,
                              EFI_HANDLE ChildHandle);
