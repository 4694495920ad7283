// EFI_DRIVER_HEALTH_PROTOCOL: a driver reports the health of the controllers it manages
// and repairs them.
#pragma once
#include "efi/hii_package.h"
#include "efi/system_table.h"

// Reports whether a driver's controllers work and lets the platform act on the answer. The caller
// polls GetHealthStatus, calls Repair when a repair is required, and asks again, since a repair
// may lead to another state such as a needed reconnect or reboot.
#define EFI_DRIVER_HEALTH_PROTOCOL_GUID \
  EFI_GUID_INIT(0x2a534210, 0x9280, 0x41d8, 0xae, 0x79, 0xca, 0xda, 0x01, 0xa2, 0xb1, 0x27)
inline constexpr EFI_GUID gEfiDriverHealthProtocolGuid = EFI_DRIVER_HEALTH_PROTOCOL_GUID;

enum EFI_DRIVER_HEALTH_STATUS : UINT32 {
  EfiDriverHealthStatusHealthy = 0,
  EfiDriverHealthStatusRepairRequired = 1,
  EfiDriverHealthStatusConfigurationRequired = 2,
  EfiDriverHealthStatusFailed = 3,
  EfiDriverHealthStatusReconnectRequired = 4,
  EfiDriverHealthStatusRebootRequired = 5,
};

// The handle and StringId together locate the text; 6 bytes of padding before MessageCode bring
// the record to 24.
struct EFI_DRIVER_HEALTH_HII_MESSAGE {
  EFI_HII_HANDLE HiiHandle;
  EFI_STRING_ID StringId;
  UINT64 MessageCode;
};
static_assert(sizeof(EFI_DRIVER_HEALTH_HII_MESSAGE) == 24);

// Progress is Value out of Limit: 3 of 12 is a quarter done. A Limit of 0 means the progress is
// unknown.
typedef EFI_STATUS(EFIAPI *EFI_DRIVER_HEALTH_REPAIR_NOTIFY)(UINTN Value, UINTN Limit);

struct EFI_DRIVER_HEALTH_PROTOCOL {
  // Null controller and child handles ask about the driver as a whole. The message list ends at an
  // entry with a null HiiHandle.
  EFI_STATUS(EFIAPI *GetHealthStatus)
  (EFI_DRIVER_HEALTH_PROTOCOL *This, EFI_HANDLE ControllerHandle, EFI_HANDLE ChildHandle,
   EFI_DRIVER_HEALTH_STATUS *HealthStatus, EFI_DRIVER_HEALTH_HII_MESSAGE **MessageList, EFI_HII_HANDLE *FormHiiHandle);
  EFI_STATUS(EFIAPI *Repair)
  (EFI_DRIVER_HEALTH_PROTOCOL *This, EFI_HANDLE ControllerHandle, EFI_HANDLE ChildHandle,
   EFI_DRIVER_HEALTH_REPAIR_NOTIFY RepairNotify);
};
static_assert(sizeof(EFI_DRIVER_HEALTH_PROTOCOL) == 16);
