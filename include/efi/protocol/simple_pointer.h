// Simple Pointer protocol (mouse-like devices).
#pragma once
#include "efi/system_table.h"

// Declares how a relative pointing device is read: wait on WaitForInput, call GetState for
// movement and buttons, and scale the counts by the resolutions in Mode.
#define EFI_SIMPLE_POINTER_PROTOCOL_GUID \
  EFI_GUID_INIT(0x31878c87, 0x0b75, 0x11d5, 0x9a, 0x4f, 0x00, 0x90, 0x27, 0x3f, 0xc1, 0x4d)
inline constexpr EFI_GUID gEfiSimplePointerProtocolGuid = EFI_SIMPLE_POINTER_PROTOCOL_GUID;

struct EFI_SIMPLE_POINTER_STATE {
  // Counts moved since the previous GetState, not a position, so the caller must add them up. With
  // a resolution of 8, a movement of 200 is 200 / 8 = 25 mm.
  INT32 RelativeMovementX;
  INT32 RelativeMovementY;
  INT32 RelativeMovementZ;
  BOOLEAN LeftButton;
  BOOLEAN RightButton;
};
static_assert(offsetof(EFI_SIMPLE_POINTER_STATE, LeftButton) == 12 &&
              offsetof(EFI_SIMPLE_POINTER_STATE, RightButton) == 13 && sizeof(EFI_SIMPLE_POINTER_STATE) == 16);

// Resolutions in counts per millimetre; 0 means the axis is absent.
struct EFI_SIMPLE_POINTER_MODE {
  // Test for 0 before dividing by it.
  UINT64 ResolutionX;
  UINT64 ResolutionY;
  UINT64 ResolutionZ;
  // Here the flags tell whether a button exists; in the state record they tell whether it is
  // pressed.
  BOOLEAN LeftButton;
  BOOLEAN RightButton;
};
static_assert(offsetof(EFI_SIMPLE_POINTER_MODE, LeftButton) == 24 && sizeof(EFI_SIMPLE_POINTER_MODE) == 32);

struct EFI_SIMPLE_POINTER_PROTOCOL {
  EFI_STATUS(EFIAPI *Reset)(EFI_SIMPLE_POINTER_PROTOCOL *This, BOOLEAN ExtendedVerification);
  // Returns EFI_NOT_READY, not a zeroed state, when nothing changed since the last call.
  EFI_STATUS(EFIAPI *GetState)(EFI_SIMPLE_POINTER_PROTOCOL *This, EFI_SIMPLE_POINTER_STATE *State);
  EFI_EVENT WaitForInput;
  EFI_SIMPLE_POINTER_MODE *Mode;
};
static_assert(offsetof(EFI_SIMPLE_POINTER_PROTOCOL, WaitForInput) == 16 &&
              offsetof(EFI_SIMPLE_POINTER_PROTOCOL, Mode) == 24 && sizeof(EFI_SIMPLE_POINTER_PROTOCOL) == 32);
