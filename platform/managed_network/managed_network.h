// Managed Network with VLAN Config over Simple Network: the records the driver's parts
// share.
//
// One MnpDevice per Simple Network controller. It carries VLAN Config and owns the card:
// it polls it, builds and sends frames, and keeps the card's receive filters the union of
// what the configured children ask for. One MnpService per network on the wire: the
// untagged one on the controller's own handle while no VLAN is set, else one per VLAN on
// a child handle whose device path ends in a VLAN node. Each service carries the Managed
// Network service binding; each child it makes is an MnpInstance with its own filters,
// receive queue and groups.
#pragma once
#include "base/list.h"
#include "efi/protocol/managed_network.h"
#include "efi/protocol/vlan_config.h"

namespace mnp {

constexpr UINT32 kDeviceSignature = 0x44706E4D;    // "MnpD"
constexpr UINT32 kServiceSignature = 0x53706E4D;   // "MnpS"
constexpr UINT32 kInstanceSignature = 0x49706E4D;  // "MnpI"
constexpr UINT16 kVlanTpid = 0x8100;
constexpr UINTN kTransmitBuffers = 16;
constexpr UINTN kInstanceQueueLimit = 128;   // frames waiting for a receive token
constexpr UINT64 kPollPeriod = 100000;       // 10 ms in 100 ns units
constexpr UINT16 kMaxVlanId = 4094;

struct MnpDevice;
struct MnpService;

// A received frame copied for one child, with the receive data that points into it.
struct RxWrap {
  LIST_ENTRY Link;
  EFI_MANAGED_NETWORK_RECEIVE_DATA RxData;
  UINT64 Deadline;  // device clock; 0: no timeout
  UINT32 Length;
  UINT8 Frame[1];
};

struct TokenEntry {
  LIST_ENTRY Link;
  EFI_MANAGED_NETWORK_COMPLETION_TOKEN *Token;
};

struct GroupEntry {
  LIST_ENTRY Link;
  EFI_MAC_ADDRESS Address;
};

struct MnpInstance {
  UINT32 Signature;
  LIST_ENTRY Link;
  MnpService *Service;
  EFI_HANDLE Handle;
  EFI_MANAGED_NETWORK_PROTOCOL Protocol;
  BOOLEAN Configured;
  BOOLEAN Destroying;
  EFI_MANAGED_NETWORK_CONFIG_DATA Config;
  LIST_ENTRY RxTokens;  // TokenEntry
  LIST_ENTRY RxQueue;   // RxWrap
  UINTN RxQueued;
  LIST_ENTRY Groups;  // GroupEntry
};

struct MnpService {
  UINT32 Signature;
  LIST_ENTRY Link;
  MnpDevice *Device;
  BOOLEAN Tagged;
  UINT16 VlanId;
  UINT8 Priority;
  EFI_HANDLE Handle;                     // the controller, or the VLAN child
  EFI_DEVICE_PATH_PROTOCOL *DevicePath;  // the VLAN child's (pool); null untagged
  EFI_SERVICE_BINDING_PROTOCOL ServiceBinding;
  LIST_ENTRY Instances;
};

struct MnpDevice {
  UINT32 Signature;
  EFI_HANDLE Controller;
  EFI_HANDLE DriverHandle;
  EFI_SIMPLE_NETWORK_PROTOCOL *Snp;
  EFI_VLAN_CONFIG_PROTOCOL VlanConfig;
  LIST_ENTRY Services;
  LIST_ENTRY Delivered;  // RxWrap handed to a child, until it signals the recycle event
  EFI_EVENT PollTimer;
  UINT64 Clock;  // advanced by the poll timer
  UINT8 *RxBuffer;
  UINTN RxBufferSize;
  UINT8 *TxBuffers[kTransmitBuffers];
  BOOLEAN TxBusy[kTransmitBuffers];
  BOOLEAN StartedSnp;      // the card was stopped when found
  BOOLEAN InitializedSnp;  // and not initialized
};

inline MnpInstance *InstanceFromProtocol(EFI_MANAGED_NETWORK_PROTOCOL *Protocol) {
  return ContainerOf(Protocol, &MnpInstance::Protocol);
}
inline MnpService *ServiceFromBinding(EFI_SERVICE_BINDING_PROTOCOL *Binding) {
  return ContainerOf(Binding, &MnpService::ServiceBinding);
}
inline MnpDevice *DeviceFromVlanConfig(EFI_VLAN_CONFIG_PROTOCOL *VlanConfig) {
  return ContainerOf(VlanConfig, &MnpDevice::VlanConfig);
}

// Frames on the wire (managed_network_io.cpp).
EFI_STATUS StartDevice(MnpDevice *Device);
VOID StopDevice(MnpDevice *Device);
// Reads every waiting frame and hands them to the children; TRUE when anything moved.
BOOLEAN PollDevice(MnpDevice *Device);
VOID DeliverQueued(MnpInstance *Instance);
EFI_STATUS SendFrame(MnpService *Service, const EFI_MANAGED_NETWORK_TRANSMIT_DATA *TxData);
// Sets the card's filters to the union of the configured children's.
EFI_STATUS UpdateReceiveFilters(MnpDevice *Device);
VOID FreeRxWrap(RxWrap *Wrap);

// The protocol members and the service binding (managed_network_protocol.cpp).
VOID InitServiceBinding(MnpService *Service);
VOID InitInstanceProtocol(MnpInstance *Instance);
// Aborts the child's tokens, leaves its groups, drops its queue; not configured after.
VOID ResetInstance(MnpInstance *Instance);
// Destroys every child of the service through its binding.
EFI_STATUS DestroyAllChildren(MnpService *Service);

// Services and VLANs (managed_network_driver.cpp).
VOID InitVlanConfig(MnpDevice *Device);

}  // namespace mnp
