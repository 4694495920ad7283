// What the shell runs before its prompt: the file named on its command line, or the
// startup script after a countdown that Escape skips.
#include "base/globals.h"
#include "base/guards.h"
#include "base/pool.h"
#include "base/string.h"
#include "efi/protocol/simple_text_input.h"
#include "efi/protocol/simple_text_output.h"
#include "shell/client_files.h"
#include "shell/client_library.h"
#include "shell/command_line.h"
#include "shell/command_registration.h"
#include "shell/path_text.h"
#include "shell/script_engine.h"
#include "shell/shell_info.h"
#include "shell/shell_protocol.h"
#include "shell/shell_strings.h"
#include "startup/startup_steps.h"
#include "support/device_path.h"

namespace {

constexpr UINT16 ScanEscape = 0x17;

EFI_STATUS RunNamedFile() {
  PoolPtr<CHAR16> line(StrDuplicate(gShellInfo.FileToRun));
  if (!line) return EFI_OUT_OF_RESOURCES;
  if (gShellInfo.FileOptions != nullptr) {
    CHAR16 *text = line.Release();
    if (AppendGrowString(&text, nullptr, u" ", 0) == nullptr ||
        AppendGrowString(&text, nullptr, gShellInfo.FileOptions, 0) == nullptr)
      return EFI_OUT_OF_RESOURCES;
    line.Reset(text);
  }
  EFI_STATUS code = EFI_SUCCESS;
  EFI_STATUS status = ProcessCommandLine(line.Get(), &code);
  // An exit the file asked for itself stands (toggling it would take it back); otherwise
  // the shell ends with what the file returned.
  if (HasStartOption(StartOption::Exit) && !gCommandSupport.ExitPending) {
    ToggleExitRequest(ShellBatchIsActive(), code);
  }
  return status;
}

// Counts down from the delay; TRUE (and the key) when a key was read before the end.
bool CountDown(EFI_INPUT_KEY *Key) {
  gST->ConOut->EnableCursor(gST->ConOut, FALSE);
  bool read = false;
  for (UINT64 n = gShellInfo.Delay; n >= 1 && !read; --n) {
    PrintShellStringAt(0, gST->ConOut->Mode->CursorRow, ShellToken::StartupCountdown, static_cast<UINT32>(n));
    gBS->Stall(1000000);
    if (!HasStartOption(StartOption::NoConsoleIn) && !EFI_ERROR(gST->ConIn->ReadKeyStroke(gST->ConIn, Key)))
      read = true;
  }
  PrintShellString(ShellToken::LineEnd);
  gST->ConOut->EnableCursor(gST->ConOut, TRUE);
  return read;
}

// The startup script beside the shell's own image: its first mapping, its directory and
// "startup.nsh". Null when the image's device has no mapping.
CHAR16 *StartupScriptBesideShell() {
  if (gShellInfo.OwnDevicePath == nullptr || gShellInfo.ShellProtocol == nullptr) return nullptr;
  // The look-up moves the pointer it is given: a copy keeps ours.
  EFI_DEVICE_PATH_PROTOCOL *walker = gShellInfo.OwnDevicePath;
  const CHAR16 *maps = gShellInfo.ShellProtocol->GetMapFromDevicePath(&walker);
  if (maps == nullptr) return nullptr;
  PoolPtr<CHAR16> name(StrDuplicate(maps));
  if (!name) return nullptr;
  if (CHAR16 *semicolon = StrChr(name.Get(), u';')) *semicolon = u'\0';
  CHAR16 *text = name.Release();
  if (gShellInfo.OwnFilePath != nullptr && gShellInfo.OwnFilePath->Type == MEDIA_DEVICE_PATH &&
      gShellInfo.OwnFilePath->SubType == MEDIA_FILEPATH_DP) {
    auto *file = reinterpret_cast<const FILEPATH_DEVICE_PATH *>(gShellInfo.OwnFilePath);
    UINTN node_length = DeviceNodeLength(gShellInfo.OwnFilePath);
    UINTN length = node_length > SIZE_OF_FILEPATH_DEVICE_PATH
                       ? (node_length - SIZE_OF_FILEPATH_DEVICE_PATH) / sizeof(CHAR16) : 0;
    if (length != 0 && AppendGrowString(&text, nullptr, file->PathName, length) == nullptr) return nullptr;
  }
  DropLastPathComponent(text);
  if (AppendGrowString(&text, nullptr, u"startup.nsh", 0) == nullptr) return nullptr;
  return text;
}

EFI_STATUS RunStartupScript() {
  EFI_INPUT_KEY key{};
  if (CountDown(&key) && key.ScanCode == ScanEscape && key.UnicodeChar == 0) return EFI_SUCCESS;
  PoolPtr<CHAR16> name(StartupScriptBesideShell());
  if (!name || EFI_ERROR(CheckPlainFileName(name.Get()))) name.Reset(SearchFileOnPath(u"startup.nsh"));
  if (!name) return EFI_SUCCESS;
  if (EFI_ERROR(CheckPlainFileName(name.Get()))) return EFI_INVALID_PARAMETER;
  return RunScript(name.Get(), u"", gShellInfo.ShellParameters);
}

}  // namespace

EFI_STATUS RunStartupWork() {
  if (!HasStartOption(StartOption::Startup) && gShellInfo.FileToRun != nullptr) return RunNamedFile();
  if (HasStartOption(StartOption::Startup) || !HasStartOption(StartOption::NoStartup)) return RunStartupScript();
  return EFI_SUCCESS;
}
