// bcfg add, addp, addh: a new active option from a file's or a handle's device path,
// under the first unused number, inserted into the order.
#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "base/pool.h"
#include "bcfg_command.h"
#include "efi/global_variable.h"
#include "support/device_path.h"
#include "support/print.h"

namespace {

// Turns the handle number into a path for the new option. A boot option needs a controller handle
// with a device path and gets a copy of that path; a driver option needs a handle that is neither,
// and takes the path of its loaded image. On success the caller owns *Path.
SHELL_STATUS PathFromHandleIndex(const BcfgOperation &Op, EFI_DEVICE_PATH_PROTOCOL **Path) {
  *Path = nullptr;
  EFI_HANDLE handle = HandleOfIndex(Op.HandleIndex);
  if (handle == nullptr) return SHELL_INVALID_PARAMETER;
  BOOLEAN controller = IsControllerHandle(handle);
  EFI_DEVICE_PATH_PROTOCOL *devicePath = GetHandleDevicePath(handle);
  if (Op.Target == BcfgTarget::Boot) {
    if (!controller || devicePath == nullptr) {
      BcfgKit::Print(BcfgToken::HandleHasNoPath, BcfgName, static_cast<UINT32>(Op.HandleIndex));
      return SHELL_INVALID_PARAMETER;
    }
    *Path = DuplicateDevicePath(devicePath);
    return *Path != nullptr ? SHELL_SUCCESS : SHELL_OUT_OF_RESOURCES;
  }
  // A driver option names a driver image, never a device.
  if (controller || devicePath != nullptr) {
    BcfgKit::Print(BcfgToken::InvalidArgument, BcfgName, u"Handle Number");
    return SHELL_INVALID_PARAMETER;
  }
  *Path = LoadedImagePath(handle);
  return *Path != nullptr ? SHELL_SUCCESS : SHELL_NOT_FOUND;
}

BOOLEAN InOrder(const BcfgOperation &Op, UINT64 Number) {
  for (UINTN i = 0; i < Op.Count; ++i)
    if (Op.Order[i] == Number) return TRUE;
  return FALSE;
}

}  // namespace

SHELL_STATUS BcfgAdd(const BcfgOperation &Op) {
  // addh needs a handle number other than 0; add and addp need a file name.
  if (Op.Type == BcfgType::Addh ? Op.HandleIndex == 0 : Op.FileName == nullptr) return SHELL_INVALID_PARAMETER;
  const CHAR16 *description = Op.Description != nullptr ? Op.Description : u"";

  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> path;
  SHELL_STATUS status = Op.Type == BcfgType::Addh ? PathFromHandleIndex(Op, path.Receive())
                                                  : PathFromFile(Op.FileName, Op.Type == BcfgType::Addp, path.Receive());
  if (status != SHELL_SUCCESS) return status;

  // Unused: neither in the order nor an option variable that exists outside it.
  const LoadOptionKind kind = KindOf(Op.Target);
  // Takes the lowest free number. 0xFFFF is never assigned: reaching it means that every number
  // below is taken.
  UINT64 number = 0;
  while (number < 0xFFFF && (InOrder(Op, number) || LoadOptionVariableExists(kind, number))) ++number;
  if (number == 0xFFFF) {
    BcfgKit::Print(BcfgToken::NoUnusedNumber, BcfgName);
    return SHELL_INVALID_PARAMETER;
  }
  BcfgKit::Print(BcfgToken::Target, static_cast<UINT32>(number));

  CHAR16 name[LoadOptionNameLength];
  FormatLoadOptionName(kind, number, name);
  PoolPtr<VOID> data;
  UINTN size = 0;
  // The option variable is written before the order, so the order never names an option that is
  // yet to be created.
  if (EFI_ERROR(SerializeLoadOption(LOAD_OPTION_ACTIVE, description, path.Get(), nullptr, 0, data.Receive(), &size)) ||
      EFI_ERROR(SetLoadOptionVariable(kind, name, size, data.Get()))) {
    BcfgKit::Print(BcfgToken::CannotSet, BcfgName, name);
    return SHELL_INVALID_PARAMETER;
  }

  const CHAR16 *orderName = LoadOptionOrderName(kind);
  // A position at or past the end appends.
  UINTN position = Op.Number1 < Op.Count ? static_cast<UINTN>(Op.Number1) : Op.Count;
  PoolPtr<UINT16> order(AllocateZeroPoolOf<UINT16>(Op.Count + 1));
  EFI_STATUS written = EFI_OUT_OF_RESOURCES;
  if (order) {
    if (Op.Count != 0) {
      // Copies the entries before and after the gap. Inserting number 4 at position 1 of {1, 2, 3}
      // copies 1 to the front and 2, 3 to slots 2 and 3, giving {1, 4, 2, 3} once the gap is
      // filled.
      CopyMem(order.Get(), Op.Order, position * sizeof(UINT16));
      CopyMem(order.Get() + position + 1, Op.Order + position, (Op.Count - position) * sizeof(UINT16));
    }
    order[position] = static_cast<UINT16>(number);
    written = WriteLoadOptionOrder(kind, order.Get(), Op.Count + 1);
  }
  // Also reached when the allocation above failed, since written starts as EFI_OUT_OF_RESOURCES.
  if (EFI_ERROR(written)) {
    // An option no order names is not left behind.
    gRT->SetVariable(name, &gEfiGlobalVariableGuid, 0, 0, nullptr);
    BcfgKit::Print(BcfgToken::CannotWrite, BcfgName, orderName);
    return SHELL_INVALID_PARAMETER;
  }
  // Shows the position really used, which is the old count when a larger one was typed.
  PrintToConsole(u"bcfg: Add %s as %x\n", name, static_cast<UINT32>(position));
  return SHELL_SUCCESS;
}
