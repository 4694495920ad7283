// The classification of every handle relative to a driver and/or a controller, from the
// protocols on each handle and who has them open, and the selections built on it.
#include "base/globals.h"
#include "base/guards.h"
#include "base/pool.h"
#include "efi/protocol/component_name.h"
#include "efi/protocol/component_name2.h"
#include "efi/protocol/device_path.h"
#include "efi/protocol/driver_binding.h"
#include "efi/protocol/driver_configuration.h"
#include "efi/protocol/driver_configuration2.h"
#include "efi/protocol/driver_diagnostics.h"
#include "efi/protocol/driver_diagnostics2.h"
#include "efi/protocol/loaded_image.h"
#include "shell/handle_info.h"

namespace {

// Marks every handle in the system with bits saying what it is and how it relates to a given
// driver, controller or both. ClassifyHandles takes one list of handles and a zeroed array of bits
// beside it, then ClassifyOne looks at the protocols on each handle and ApplyOpenInformation at
// who has them open. The selection functions run this afresh on each call and keep the handles
// that carry all wanted bits. Either handle may be null, which changes which relations are worked
// out.
constexpr UINTN NotFound = ~static_cast<UINTN>(0);

struct ProtocolBit {
  const EFI_GUID *Guid;
  UINT64 Bit;
};
// Several rows may give the same bit, so a driver with either version of a protocol is marked
// alike.
const ProtocolBit ProtocolBits[] = {
    {&gEfiLoadedImageProtocolGuid, Rel::Image},
    {&gEfiDriverBindingProtocolGuid, Rel::BindingDriver},
    {&gEfiDriverConfiguration2ProtocolGuid, Rel::Configurable},
    {&gEfiDriverConfigurationProtocolGuid, Rel::Configurable},
    {&gEfiDriverDiagnostics2ProtocolGuid, Rel::Diagnosable},
    {&gEfiDriverDiagnosticsProtocolGuid, Rel::Diagnosable},
    {&gEfiComponentName2ProtocolGuid, Rel::Named},
    {&gEfiComponentNameProtocolGuid, Rel::Named},
    {&gEfiDevicePathProtocolGuid, Rel::Device},
};

// The handles and their bits while one classification runs.
class Classification {
 public:
  // Borrows both arrays, which must have Count elements each and share the same order; nothing
  // here frees them.
  Classification(EFI_HANDLE *Handles, UINT64 *Bits, UINTN Count) : handles_(Handles), bits_(Bits), count_(Count) {}

  // Null and unlisted handles both give NotFound, which SetAt ignores, so callers need not test
  // the result.
  UINTN Position(EFI_HANDLE Handle) const {
    if (Handle == nullptr) return NotFound;
    for (UINTN i = 0; i < count_; ++i) {
      if (handles_[i] == Handle) return i;
    }
    return NotFound;
  }
  // A handle outside the list (gone since it was taken) gets nothing.
  VOID Set(EFI_HANDLE Handle, UINT64 Bits) {
    UINTN i = Position(Handle);
    if (i != NotFound) bits_[i] |= Bits;
  }
  VOID SetAt(UINTN Position, UINT64 Bits) {
    if (Position != NotFound) bits_[Position] |= Bits;
  }

 private:
  EFI_HANDLE *handles_;
  UINT64 *bits_;
  UINTN count_;
};

// Turns one open record of a protocol on Handle into bits. The record's agent is the driver that
// opened it; for a child open, its controller handle is the child. Bits may land on Handle, the
// agent or the child, and they are only ever added.
VOID ApplyOpenInformation(Classification &Result, EFI_HANDLE Handle, EFI_HANDLE Driver, UINTN DriverPosition,
                          EFI_HANDLE Controller, const EFI_OPEN_PROTOCOL_INFORMATION_ENTRY &Open) {
  const BOOLEAN byDriver = (Open.Attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) != 0;
  const BOOLEAN byChild = (Open.Attributes & EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER) != 0;
  // Driver alone: every handle this driver has open counts as managed by it, and its child opens
  // also reveal the children.
  if (Driver != nullptr && Controller == nullptr) {
    if (Open.AgentHandle != Driver) return;
    if (byDriver) {
      Result.Set(Handle, Rel::Device | Rel::Managed);
      Result.SetAt(DriverPosition, Rel::ManagingDriver);
    }
    if (byChild) {
      Result.Set(Handle, Rel::Device | Rel::Managed);
      Result.SetAt(DriverPosition, Rel::ManagingDriver | Rel::ChildCreator);
      Result.Set(Open.ControllerHandle, Rel::Device | Rel::Child);
    }
    return;
  }
  if (Controller == nullptr) return;
  // On any handle other than the controller, the one thing of interest is a child open naming the
  // controller as the child, which makes this handle its parent.
  if (Handle != Controller) {
    if (byChild && Open.ControllerHandle == Controller) Result.Set(Handle, Rel::Device | Rel::Parent);
    return;
  }
  // Controller alone: whichever agents hold it open are its drivers, and all children made on it
  // count.
  if (Driver == nullptr) {
    if (byDriver) Result.Set(Open.AgentHandle, Rel::ManagingDriver);
    if (byChild) {
      Result.Set(Open.AgentHandle, Rel::ManagingDriver | Rel::ChildCreator);
      Result.Set(Open.ControllerHandle, Rel::Device | Rel::Child);
    }
    return;
  }
  if (byDriver && Open.AgentHandle == Driver) Result.SetAt(DriverPosition, Rel::ManagingDriver);
  // With both given, any agent with a child open is marked as a creator, but only the children of
  // the requested driver are marked.
  if (byChild) {
    Result.Set(Open.AgentHandle, Rel::ManagingDriver | Rel::ChildCreator);
    if (Open.AgentHandle == Driver) Result.Set(Open.ControllerHandle, Rel::Device | Rel::Child);
  }
}

VOID ClassifyOne(Classification &Result, UINTN Position, EFI_HANDLE Handle, EFI_HANDLE Driver,
                 UINTN DriverPosition, EFI_HANDLE Controller) {
  EFI_GUID **protocols = nullptr;
  UINTN protocolCount = 0;
  // A handle that vanished after the list was taken fails here and keeps the bits it has.
  if (EFI_ERROR(gBS->ProtocolsPerHandle(Handle, &protocols, &protocolCount))) return;
  PoolPtr<EFI_GUID *> protocolBuffer(protocols);
  if (Handle == Controller) Result.SetAt(Position, Rel::Device | Rel::Managed);
  for (UINTN p = 0; p < protocolCount; ++p) {
    for (const ProtocolBit &row : ProtocolBits) {
      if (*row.Guid == *protocols[p]) Result.SetAt(Position, row.Bit);
    }
    // Without a driver or controller there is no relation to find, so the costlier open lookup is
    // skipped.
    if (Driver == nullptr && Controller == nullptr) continue;
    EFI_OPEN_PROTOCOL_INFORMATION_ENTRY *opens = nullptr;
    UINTN openCount = 0;
    if (EFI_ERROR(gBS->OpenProtocolInformation(Handle, protocols[p], &opens, &openCount))) continue;
    for (UINTN o = 0; o < openCount; ++o) {
      ApplyOpenInformation(Result, Handle, Driver, DriverPosition, Controller, opens[o]);
    }
    FreePool(opens);
  }
}

}  // namespace

// On success the caller owns both arrays and must free them; on failure the outputs are zero and
// null.
EFI_STATUS ClassifyHandles(EFI_HANDLE Driver, EFI_HANDLE Controller, UINTN *Count, EFI_HANDLE **Handles,
                           UINT64 **Bits) {
  if (Count == nullptr || Handles == nullptr || Bits == nullptr) return EFI_INVALID_PARAMETER;
  *Count = 0;
  *Handles = nullptr;
  *Bits = nullptr;
  UINTN count = 0;
  EFI_HANDLE *handles = nullptr;
  EFI_STATUS status = gBS->LocateHandleBuffer(AllHandles, nullptr, nullptr, &count, &handles);
  if (EFI_ERROR(status)) return status;
  UINT64 *bits = AllocateZeroPoolOf<UINT64>(count);
  if (bits == nullptr) {
    FreePool(handles);
    return EFI_OUT_OF_RESOURCES;
  }
  Classification result(handles, bits, count);
  UINTN driverPosition = result.Position(Driver);
  // A pass over one handle can set bits on others, earlier or later in the list, so no entry is
  // final until the loop ends.
  for (UINTN h = 0; h < count; ++h) ClassifyOne(result, h, handles[h], Driver, driverPosition, Controller);
  *Count = count;
  *Handles = handles;
  *Bits = bits;
  return EFI_SUCCESS;
}

// Array may be null when only the count is wanted. No match gives EFI_NOT_FOUND, and *Count stays
// 0 on every failure.
EFI_STATUS SelectHandlesByMask(EFI_HANDLE Driver, EFI_HANDLE Controller, UINT64 Mask, UINTN *Count,
                               EFI_HANDLE **Array) {
  if (Count == nullptr) return EFI_INVALID_PARAMETER;
  *Count = 0;
  if (Array != nullptr) *Array = nullptr;
  UINTN total = 0;
  EFI_HANDLE *handles = nullptr;
  UINT64 *bits = nullptr;
  EFI_STATUS status = ClassifyHandles(Driver, Controller, &total, &handles, &bits);
  if (EFI_ERROR(status)) return status;
  PoolPtr<EFI_HANDLE> handleBuffer(handles);
  PoolPtr<UINT64> bitBuffer(bits);
  UINTN selected = 0;
  for (UINTN i = 0; i < total; ++i) {
    // All bits of Mask must be present: for Device and Child together, a handle with only Device
    // is passed over. A zero Mask matches every handle.
    if ((bits[i] & Mask) == Mask) ++selected;
  }
  if (selected == 0) return EFI_NOT_FOUND;
  if (Array != nullptr) {
    // The extra zeroed element ends the array with a null handle.
    EFI_HANDLE *array = AllocateZeroPoolOf<EFI_HANDLE>(selected + 1);
    if (array == nullptr) return EFI_OUT_OF_RESOURCES;
    UINTN n = 0;
    for (UINTN i = 0; i < total; ++i) {
      if ((bits[i] & Mask) == Mask) array[n++] = handles[i];
    }
    *Array = array;
  }
  *Count = selected;
  return EFI_SUCCESS;
}

EFI_STATUS SelectRelatedHandles(EFI_HANDLE Driver, EFI_HANDLE Controller, UINT64 Mask, UINTN *Count,
                                EFI_HANDLE **Array) {
  // Children are asked for relative to a driver, so Child without one is refused, as are bits
  // outside the known set.
  if ((Mask & ~Rel::All) != 0 || ((Mask & Rel::Child) != 0 && Driver == nullptr)) return EFI_INVALID_PARAMETER;
  return SelectHandlesByMask(Driver, Controller, Mask, Count, Array);
}

// Works in two stages: find the drivers managing the controller, then collect the children each of
// them created on it. Finding none is still a success, with a zero count and a null array.
EFI_STATUS ListControllerChildren(EFI_HANDLE Controller, UINTN *Count, EFI_HANDLE **Array) {
  if (Count == nullptr) return EFI_INVALID_PARAMETER;
  *Count = 0;
  if (Array != nullptr) *Array = nullptr;
  UINTN allCount = 0;
  EFI_HANDLE *all = nullptr;
  // Only the number of handles is used, as an upper limit for the result; the list itself is freed
  // at once.
  if (EFI_ERROR(gBS->LocateHandleBuffer(AllHandles, nullptr, nullptr, &allCount, &all))) return EFI_NOT_FOUND;
  FreePool(all);
  PoolPtr<EFI_HANDLE> children(AllocateZeroPoolOf<EFI_HANDLE>(allCount + 1));
  if (!children) return EFI_NOT_FOUND;

  UINTN driverCount = 0;
  EFI_HANDLE *drivers = nullptr;
  UINTN found = 0;
  if (!EFI_ERROR(SelectHandlesByMask(nullptr, Controller, Rel::BindingDriver | Rel::ManagingDriver, &driverCount,
                                     &drivers))) {
    for (UINTN d = 0; d < driverCount; ++d) {
      UINTN childCount = 0;
      EFI_HANDLE *driverChildren = nullptr;
      if (EFI_ERROR(SelectRelatedHandles(drivers[d], Controller, Rel::Device | Rel::Child, &childCount,
                                         &driverChildren))) {
        continue;
      }
      // Handles may be created between the calls, so the copy also stops at the room reserved
      // above.
      for (UINTN c = 0; c < childCount && found < allCount; ++c) {
        BOOLEAN present = FALSE;
        // Two drivers may report the same child; it is kept once, at its first place.
        for (UINTN k = 0; k < found && !present; ++k) present = children[k] == driverChildren[c];
        if (!present) children[found++] = driverChildren[c];
      }
      FreePool(driverChildren);
    }
    FreePool(drivers);
  }
  *Count = found;
  // Release hands the array to the caller; in the other cases it is freed on return.
  if (Array != nullptr && found != 0) *Array = children.Release();
  return EFI_SUCCESS;
}
