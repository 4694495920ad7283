// reset: restarts the platform cold (the default, "-c") or warm ("-w"), or shuts it down
// ("-s"), with the flag's text as reset data; "-fwui" asks the firmware to show its setup
// screen at the next boot.
#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "base/pool.h"
#include "base/string.h"
#include "efi/global_variable.h"
#include "file_commands.h"
#include "support/variable.h"

namespace {

constexpr const CHAR16 *CommandName = u"reset";

const ArgSpec ResetFlags[] = {
    {u"-w", ArgValue}, {u"-s", ArgValue}, {u"-c", ArgValue}, {u"-fwui", ArgSwitch}, {nullptr, ArgTableEnd}};

constexpr UINT64 BootToFirmwareUi = 0x0000000000000001ULL;  // EFI_OS_INDICATIONS_BOOT_TO_FW_UI
constexpr UINT32 OsIndicationsAttributes =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

// A 64-bit global variable; FALSE when it cannot be read.
BOOLEAN ReadIndications(const CHAR16 *Name, UINT64 *Value) {
  PoolPtr<UINT8> data;
  UINTN size = 0;
  VOID *buffer = nullptr;
  EFI_STATUS status = ReadVariableToPool(Name, &gEfiGlobalVariableGuid, &buffer, &size);
  data.Reset(static_cast<UINT8 *>(buffer));
  if (EFI_ERROR(status)) return FALSE;
  *Value = 0;
  CopyMem(Value, data.Get(), size < sizeof(*Value) ? size : sizeof(*Value));
  return TRUE;
}

// Sets the boot-to-setup indication when the firmware offers it. FALSE when the
// indications cannot be read or written.
BOOLEAN RequestFirmwareUi() {
  UINT64 supported = 0;
  if (!ReadIndications(u"OsIndicationsSupported", &supported)) return FALSE;
  if ((supported & BootToFirmwareUi) == 0) return TRUE;
  UINT64 indications = 0;
  if (!ReadIndications(u"OsIndications", &indications)) indications = 0;
  indications |= BootToFirmwareUi;
  return !EFI_ERROR(gRT->SetVariable(u"OsIndications", &gEfiGlobalVariableGuid, OsIndicationsAttributes,
                                     sizeof(indications), &indications));
}

}  // namespace

SHELL_STATUS EFIAPI ResetCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  CommandArgs args;
  SHELL_STATUS status = SHELL_SUCCESS;
  if (!FileKit::Start({CommandName, ResetFlags}, args, &status)) return status;
  if (args.Has(u"-?")) return SHELL_SUCCESS;
  const BOOLEAN warm = args.Has(u"-w");
  const BOOLEAN shutdown = args.Has(u"-s");
  const BOOLEAN cold = args.Has(u"-c");
  // The conflicts are refused before anything is written.
  if (args.Count() > 0 || (warm && (shutdown || cold)) || (shutdown && cold)) {
    FileKit::Print(FileToken::TooManyArguments, CommandName);
    return SHELL_INVALID_PARAMETER;
  }
  if (args.Has(u"-fwui") && !RequestFirmwareUi()) return SHELL_UNSUPPORTED;

  EFI_RESET_TYPE type = warm ? EfiResetWarm : shutdown ? EfiResetShutdown : EfiResetCold;
  const CHAR16 *data = args.Value(warm ? u"-w" : shutdown ? u"-s" : u"-c");
  gRT->ResetSystem(type, EFI_SUCCESS, data != nullptr ? StrSize(data) : 0, const_cast<CHAR16 *>(data));
  // A reset that comes back did not happen.
  FileKit::Print(FileToken::StatusMessage, CommandName, EFI_DEVICE_ERROR);
  return SHELL_DEVICE_ERROR;
}
