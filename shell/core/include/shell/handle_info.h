// Handle index numbers and handle relations: the short numbers that commands show and
// take for handles (printed in hexadecimal), the handle lists by protocol, and the
// classification of every handle relative to a driver and/or a controller from the
// protocols on it and the open-protocol information.
//
// Index numbers are handed out on first sight and never reused while the shell runs: the
// first look-up numbers every existing handle 1..N in the firmware's order, a handle
// created later gets the next number when it is first seen. Every array returned here is
// pool memory that the caller frees.
#pragma once
#include "efi/system_table.h"

// Relationship bits, one 64-bit word per handle (ClassifyHandles).
namespace Rel {
constexpr UINT64 Image = 0x002;            // Loaded Image
constexpr UINT64 BindingDriver = 0x004;    // Driver Binding
constexpr UINT64 ManagingDriver = 0x008;   // opened a protocol of the controller BY_DRIVER or BY_CHILD_CONTROLLER
constexpr UINT64 ChildCreator = 0x010;     // opened a protocol BY_CHILD_CONTROLLER
constexpr UINT64 Configurable = 0x020;     // Driver Configuration (2)
constexpr UINT64 Diagnosable = 0x040;      // Driver Diagnostics (2)
constexpr UINT64 Named = 0x080;            // Component Name (2)
constexpr UINT64 Device = 0x100;           // Device Path, or with Parent, Managed or Child
constexpr UINT64 Parent = 0x200;           // holds the given controller as a child
constexpr UINT64 Managed = 0x400;          // managed by the given driver, or the given controller itself
constexpr UINT64 Child = 0x800;            // a child created by the given driver (or of the given controller)
constexpr UINT64 All = 0xFFE;
}  // namespace Rel

// Numbers every handle of the firmware 1..N. An error of the handle search is returned
// (the list then stays empty and counts as built).
EFI_STATUS BuildHandleIndexList();
// Frees the list (tear-down); the next look-up builds it afresh.
VOID FreeHandleIndexList();

// The handle of that number; null for an unknown number and for a handle that is gone.
EFI_HANDLE HandleFromIndex(UINT64 Index);
// The number of the handle (a new one for a handle not seen before); 0 for null and for a
// handle that is gone.
UINT64 IndexFromHandle(EFI_HANDLE Handle);

// Null-terminated arrays of the handles that carry the protocol (every handle for a null
// Guid), or that carry any of a null-terminated list of protocols (each handle once, in
// the order of the list, then of the firmware's answer). Null when there is none.
EFI_HANDLE *CollectHandlesForGuid(const EFI_GUID *Guid);
EFI_HANDLE *CollectHandlesForGuids(const EFI_GUID *const *Guids);

// Every handle of the firmware (*Handles) with its relationship bits (*Bits), relative to
// Driver and/or Controller (either may be null). Count, Handles and Bits are the caller's.
EFI_STATUS ClassifyHandles(EFI_HANDLE Driver, EFI_HANDLE Controller, UINTN *Count, EFI_HANDLE **Handles,
                           UINT64 **Bits);
// The handles whose bits hold every bit of Mask (0: all), in the firmware's order;
// EFI_NOT_FOUND when none. Array (optional) receives a null-terminated array.
EFI_STATUS SelectHandlesByMask(EFI_HANDLE Driver, EFI_HANDLE Controller, UINT64 Mask, UINTN *Count,
                               EFI_HANDLE **Array);
// As SelectHandlesByMask, refusing a mask with bit 0 or bits above Rel::Child, or with
// Rel::Child and no driver (EFI_INVALID_PARAMETER).
EFI_STATUS SelectRelatedHandles(EFI_HANDLE Driver, EFI_HANDLE Controller, UINT64 Mask, UINTN *Count,
                                EFI_HANDLE **Array);
// The children of Controller created by the drivers that manage it. *Array (optional) is
// null when there are none.
EFI_STATUS ListControllerChildren(EFI_HANDLE Controller, UINTN *Count, EFI_HANDLE **Array);

// The driver's name from its Component Name 2 (else Component Name) protocol in the best
// of Language and "PlatformLang"; the protocol's own string, not to be freed. Null when
// there is none.
CHAR16 *GetDriverDisplayName(EFI_HANDLE Driver, const CHAR8 *Language);
