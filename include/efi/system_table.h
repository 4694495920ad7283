// The system table, boot services and runtime services, in the standard member order.
#pragma once
#include "efi/memory.h"
#include "efi/status.h"
#include "efi/types.h"

// Declares the tables through which an image reaches the firmware. The entry point receives its
// image handle and the system table, and follows that table to the boot services, the runtime
// services and the configuration tables. Boot services last until ExitBootServices succeeds;
// runtime services remain usable afterwards. Callers reach each service by its offset, so member
// order is part of the ABI, and the assertions catch a member that was added, dropped or resized
// before them.
struct EFI_DEVICE_PATH_PROTOCOL;
struct EFI_SIMPLE_TEXT_INPUT_PROTOCOL;
struct EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL;
struct EFI_CAPSULE_HEADER;

// Events
#define EVT_TIMER 0x80000000U
#define EVT_RUNTIME 0x40000000U
// Mutually exclusive with EVT_NOTIFY_SIGNAL: this one queues the notification while someone waits
// on or checks the event, the other when it is signalled.
#define EVT_NOTIFY_WAIT 0x00000100U
#define EVT_NOTIFY_SIGNAL 0x00000200U
// A complete event type, not a flag to combine: it already contains EVT_NOTIFY_SIGNAL (0x200) plus
// 1.
#define EVT_SIGNAL_EXIT_BOOT_SERVICES 0x00000201U
// Already includes EVT_RUNTIME and EVT_NOTIFY_SIGNAL, so the notify function and its context must
// lie in runtime memory.
#define EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE 0x60000202U

typedef VOID(EFIAPI *EFI_EVENT_NOTIFY)(EFI_EVENT Event, VOID *Context);

// Chooses how SetTimer reads TriggerTime: ignored for cancel, a period, or a single delay from
// now.
enum EFI_TIMER_DELAY : UINT32 { TimerCancel, TimerPeriodic, TimerRelative };

// Protocol handler services
enum EFI_INTERFACE_TYPE : UINT32 { EFI_NATIVE_INTERFACE };
// Selects which LocateHandle argument counts: none for AllHandles, SearchKey for ByRegisterNotify,
// Protocol for ByProtocol.
enum EFI_LOCATE_SEARCH_TYPE : UINT32 { AllHandles, ByRegisterNotify, ByProtocol };

#define EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL 0x00000001U
#define EFI_OPEN_PROTOCOL_GET_PROTOCOL 0x00000002U
// Only asks whether the protocol is present; no interface is returned.
#define EFI_OPEN_PROTOCOL_TEST_PROTOCOL 0x00000004U
#define EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER 0x00000008U
// A driver opening its controller this way must close the protocol again when it stops. Combined
// with EXCLUSIVE the value is 0x10 | 0x20 = 0x30.
#define EFI_OPEN_PROTOCOL_BY_DRIVER 0x00000010U
#define EFI_OPEN_PROTOCOL_EXCLUSIVE 0x00000020U

// One record per agent, controller and attribute combination; repeated identical opens raise
// OpenCount instead of adding a record.
struct EFI_OPEN_PROTOCOL_INFORMATION_ENTRY {
  EFI_HANDLE AgentHandle;
  EFI_HANDLE ControllerHandle;
  UINT32 Attributes;
  UINT32 OpenCount;
};
static_assert(sizeof(EFI_OPEN_PROTOCOL_INFORMATION_ENTRY) == 24);

// Runtime services
enum EFI_RESET_TYPE : UINT32 { EfiResetCold, EfiResetWarm, EfiResetShutdown, EfiResetPlatformSpecific };

#define EFI_VARIABLE_NON_VOLATILE 0x00000001U
#define EFI_VARIABLE_BOOTSERVICE_ACCESS 0x00000002U
// Must be set together with EFI_VARIABLE_BOOTSERVICE_ACCESS. A persistent variable also visible to
// the OS uses 1 | 2 | 4 = 7.
#define EFI_VARIABLE_RUNTIME_ACCESS 0x00000004U
#define EFI_VARIABLE_HARDWARE_ERROR_RECORD 0x00000008U
#define EFI_VARIABLE_AUTHENTICATED_WRITE_ACCESS 0x00000010U
#define EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS 0x00000020U
// Modifies a single SetVariable call, adding the data to the existing value; it is not stored as
// an attribute of the variable.
#define EFI_VARIABLE_APPEND_WRITE 0x00000040U
#define EFI_VARIABLE_ENHANCED_AUTHENTICATED_ACCESS 0x00000080U

// The 24-byte header and fourteen 8-byte pointers make up the 136 bytes asserted below.
struct EFI_RUNTIME_SERVICES {
  EFI_TABLE_HEADER Hdr;
  EFI_STATUS(EFIAPI *GetTime)(EFI_TIME *Time, EFI_TIME_CAPABILITIES *Capabilities);
  EFI_STATUS(EFIAPI *SetTime)(EFI_TIME *Time);
  EFI_STATUS(EFIAPI *GetWakeupTime)(BOOLEAN *Enabled, BOOLEAN *Pending, EFI_TIME *Time);
  EFI_STATUS(EFIAPI *SetWakeupTime)(BOOLEAN Enable, EFI_TIME *Time);
  // Callable only after ExitBootServices, and once. Step through the map by DescriptorSize, which
  // may be larger than the struct.
  EFI_STATUS(EFIAPI *SetVirtualAddressMap)(UINTN MemoryMapSize, UINTN DescriptorSize, UINT32 DescriptorVersion,
                                           EFI_MEMORY_DESCRIPTOR *VirtualMap);
  // Rewrites *Address in place, and works only while SetVirtualAddressMap is notifying its events.
  EFI_STATUS(EFIAPI *ConvertPointer)(UINTN DebugDisposition, VOID **Address);
  // DataSize is the buffer size on entry. If that is too small, the call fails with
  // EFI_BUFFER_TOO_SMALL and stores the needed size there.
  EFI_STATUS(EFIAPI *GetVariable)(const CHAR16 *VariableName, const EFI_GUID *VendorGuid, UINT32 *Attributes,
                                  UINTN *DataSize, VOID *Data);
  // Start with an empty name, then pass back the previous name and GUID unchanged to get the next.
  // VariableNameSize is in bytes and includes the terminator.
  EFI_STATUS(EFIAPI *GetNextVariableName)(UINTN *VariableNameSize, CHAR16 *VariableName, EFI_GUID *VendorGuid);
  // A plain write with DataSize 0 deletes the variable. The attributes of an existing variable
  // must be repeated as they were.
  EFI_STATUS(EFIAPI *SetVariable)(const CHAR16 *VariableName, const EFI_GUID *VendorGuid, UINT32 Attributes,
                                  UINTN DataSize, const VOID *Data);
  EFI_STATUS(EFIAPI *GetNextHighMonotonicCount)(UINT32 *HighCount);
  VOID(EFIAPI *ResetSystem)(EFI_RESET_TYPE ResetType, EFI_STATUS ResetStatus, UINTN DataSize, VOID *ResetData);
  EFI_STATUS(EFIAPI *UpdateCapsule)(EFI_CAPSULE_HEADER **CapsuleHeaderArray, UINTN CapsuleCount,
                                    EFI_PHYSICAL_ADDRESS ScatterGatherList);
  EFI_STATUS(EFIAPI *QueryCapsuleCapabilities)(EFI_CAPSULE_HEADER **CapsuleHeaderArray, UINTN CapsuleCount,
                                               UINT64 *MaximumCapsuleSize, EFI_RESET_TYPE *ResetType);
  EFI_STATUS(EFIAPI *QueryVariableInfo)(UINT32 Attributes, UINT64 *MaximumVariableStorageSize,
                                        UINT64 *RemainingVariableStorageSize, UINT64 *MaximumVariableSize);
};
static_assert(offsetof(EFI_RUNTIME_SERVICES, GetTime) == 24 && offsetof(EFI_RUNTIME_SERVICES, GetVariable) == 72 &&
              offsetof(EFI_RUNTIME_SERVICES, ResetSystem) == 104 &&
              offsetof(EFI_RUNTIME_SERVICES, QueryVariableInfo) == 128 && sizeof(EFI_RUNTIME_SERVICES) == 136);
#define EFI_RUNTIME_SERVICES_SIGNATURE 0x56524553544e5552ULL

struct EFI_BOOT_SERVICES {
  EFI_TABLE_HEADER Hdr;
  // Task priority
  EFI_TPL(EFIAPI *RaiseTPL)(EFI_TPL NewTpl);
  // Takes the value its matching RaiseTPL returned; nested pairs must unwind in reverse order.
  VOID(EFIAPI *RestoreTPL)(EFI_TPL OldTpl);
  // Memory
  EFI_STATUS(EFIAPI *AllocatePages)(EFI_ALLOCATE_TYPE Type, EFI_MEMORY_TYPE MemoryType, UINTN Pages,
                                    EFI_PHYSICAL_ADDRESS *Memory);
  // Pages must match the count allocated, since the firmware takes it from the caller.
  EFI_STATUS(EFIAPI *FreePages)(EFI_PHYSICAL_ADDRESS Memory, UINTN Pages);
  // MapKey identifies this state of the map. Allocating or freeing afterwards can change it, so
  // fetch the map last before ExitBootServices.
  EFI_STATUS(EFIAPI *GetMemoryMap)(UINTN *MemoryMapSize, EFI_MEMORY_DESCRIPTOR *MemoryMap, UINTN *MapKey,
                                   UINTN *DescriptorSize, UINT32 *DescriptorVersion);
  EFI_STATUS(EFIAPI *AllocatePool)(EFI_MEMORY_TYPE PoolType, UINTN Size, VOID **Buffer);
  EFI_STATUS(EFIAPI *FreePool)(VOID *Buffer);
  // Events and timers
  EFI_STATUS(EFIAPI *CreateEvent)(UINT32 Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY NotifyFunction,
                                  VOID *NotifyContext, EFI_EVENT *Event);
  // TriggerTime is in 100 ns units: one second is 10,000,000. Zero means the next tick, or every
  // tick for a periodic timer.
  EFI_STATUS(EFIAPI *SetTimer)(EFI_EVENT Event, EFI_TIMER_DELAY Type, UINT64 TriggerTime);
  // Must be called at TPL_APPLICATION. Index receives the array position of the event that ended
  // the wait.
  EFI_STATUS(EFIAPI *WaitForEvent)(UINTN NumberOfEvents, EFI_EVENT *Event, UINTN *Index);
  EFI_STATUS(EFIAPI *SignalEvent)(EFI_EVENT Event);
  EFI_STATUS(EFIAPI *CloseEvent)(EFI_EVENT Event);
  EFI_STATUS(EFIAPI *CheckEvent)(EFI_EVENT Event);
  // Protocol handlers
  EFI_STATUS(EFIAPI *InstallProtocolInterface)(EFI_HANDLE *Handle, const EFI_GUID *Protocol,
                                               EFI_INTERFACE_TYPE InterfaceType, VOID *Interface);
  EFI_STATUS(EFIAPI *ReinstallProtocolInterface)(EFI_HANDLE Handle, const EFI_GUID *Protocol, VOID *OldInterface,
                                                 VOID *NewInterface);
  EFI_STATUS(EFIAPI *UninstallProtocolInterface)(EFI_HANDLE Handle, const EFI_GUID *Protocol, VOID *Interface);
  EFI_STATUS(EFIAPI *HandleProtocol)(EFI_HANDLE Handle, const EFI_GUID *Protocol, VOID **Interface);
  // Keeps its slot at offset 160; removing it would shift RegisterProtocolNotify and all later
  // members by 8 bytes.
  VOID *Reserved;
  EFI_STATUS(EFIAPI *RegisterProtocolNotify)(const EFI_GUID *Protocol, EFI_EVENT Event, VOID **Registration);
  // BufferSize is in bytes, not handles, and receives the needed size when the buffer is too
  // small. LocateHandleBuffer allocates the array instead.
  EFI_STATUS(EFIAPI *LocateHandle)(EFI_LOCATE_SEARCH_TYPE SearchType, const EFI_GUID *Protocol, VOID *SearchKey,
                                   UINTN *BufferSize, EFI_HANDLE *Buffer);
  // On success DevicePath is advanced past the matched part, so keep a copy if the start is still
  // needed.
  EFI_STATUS(EFIAPI *LocateDevicePath)(const EFI_GUID *Protocol, EFI_DEVICE_PATH_PROTOCOL **DevicePath,
                                       EFI_HANDLE *Device);
  // The table is kept by pointer, so it must outlive its use. An existing GUID has its pointer
  // replaced, and a NULL Table removes the entry.
  EFI_STATUS(EFIAPI *InstallConfigurationTable)(const EFI_GUID *Guid, VOID *Table);
  // Images
  EFI_STATUS(EFIAPI *LoadImage)(BOOLEAN BootPolicy, EFI_HANDLE ParentImageHandle,
                                EFI_DEVICE_PATH_PROTOCOL *DevicePath, VOID *SourceBuffer, UINTN SourceSize,
                                EFI_HANDLE *ImageHandle);
  // Returns when the image's entry point returns or the image calls Exit. ExitData, if set, is
  // freed by the caller.
  EFI_STATUS(EFIAPI *StartImage)(EFI_HANDLE ImageHandle, UINTN *ExitDataSize, CHAR16 **ExitData);
  EFI_STATUS(EFIAPI *Exit)(EFI_HANDLE ImageHandle, EFI_STATUS ExitStatus, UINTN ExitDataSize, CHAR16 *ExitData);
  EFI_STATUS(EFIAPI *UnloadImage)(EFI_HANDLE ImageHandle);
  // A stale MapKey makes this fail; the caller must then get a new memory map and try again. After
  // success no boot service may be called.
  EFI_STATUS(EFIAPI *ExitBootServices)(EFI_HANDLE ImageHandle, UINTN MapKey);
  // Miscellaneous
  EFI_STATUS(EFIAPI *GetNextMonotonicCount)(UINT64 *Count);
  EFI_STATUS(EFIAPI *Stall)(UINTN Microseconds);
  // Timeout is in seconds, unlike Stall's microseconds; 0 turns the watchdog off.
  EFI_STATUS(EFIAPI *SetWatchdogTimer)(UINTN Timeout, UINT64 WatchdogCode, UINTN DataSize, CHAR16 *WatchdogData);
  // Driver support
  EFI_STATUS(EFIAPI *ConnectController)(EFI_HANDLE ControllerHandle, EFI_HANDLE *DriverImageHandle,
                                        EFI_DEVICE_PATH_PROTOCOL *RemainingDevicePath, BOOLEAN Recursive);
  // A NULL DriverImageHandle means all drivers managing the controller, and a NULL ChildHandle all
  // its children.
  EFI_STATUS(EFIAPI *DisconnectController)(EFI_HANDLE ControllerHandle, EFI_HANDLE DriverImageHandle,
                                           EFI_HANDLE ChildHandle);
  // Open and close
  EFI_STATUS(EFIAPI *OpenProtocol)(EFI_HANDLE Handle, const EFI_GUID *Protocol, VOID **Interface,
                                   EFI_HANDLE AgentHandle, EFI_HANDLE ControllerHandle, UINT32 Attributes);
  EFI_STATUS(EFIAPI *CloseProtocol)(EFI_HANDLE Handle, const EFI_GUID *Protocol, EFI_HANDLE AgentHandle,
                                    EFI_HANDLE ControllerHandle);
  // EntryBuffer is a pool copy that the caller frees.
  EFI_STATUS(EFIAPI *OpenProtocolInformation)(EFI_HANDLE Handle, const EFI_GUID *Protocol,
                                              EFI_OPEN_PROTOCOL_INFORMATION_ENTRY **EntryBuffer,
                                              UINTN *EntryCount);
  // Library
  EFI_STATUS(EFIAPI *ProtocolsPerHandle)(EFI_HANDLE Handle, EFI_GUID ***ProtocolBuffer,
                                         UINTN *ProtocolBufferCount);
  // NoHandles is a count, not bytes; the caller frees Buffer with FreePool.
  EFI_STATUS(EFIAPI *LocateHandleBuffer)(EFI_LOCATE_SEARCH_TYPE SearchType, const EFI_GUID *Protocol,
                                         VOID *SearchKey, UINTN *NoHandles, EFI_HANDLE **Buffer);
  // Returns one matching instance only. Use the handle searches when several devices may carry the
  // protocol.
  EFI_STATUS(EFIAPI *LocateProtocol)(const EFI_GUID *Protocol, VOID *Registration, VOID **Interface);
  // Both take a NULL-terminated list of (GUID pointer, interface pointer) pairs.
  EFI_STATUS(EFIAPI *InstallMultipleProtocolInterfaces)(EFI_HANDLE *Handle, ...);
  // Takes the handle by value, while the install call takes its address because it may create one.
  // If one removal fails, those already done are put back.
  EFI_STATUS(EFIAPI *UninstallMultipleProtocolInterfaces)(EFI_HANDLE Handle, ...);
  // 32-bit CRC
  EFI_STATUS(EFIAPI *CalculateCrc32)(const VOID *Data, UINTN DataSize, UINT32 *Crc32);
  // Miscellaneous
  VOID(EFIAPI *CopyMem)(VOID *Destination, const VOID *Source, UINTN Length);
  // Size comes before Value, the reverse of memset's last two arguments.
  VOID(EFIAPI *SetMem)(VOID *Buffer, UINTN Size, UINT8 Value);
  EFI_STATUS(EFIAPI *CreateEventEx)(UINT32 Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY NotifyFunction,
                                    const VOID *NotifyContext, const EFI_GUID *EventGroup, EFI_EVENT *Event);
};
static_assert(offsetof(EFI_BOOT_SERVICES, RaiseTPL) == 24 && offsetof(EFI_BOOT_SERVICES, AllocatePool) == 64 &&
              offsetof(EFI_BOOT_SERVICES, CreateEvent) == 80 &&
              offsetof(EFI_BOOT_SERVICES, InstallProtocolInterface) == 128 &&
              offsetof(EFI_BOOT_SERVICES, Reserved) == 160 && offsetof(EFI_BOOT_SERVICES, LoadImage) == 200 &&
              offsetof(EFI_BOOT_SERVICES, ConnectController) == 264 &&
              offsetof(EFI_BOOT_SERVICES, OpenProtocol) == 280 &&
              offsetof(EFI_BOOT_SERVICES, ProtocolsPerHandle) == 304 &&
              offsetof(EFI_BOOT_SERVICES, CalculateCrc32) == 344 &&
              offsetof(EFI_BOOT_SERVICES, CreateEventEx) == 368 && sizeof(EFI_BOOT_SERVICES) == 376);
#define EFI_BOOT_SERVICES_SIGNATURE 0x56524553544f4f42ULL

// Consumers scan NumberOfTableEntries of these for a matching GUID; 16 + 8 bytes need no padding.
struct EFI_CONFIGURATION_TABLE {
  EFI_GUID VendorGuid;
  VOID *VendorTable;
};
static_assert(sizeof(EFI_CONFIGURATION_TABLE) == 24);

// FirmwareRevision is followed by four padding bytes, which put ConsoleInHandle at 40. The console
// members and BootServices must not be used after ExitBootServices.
struct EFI_SYSTEM_TABLE {
  EFI_TABLE_HEADER Hdr;
  CHAR16 *FirmwareVendor;
  UINT32 FirmwareRevision;
  EFI_HANDLE ConsoleInHandle;
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL *ConIn;
  EFI_HANDLE ConsoleOutHandle;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *ConOut;
  EFI_HANDLE StandardErrorHandle;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *StdErr;
  EFI_RUNTIME_SERVICES *RuntimeServices;
  EFI_BOOT_SERVICES *BootServices;
  UINTN NumberOfTableEntries;
  EFI_CONFIGURATION_TABLE *ConfigurationTable;
};
static_assert(offsetof(EFI_SYSTEM_TABLE, FirmwareVendor) == 24 && offsetof(EFI_SYSTEM_TABLE, FirmwareRevision) == 32 &&
              offsetof(EFI_SYSTEM_TABLE, ConsoleInHandle) == 40 && offsetof(EFI_SYSTEM_TABLE, ConOut) == 64 &&
              offsetof(EFI_SYSTEM_TABLE, RuntimeServices) == 88 &&
              offsetof(EFI_SYSTEM_TABLE, ConfigurationTable) == 112 && sizeof(EFI_SYSTEM_TABLE) == 120);
#define EFI_SYSTEM_TABLE_SIGNATURE 0x5453595320494249ULL
// Major version in the upper half, minor in the lower: (2 << 16) | 70 = 0x00020046, which compares
// correctly as one integer.
#define EFI_2_70_SYSTEM_TABLE_REVISION ((2U << 16) | 70U)
#define EFI_SPECIFICATION_VERSION EFI_2_70_SYSTEM_TABLE_REVISION

// The image entry point every image exports.
typedef EFI_STATUS(EFIAPI *EFI_IMAGE_ENTRY_POINT)(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
// Called by UnloadImage; returning an error keeps the image loaded.
typedef EFI_STATUS(EFIAPI *EFI_IMAGE_UNLOAD)(EFI_HANDLE ImageHandle);

// PE subsystem numbers, also the hosted image ABI's EfiImageSubsystem values.
#define EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION 10
#define EFI_IMAGE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER 11
#define EFI_IMAGE_SUBSYSTEM_EFI_RUNTIME_DRIVER 12
