// Two dynamic commands for the shell's tests. They reach the shell only through what
// the dynamic-command protocol hands them, as any outside image would.
//
//   testcmd [CODE] [WORD...]   shows "argc=N" and each "argv[i]=<text>", returns CODE
//   probe setenv NAME VALUE v|nv        SetEnv, shows its status
//   probe setenvlong NAME COUNT v|nv    SetEnv of COUNT 'x' characters
//   probe getenv NAME                   GetEnvEx: "value=<text> attributes=N" or "value=null"
//   probe envnames                      GetEnv(NULL): each name in brackets
//   probe setalias COMMAND ALIAS|- replace|keep v|nv
//   probe getalias NAME|-               GetAlias: "alias=<text> volatile=N" or "alias=null"
//   probe state                         BatchIsActive, IsRootShell, page break, versions
//   probe curdir                        GetCurDir(NULL), SetCurDir(NULL, "fs0:")
//   probe devicename                    GetDeviceName of the console input's handle (the output
//                                       is the shell's logger)
//   probe controllername                GetDeviceName of the driver's own controller
//
// The driver also manages one controller of its own (opened BY_DRIVER, named through
// Component Name 2 as "Probe Controller").
#include "base/globals.h"
#include "base/number.h"
#include "base/pool.h"
#include "base/string.h"
#include "efi/protocol/component_name2.h"
#include "efi/protocol/driver_binding.h"
#include "efi/protocol/shell_dynamic_command.h"
#include "efi/protocol/simple_text_output.h"
#include "efi_test/probe_print.h"
#include "support/print.h"

namespace {

// The controller this driver manages: a handle with a private protocol of its own.
constexpr EFI_GUID ProbeControllerGuid = EFI_GUID_INIT(0x5d1f2a90, 0x7c3e, 0x4b61, 0x9a, 0x0d, 0x2e, 0x6b, 0x41, 0xc8,
                                                       0x73, 0x15);
EFI_HANDLE ProbeController;
UINT32 ProbeControllerInterface;

EFI_STATUS EFIAPI NotSupported(EFI_DRIVER_BINDING_PROTOCOL *, EFI_HANDLE, EFI_DEVICE_PATH_PROTOCOL *) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI NoStop(EFI_DRIVER_BINDING_PROTOCOL *, EFI_HANDLE, UINTN, EFI_HANDLE *) { return EFI_UNSUPPORTED; }
EFI_DRIVER_BINDING_PROTOCOL DriverBinding = {NotSupported, NotSupported, NoStop, 0x10, nullptr, nullptr};

EFI_STATUS EFIAPI DriverName(EFI_COMPONENT_NAME2_PROTOCOL *, const CHAR8 *, CHAR16 **Name) {
  *Name = const_cast<CHAR16 *>(u"Probe Driver");
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI ControllerName(EFI_COMPONENT_NAME2_PROTOCOL *, EFI_HANDLE Controller, EFI_HANDLE Child,
                                 const CHAR8 *Language, CHAR16 **Name) {
  if (Controller != ProbeController || Child != nullptr || Language == nullptr) return EFI_UNSUPPORTED;
  *Name = const_cast<CHAR16 *>(u"Probe Controller");
  return EFI_SUCCESS;
}
EFI_COMPONENT_NAME2_PROTOCOL ComponentName = {DriverName, ControllerName, const_cast<CHAR8 *>("en-US")};

// PrintToConsole cuts at 320 characters; long values are shown by their length.
using efi_test::Show;

UINT64 NumberOf(const CHAR16 *Text) {
  UINT64 value = 0;
  StrDecimalToUint64(Text, nullptr, &value);
  return value;
}

bool Is(const CHAR16 *Text, const CHAR16 *Word) { return Text != nullptr && StrCmp(Text, Word) == 0; }

SHELL_STATUS EFIAPI TestCommand(EFI_SHELL_DYNAMIC_COMMAND_PROTOCOL *, EFI_SYSTEM_TABLE *,
                                EFI_SHELL_PARAMETERS_PROTOCOL *Parameters, EFI_SHELL_PROTOCOL *) {
  Show(u"argc=%d\r\n", static_cast<UINT32>(Parameters->Argc));
  for (UINTN i = 0; i < Parameters->Argc; ++i) Show(u"argv[%d]=<%s>\r\n", static_cast<UINT32>(i), Parameters->Argv[i]);
  return Parameters->Argc > 1 ? static_cast<SHELL_STATUS>(NumberOf(Parameters->Argv[1])) : SHELL_SUCCESS;
}

VOID ShowValue(const CHAR16 *Label, const CHAR16 *Value) {
  if (Value == nullptr) {
    Show(u"%s=null\r\n", Label);
  } else if (StrLen(Value) > 200) {
    Show(u"%s=<%d characters>\r\n", Label, static_cast<UINT32>(StrLen(Value)));
  } else {
    Show(u"%s=<%s>\r\n", Label, Value);
  }
}

SHELL_STATUS Probe(EFI_SHELL_PROTOCOL *Shell, CHAR16 **Argv, UINTN Argc) {
  const CHAR16 *what = Argc > 1 ? Argv[1] : u"";
  const CHAR16 *a = Argc > 2 ? Argv[2] : nullptr;
  const CHAR16 *b = Argc > 3 ? Argv[3] : nullptr;
  const CHAR16 *c = Argc > 4 ? Argv[4] : nullptr;
  const CHAR16 *d = Argc > 5 ? Argv[5] : nullptr;
  if (Is(what, u"setenv")) {
    Show(u"status=%r\r\n", Shell->SetEnv(a, Is(b, u"-") ? u"" : b, Is(c, u"v")));
  } else if (Is(what, u"setenvlong")) {
    UINT64 count = NumberOf(b);
    auto *value = static_cast<CHAR16 *>(AllocateZeroPool((count + 1) * sizeof(CHAR16)));
    if (value == nullptr) return SHELL_OUT_OF_RESOURCES;
    for (UINT64 i = 0; i < count; ++i) value[i] = u'x';
    Show(u"status=%r\r\n", Shell->SetEnv(a, value, Is(c, u"v")));
    FreePool(value);
  } else if (Is(what, u"getenv")) {
    UINT32 attributes = 0;
    const CHAR16 *value = Shell->GetEnvEx(a, &attributes);
    ShowValue(u"value", value);
    if (value != nullptr) Show(u"attributes=%d\r\n", attributes);
  } else if (Is(what, u"envnames")) {
    const CHAR16 *names = Shell->GetEnv(nullptr);
    for (const CHAR16 *name = names; name != nullptr && *name != u'\0'; name += StrLen(name) + 1)
      Show(u"[%s]", name);
    Show(u"\r\n");
  } else if (Is(what, u"setalias")) {
    Show(u"status=%r\r\n", Shell->SetAlias(a, Is(b, u"-") ? nullptr : b, Is(c, u"replace"), Is(d, u"v")));
  } else if (Is(what, u"getalias")) {
    BOOLEAN is_volatile = FALSE;
    const CHAR16 *alias = Shell->GetAlias(Is(a, u"-") ? nullptr : a, &is_volatile);
    ShowValue(u"alias", alias);
    if (alias != nullptr && !Is(a, u"-")) Show(u"volatile=%d\r\n", static_cast<UINT32>(is_volatile));
  } else if (Is(what, u"state")) {
    Show(u"batch=%d root=%d", static_cast<UINT32>(Shell->BatchIsActive()), static_cast<UINT32>(Shell->IsRootShell()));
    Shell->EnablePageBreak();
    Show(u" pagebreak=%d", static_cast<UINT32>(Shell->GetPageBreak()));
    Shell->DisablePageBreak();
    Show(u",%d version=%d.%d\r\n", static_cast<UINT32>(Shell->GetPageBreak()), Shell->MajorVersion, Shell->MinorVersion);
  } else if (Is(what, u"curdir")) {
    ShowValue(u"curdir", Shell->GetCurDir(nullptr));
    Show(u"setcurdir=%r\r\n", Shell->SetCurDir(nullptr, u"fs0:"));
  } else if (Is(what, u"devicename")) {
    CHAR16 *name = nullptr;
    Show(u"none=%r", Shell->GetDeviceName(gST->ConsoleInHandle, 0, nullptr, &name));
    EFI_STATUS status = Shell->GetDeviceName(gST->ConsoleInHandle, EFI_DEVICE_NAME_USE_DEVICE_PATH, nullptr, &name);
    Show(u" path=%r", status);
    if (name != nullptr) {
      Show(u" <%s>", name);
      FreePool(name);
    }
    Show(u"\r\n");
  } else if (Is(what, u"controllername")) {
    CHAR16 *name = nullptr;
    Show(u"status=%r", Shell->GetDeviceName(ProbeController, EFI_DEVICE_NAME_USE_COMPONENT_NAME, "en-US", &name));
    if (name != nullptr) {
      Show(u" <%s>", name);
      FreePool(name);
    }
    Show(u"\r\n");
  } else {
    Show(u"probe: what?\r\n");
    return SHELL_INVALID_PARAMETER;
  }
  return SHELL_SUCCESS;
}

SHELL_STATUS EFIAPI ProbeCommand(EFI_SHELL_DYNAMIC_COMMAND_PROTOCOL *, EFI_SYSTEM_TABLE *,
                                 EFI_SHELL_PARAMETERS_PROTOCOL *Parameters, EFI_SHELL_PROTOCOL *Shell) {
  return Probe(Shell, Parameters->Argv, Parameters->Argc);
}

CHAR16 *EFIAPI NoHelp(EFI_SHELL_DYNAMIC_COMMAND_PROTOCOL *, const CHAR8 *) { return nullptr; }

EFI_SHELL_DYNAMIC_COMMAND_PROTOCOL TestCommandProtocol = {u"testcmd", TestCommand, NoHelp};
EFI_SHELL_DYNAMIC_COMMAND_PROTOCOL ProbeCommandProtocol = {u"probe", ProbeCommand, NoHelp};

// Installs the driver's protocols on its image handle and takes its controller.
EFI_STATUS ManageProbeController(EFI_HANDLE ImageHandle) {
  DriverBinding.ImageHandle = ImageHandle;
  DriverBinding.DriverBindingHandle = ImageHandle;
  EFI_HANDLE handle = ImageHandle;
  EFI_STATUS status = gBS->InstallProtocolInterface(&handle, &gEfiDriverBindingProtocolGuid, EFI_NATIVE_INTERFACE,
                                                    &DriverBinding);
  if (EFI_ERROR(status)) return status;
  status = gBS->InstallProtocolInterface(&handle, &gEfiComponentName2ProtocolGuid, EFI_NATIVE_INTERFACE, &ComponentName);
  if (EFI_ERROR(status)) return status;
  status = gBS->InstallProtocolInterface(&ProbeController, &ProbeControllerGuid, EFI_NATIVE_INTERFACE,
                                         &ProbeControllerInterface);
  if (EFI_ERROR(status)) return status;
  VOID *interface = nullptr;
  return gBS->OpenProtocol(ProbeController, &ProbeControllerGuid, &interface, ImageHandle, ProbeController,
                           EFI_OPEN_PROTOCOL_BY_DRIVER);
}

}  // namespace

extern "C" EFI_STATUS EFIAPI ShellProbeCommandsMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *) {
  EFI_STATUS managed = ManageProbeController(ImageHandle);
  if (EFI_ERROR(managed)) return managed;
  EFI_HANDLE test_handle = nullptr;
  EFI_STATUS status = gBS->InstallProtocolInterface(&test_handle, &gEfiShellDynamicCommandProtocolGuid,
                                                    EFI_NATIVE_INTERFACE, &TestCommandProtocol);
  if (EFI_ERROR(status)) return status;
  EFI_HANDLE probe_handle = nullptr;
  return gBS->InstallProtocolInterface(&probe_handle, &gEfiShellDynamicCommandProtocolGuid, EFI_NATIVE_INTERFACE,
                                       &ProbeCommandProtocol);
}
