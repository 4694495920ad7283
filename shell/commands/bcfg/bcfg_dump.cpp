// bcfg dump: every option of the order, with its optional data under -v. A stored option
// is checked before any of its fields is shown.
#include "base/guards.h"
#include "base/pool.h"
#include "bcfg_command.h"
#include "efi/global_variable.h"
#include "support/device_path_text.h"
#include "support/variable.h"

// Walks the order in sequence and prints each readable option's position, variable name,
// description and path text. An unreadable or corrupt option is reported and counted, and the loop
// goes on, so one bad entry does not hide the rest.
SHELL_STATUS BcfgDump(const BcfgOperation &Op) {
  if (Op.Count == 0) {
    BcfgKit::Print(BcfgToken::NoOptions);
    return SHELL_SUCCESS;
  }
  UINTN errors = 0;
  for (UINTN i = 0; i < Op.Count; ++i) {
    CHAR16 name[LoadOptionNameLength];
    FormatLoadOptionName(KindOf(Op.Target), Op.Order[i], name);
    PoolPtr<VOID> data;
    UINTN size = 0;
    if (EFI_ERROR(ReadVariableToPool(name, &gEfiGlobalVariableGuid, data.Receive(), &size))) {
      BcfgKit::Print(BcfgToken::CannotRead, BcfgName, name);
      ++errors;
      continue;
    }
    LoadOptionView view;
    if (EFI_ERROR(ParseLoadOptionData(data.Get(), size, &view))) {
      BcfgKit::Print(BcfgToken::VariableCorrupt, BcfgName, name);
      ++errors;
      continue;
    }
    PoolPtr<CHAR16> pathText(ConvertDevicePathToText(view.FilePath, TRUE, FALSE));
    // The option number shown is the position, not the number in the variable's name: with Order
    // {3, 1} the first line pairs 00 with Boot0003.
    BcfgKit::Print(BcfgToken::OptionLines, static_cast<UINT32>(i), name, view.Description, pathText.Get(),
                   static_cast<UINTN>(view.OptionalDataSize != 0 ? u'Y' : u'N'));
    if (Op.Verbose && view.OptionalDataSize != 0) PrintHexDump(2, 0, view.OptionalDataSize, view.OptionalData);
  }
  // One failed option is enough for a failing status, even when the others were printed.
  return errors != 0 ? SHELL_INVALID_PARAMETER : SHELL_SUCCESS;
}
