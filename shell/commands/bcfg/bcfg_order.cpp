// bcfg rm and mv: positions in the order.
#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "base/pool.h"
#include "bcfg_command.h"
#include "efi/global_variable.h"

// Removes or moves one entry of the boot or driver order. Both operations edit a pool copy, leave
// Op.Order as it was, and write the whole copy back. Positions index the order directly, so they
// must already be below Count, which also means the order has at least one entry.
SHELL_STATUS BcfgRemove(const BcfgOperation &Op) {
  const LoadOptionKind kind = KindOf(Op.Target);
  const UINTN position = static_cast<UINTN>(Op.Number1);
  CHAR16 name[LoadOptionNameLength];
  FormatLoadOptionName(kind, Op.Order[position], name);

  // The order goes first: an option no order names is harmless, an entry without its
  // option is not.
  PoolPtr<UINT16> order(static_cast<UINT16 *>(AllocateCopyPool(Op.Count * sizeof(UINT16), Op.Order)));
  EFI_STATUS status = EFI_OUT_OF_RESOURCES;
  if (order) {
    // With Order {3, 1, 2} and position 1, one entry shifts left and {3, 2} is written. For the
    // last position the length is 0.
    CopyMem(order.Get() + position, order.Get() + position + 1, (Op.Count - position - 1) * sizeof(UINT16));
    status = WriteLoadOptionOrder(kind, order.Get(), Op.Count - 1);
  }
  if (EFI_ERROR(status)) {
    BcfgKit::Print(BcfgToken::CannotWrite, BcfgName, LoadOptionOrderName(kind));
    return SHELL_INVALID_PARAMETER;
  }
  // A size of 0 makes SetVariable delete the variable.
  status = gRT->SetVariable(name, &gEfiGlobalVariableGuid, 0, 0, nullptr);
  // An entry whose option was already gone is removed all the same.
  if (EFI_ERROR(status) && status != EFI_NOT_FOUND) {
    BcfgKit::Print(BcfgToken::CannotWrite, BcfgName, name);
    return SHELL_INVALID_PARAMETER;
  }
  return SHELL_SUCCESS;
}

SHELL_STATUS BcfgMove(const BcfgOperation &Op) {
  PoolPtr<UINT16> order(static_cast<UINT16 *>(AllocateCopyPool(Op.Count * sizeof(UINT16), Op.Order)));
  if (!order) return SHELL_OUT_OF_RESOURCES;
  const UINTN from = static_cast<UINTN>(Op.Number1);
  const UINTN to = static_cast<UINTN>(Op.Number2);
  UINT16 moving = order[from];
  // The entries between the two positions shift by one: {A, B, C, D} from 0 to 2 gives {B, C, A,
  // D}, and from 3 to 1 gives {A, D, B, C}. Source and destination overlap, so CopyMem has to cope
  // with that. Equal positions shift nothing.
  if (from < to) {
    CopyMem(order.Get() + from, order.Get() + from + 1, (to - from) * sizeof(UINT16));
  } else {
    CopyMem(order.Get() + to + 1, order.Get() + to, (from - to) * sizeof(UINT16));
  }
  order[to] = moving;
  const LoadOptionKind kind = KindOf(Op.Target);
  if (EFI_ERROR(WriteLoadOptionOrder(kind, order.Get(), Op.Count))) {
    BcfgKit::Print(BcfgToken::CannotWrite, BcfgName, LoadOptionOrderName(kind));
    return SHELL_INVALID_PARAMETER;
  }
  return SHELL_SUCCESS;
}
