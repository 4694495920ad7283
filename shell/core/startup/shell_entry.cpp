// The Shell image's entry: start-up in a fixed order, the work before the prompt, the
// prompt loop, and the tear-down in reverse.
#include "ShellStrings.h"
#include "base/globals.h"
#include "base/guards.h"
#include "base/pool.h"
#include "efi/protocol/loaded_image.h"
#include "efi/protocol/simple_text_output.h"
#include "shell/client_library.h"
#include "shell/command_line.h"
#include "shell/command_registration.h"
#include "shell/console_files.h"
#include "shell/console_logger.h"
#include "shell/environment_store.h"
#include "shell/handle_info.h"
#include "shell/mapping_list.h"
#include "shell/mappings.h"
#include "shell/protocol_names.h"
#include "shell/script_engine.h"
#include "shell/shell_info.h"
#include "shell/shell_protocol.h"
#include "shell/shell_strings.h"
#include "startup/startup_steps.h"
#include "support/device_path.h"
#include "support/hii.h"
#include "support/print.h"

namespace {

// The console input the shell replaced for "-noconsolein".
struct ReplacedConsoleIn {
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL *ConIn;
  EFI_HANDLE ConsoleInHandle;
  FileBackedTextIn *StandIn;
};

VOID ResetShellInfo() {
  gShellInfo.InsertMode = TRUE;
  gShellInfo.PageBreak = FALSE;
  gShellInfo.LoggerScreens = 3;
  gShellInfo.OwnDevicePath = nullptr;
  gShellInfo.OwnFilePath = nullptr;
  InitializeListHead(&gShellInfo.ReleaseList);
  InitializeListHead(&gShellInfo.History);
  InitializeListHead(&gShellInfo.Pipes);
  InitializeListHead(&gShellInfo.ReplacedShells);
}

EFI_STATUS LocateCollation() {
  VOID *interface = nullptr;
  if (!EFI_ERROR(gBS->LocateProtocol(&gEfiUnicodeCollation2ProtocolGuid, nullptr, &interface))) return EFI_SUCCESS;
  return gBS->LocateProtocol(&gEfiUnicodeCollationProtocolGuid, nullptr, &interface);
}

VOID RememberOwnPaths() {
  VOID *interface = nullptr;
  if (EFI_ERROR(gBS->HandleProtocol(gImageHandle, &gEfiLoadedImageProtocolGuid, &interface))) return;
  auto *image = static_cast<EFI_LOADED_IMAGE_PROTOCOL *>(interface);
  EFI_DEVICE_PATH_PROTOCOL *device = GetHandleDevicePath(image->DeviceHandle);
  gShellInfo.OwnDevicePath = device != nullptr ? DuplicateDevicePath(device) : nullptr;
  gShellInfo.OwnFilePath = image->FilePath != nullptr ? DuplicateDevicePath(image->FilePath) : nullptr;
}

VOID PrintBanner() {
  UINT32 major = gClient.Shell != nullptr ? gClient.Shell->MajorVersion : ShellMajorVersion;
  UINT32 minor = gClient.Shell != nullptr ? gClient.Shell->MinorVersion : ShellMinorVersion;
  PrintShellStringAt(0, gST->ConOut->Mode->CursorRow, ShellToken::BannerShell, u"Interactive", major, minor);
  PrintShellString(ShellToken::BannerVendor, u"Varnel");
  PrintShellString(ShellToken::BannerUefi, gST->Hdr.Revision >> 16, gST->Hdr.Revision & 0xFFFF, gST->FirmwareVendor,
                   gST->FirmwareRevision);
}

// The built-in aliases and the variables only the shell writes.
EFI_STATUS StoreBuiltinVariables() {
  for (AliasEntry &alias : BuiltinAliases()) SetAliasVariable(alias.Command, alias.Alias, TRUE);
  if (gCommandSupport.ProfilesText != nullptr) SetShellVariable(u"profiles", gCommandSupport.ProfilesText, TRUE);
  CHAR16 text[50];
  FormatTextBuffer(text, sizeof(text), u"%d", ShellSupportLevel);
  SetShellVariable(u"uefishellsupport", text, TRUE);
  FormatTextBuffer(text, sizeof(text), u"%d.%d", ShellMajorVersion, ShellMinorVersion);
  SetShellVariable(u"uefishellversion", text, TRUE);
  FormatTextBuffer(text, sizeof(text), u"%d.%d", gST->Hdr.Revision >> 16, gST->Hdr.Revision & 0xFFFF);
  return SetShellVariable(u"uefiversion", text, TRUE);
}

// "-noconsolein": console input reads from the NUL device.
EFI_STATUS ReplaceConsoleIn(ReplacedConsoleIn *Saved) {
  EFI_HANDLE handle = nullptr;
  FileBackedTextIn *stand_in = CreateFileBackedTextIn(&NullDeviceFile, TRUE, &handle);
  if (stand_in == nullptr) return EFI_OUT_OF_RESOURCES;
  *Saved = ReplacedConsoleIn{gST->ConIn, gST->ConsoleInHandle, stand_in};
  gST->ConIn = TextInOf(stand_in);
  gST->ConsoleInHandle = handle;
  UpdateSystemTableCrc();
  return EFI_SUCCESS;
}

VOID RestoreConsoleIn(ReplacedConsoleIn *Saved) {
  if (Saved->StandIn == nullptr) return;
  gST->ConIn = Saved->ConIn;
  gST->ConsoleInHandle = Saved->ConsoleInHandle;
  UpdateSystemTableCrc();
  FreeFileBackedTextIn(Saved->StandIn);
  Saved->StandIn = nullptr;
}

// Start-up steps from the string package on; each failure ends the start-up.
EFI_STATUS StartUp() {
  gShellInfo.HiiHandle = PublishPackageList(&ShellStringsGuid, gImageHandle, ShellStrings, nullptr);
  if (gShellInfo.HiiHandle == nullptr) return EFI_NOT_STARTED;
  EFI_STATUS status = InstallShellParameters();
  if (EFI_ERROR(status)) return status;
  // The steps whose status is dropped leave a shell that still runs: without its own
  // protocol instance a command binds to the one there is or reports its binding's error;
  // every command rebinds and starts its support itself (LocateCollation below ends the
  // start-up without collation); an environment cache that could not be read starts empty.
  InstallShellProtocol();
  RebindClientLibrary();
  InitCommandSupport();
  ReloadEnvCache();
  status = LocateCollation();
  if (EFI_ERROR(status)) return status;
  status = ParseStartOptions();
  if (EFI_ERROR(status)) return status;
  // Without default mappings a command finds no mapping and says so; "nonesting" only
  // informs; "map" reports its own failure.
  CreateDefaultMappings();
  SetShellVariable(u"nonesting", HasStartOption(StartOption::NoNest) ? u"True" : u"False", TRUE);
  RememberOwnPaths();
  if (!HasStartOption(StartOption::NoVersion)) PrintBanner();
  if (!HasStartOption(StartOption::NoMap)) ProcessCommandLine(u"map", nullptr);
  status = StoreBuiltinVariables();
  if (EFI_ERROR(status)) return status;
  return RegisterBreakKeys();
}

VOID TearDown() {
  FreePool(gShellInfo.OwnDevicePath);
  FreePool(gShellInfo.OwnFilePath);
  gShellInfo.OwnDevicePath = gShellInfo.OwnFilePath = nullptr;
  RemoveShellParameters();
  if (gShellInfo.ShellProtocol != nullptr) {
    if (ShellIsRootShell()) SetShellVariable(u"cwd", nullptr, TRUE);
    RestoreOlderShellInstances();
  }
  // The Ctrl-S keys are registered without the protocol too.
  UnregisterBreakKeys();
  FreeBufferList(&gShellInfo.ReleaseList);
  FreePool(gShellInfo.FileToRun);
  FreePool(gShellInfo.FileOptions);
  gShellInfo.FileToRun = gShellInfo.FileOptions = nullptr;
  if (gShellInfo.HiiHandle != nullptr) WithdrawPackageList(gShellInfo.HiiHandle);
  gShellInfo.HiiHandle = nullptr;
  FreeBufferList(&gShellInfo.History);
  RemoveConsoleLogger();
  FreeEnvCache();
}

// What every run ends with, a failed clear of the screen included.
VOID FinalCleanUp() {
  WithdrawCommandSets();
  FreeCommandSupport();
  FreeScriptStack();
  FreeMappings();
  FreeHandleIndexList();
  ForgetAllFilePaths();
  FreeRegisteredGuidNames();
  RemoveHandleInfoPackage();
  gCommandSupport.Collation = nullptr;
  UnbindClientLibrary(gImageHandle);
}

}  // namespace

extern "C" EFI_STATUS EFIAPI ShellEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  ConstructorList();
  EFI_STATUS status = gST->ConOut->ClearScreen(gST->ConOut);
  if (EFI_ERROR(status)) {
    FinalCleanUp();
    return status;
  }
  ResetShellInfo();
  gBS->SetWatchdogTimer(0, 0, 0, nullptr);
  status = InstallConsoleLogger();
  if (!EFI_ERROR(status)) {
    gST->ConOut->EnableCursor(gST->ConOut, TRUE);
    status = StartUp();
  }

  ReplacedConsoleIn console_in{};
  if (!EFI_ERROR(status) && HasStartOption(StartOption::NoConsoleIn)) status = ReplaceConsoleIn(&console_in);
  if (!EFI_ERROR(status)) {
    status = RunStartupWork();
    if (!HasStartOption(StartOption::Exit) && !HasStartOption(StartOption::NoConsoleIn) &&
        !gCommandSupport.ExitPending && !EFI_ERROR(status))
      RunPromptLoop();
  }
  RestoreConsoleIn(&console_in);

  TearDown();
  if (gCommandSupport.ExitPending) status = gCommandSupport.ExitStatusCode;
  FinalCleanUp();
  return status;
}
