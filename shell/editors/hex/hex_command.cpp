// hexedit: the full-screen hex editor. It reads its arguments, sets up the widgets, loads
// the buffer, then runs a polling loop: one key without waiting, a redraw.
#include "HexEditorStrings.h"
#include "base/globals.h"
#include "base/guards.h"
#include "base/pool.h"
#include "base/string.h"
#include "editors/text_buffer.h"
#include "editors/widgets.h"
#include "efi/protocol/simple_text_output.h"
#include "hex_editor.h"
#include "hex_strings.h"
#include "shell/client_library.h"
#include "shell/command_kit.h"
#include "support/hii.h"

EFI_HII_HANDLE gHexHiiHandle;
HexEditor gHexEditor;

namespace {

constexpr const CHAR16 *Name = u"hexedit";
using HexKit = CommandSetKit<gHexHiiHandle, HexToken::UnknownFlag>;

const ArgSpec HexFlags[] = {{u"-f", ArgSwitch}, {nullptr, ArgTableEnd}};

const EditorMenuItem MenuItems[] = {
    {0x0B, HexGoToOffsetCommand}, {0x0C, HexSaveCommand},  {0x0D, HexExitCommand},
    {0x0E, HexSelectStartCommand}, {0x0F, HexSelectEndCommand}, {0x10, HexCutCommand},
    {0x11, HexPasteCommand},      {0x12, HexOpenFileCommand}, {0, nullptr},
};

// Index = the key's character: Ctrl-D 4 ... Ctrl-X 24.
const EditorCommand ControlKeys[ControlKeyCount] = {
    nullptr, nullptr, nullptr, nullptr, HexSelectEndCommand, HexHelpCommand, nullptr, HexGoToOffsetCommand,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, HexOpenFileCommand, nullptr,
    HexExitCommand, nullptr, HexSaveCommand, HexSelectStartCommand, nullptr, HexPasteCommand, nullptr,
    HexCutCommand, nullptr, nullptr,
};

// The set-up in order; the message of the step that failed, or 0.
UINT16 StartEditor() {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out = gST->ConOut;
  gHexEditor = HexEditor{};
  gHexEditor.SavedAttribute = static_cast<UINTN>(out->Mode->Attribute);
  UINTN columns = 80, rows = 25;
  if (EFI_ERROR(out->QueryMode(out, static_cast<UINTN>(out->Mode->Mode), &columns, &rows))) {
    columns = 80;
    rows = 25;
  }
  gHexEditor.Columns = columns;
  gHexEditor.Rows = rows;
  if (EFI_ERROR(SetTitleText(u"UEFI HEXEDIT"))) return HexToken::InitTitleBar;
  if (EFI_ERROR(LoadMenuTable(MenuItems, ControlKeys))) return HexToken::InitMainMenu;
  if (EFI_ERROR(StatusBarInit())) return HexToken::InitStatusBar;
  InputBarInit();
  gHex = HexBuffer{};
  gHex.Line = gHex.Byte = 1;
  gHex.HighNibble = TRUE;
  gHex.DisplayRow = 2;
  gHex.LowVisible = 1;
  return 0;
}

VOID CleanUp() {
  TitleBarCleanup();
  StatusBarCleanup();
  InputBarCleanup();
  MenuCleanup();
  FreePool(gHex.Data);
  FreePool(gHex.FileName);
  FreePool(gHex.Clipboard);
  gHex = HexBuffer{};
}

EFI_STATUS RunLoop() {
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL *in = gST->ConIn;
  EFI_STATUS status = EFI_SUCCESS;
  while (status != EFI_OUT_OF_RESOURCES && !gHexEditor.Exit) {
    const UINT64 line = gHex.Line, byte = gHex.Byte;
    EFI_INPUT_KEY key{};
    status = in->ReadKeyStroke(in, &key);
    if (EFI_ERROR(status)) {
      // Nothing typed: wait for the next key rather than spin.
      UINTN index = 0;
      gBS->WaitForEvent(1, &in->WaitForKey, &index);
      status = EFI_SUCCESS;
      continue;
    }
    status = DispatchControlKey(key);
    if (status == EFI_NOT_FOUND) {
      if (key.ScanCode <= 10) {
        status = HexHandleKey(key);
      } else if (key.ScanCode >= 0x0B && key.ScanCode <= 0x16) {
        status = DispatchFunctionKey(key);
      } else {
        SetStatusText(u"Unknown Command");
        status = EFI_SUCCESS;
      }
    }
    if (EFI_ERROR(status) && status != EFI_OUT_OF_RESOURCES && StatusText()[0] == 0)
      SetStatusText(u"Disk Error. Try Again");
    if (status == EFI_OUT_OF_RESOURCES || gHexEditor.Exit) break;
    if (line != gHex.Line || byte != gHex.Byte) StatusBarWantRefresh();
    HexRedraw();
  }
  return status;
}

// The file to edit, from the arguments; Result is set when the command ends here.
BOOLEAN ParseArguments(const CommandArgs &Args, PoolPtr<CHAR16> &File, SHELL_STATUS *Result) {
  const UINTN count = Args.Count();
  const UINTN wanted = 1;
  if (Args.Has(u"-f") || count > 0) {
    if (count < wanted) {
      HexKit::Print(HexToken::TooFewArguments, Name);
      *Result = SHELL_INVALID_PARAMETER;
      return FALSE;
    }
    if (count > wanted) {
      HexKit::Print(HexToken::TooManyArguments, Name);
      *Result = SHELL_INVALID_PARAMETER;
      return FALSE;
    }
    if (!IsValidEditName(Args.At(1))) {
      HexKit::Print(HexToken::InvalidArgument, Name, Args.At(1));
      *Result = SHELL_INVALID_PARAMETER;
      return FALSE;
    }
    if (ClientGetCurDir(nullptr) == nullptr) {
      HexKit::Print(HexToken::NoCurrentDirectory, Name);
      *Result = SHELL_INVALID_PARAMETER;
      return FALSE;
    }
    File.Reset(StrDuplicate(Args.At(1)));
  } else {
    if (ClientGetCurDir(nullptr) == nullptr) {
      HexKit::Print(HexToken::NoCurrentDirectory, Name);
      *Result = SHELL_NOT_FOUND;
      return FALSE;
    }
    File.Reset(MakeNewFileName(u"bin"));
  }
  if (!File) {
    HexKit::Print(HexToken::NoMemory, Name);
    *Result = SHELL_OUT_OF_RESOURCES;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

SHELL_STATUS EFIAPI HexeditCommandMain(EFI_HANDLE, EFI_SYSTEM_TABLE *) {
  gHexHiiHandle = PublishPackageList(&HexEditorStringsGuid, gImageHandle, HexEditorStrings, nullptr);
  if (gHexHiiHandle == nullptr) return SHELL_OUT_OF_RESOURCES;
  CommandArgs args;
  SHELL_STATUS result = SHELL_SUCCESS;
  PoolPtr<CHAR16> file;
  if (!HexKit::Start({Name, HexFlags}, args, &result) || !ParseArguments(args, file, &result)) {
    WithdrawPackageList(gHexHiiHandle);
    gHexHiiHandle = nullptr;
    return result;
  }

  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out = gST->ConOut;
  EFI_STATUS status = EFI_SUCCESS;
  if (UINT16 failure = StartEditor()) {
    HexKit::Print(failure);
    out->ClearScreen(out);
    out->EnableCursor(out, TRUE);
    HexKit::Print(HexToken::InitFailed);
    status = EFI_LOAD_ERROR;
  } else {
    out->ClearScreen(out);
    out->EnableCursor(out, TRUE);
    status = LoadHexFile(file.Get(), FALSE);
    if (!EFI_ERROR(status)) {
      gHexEditor.RedrawScreen = TRUE;
      StatusBarWantRefresh();
      status = HexRedraw();
      if (!EFI_ERROR(status)) status = RunLoop();
    }
  }

  PoolPtr<CHAR16> message;
  if (status != EFI_OUT_OF_RESOURCES) message.Reset(StrDuplicate(StatusText()));
  CleanUp();
  out->SetAttribute(out, gHexEditor.SavedAttribute);
  out->ClearScreen(out);
  out->EnableCursor(out, TRUE);
  if (status == EFI_OUT_OF_RESOURCES) {
    HexKit::Print(HexToken::NoMemory, Name);
  } else if (EFI_ERROR(status)) {
    if (message && message[0] != 0) {
      HexKit::Print(HexToken::EditorError, message.Get());
    } else {
      HexKit::Print(HexToken::UnknownError);
    }
  }
  WithdrawPackageList(gHexHiiHandle);
  gHexHiiHandle = nullptr;
  return EFI_ERROR(status) ? SHELL_UNSUPPORTED : SHELL_SUCCESS;
}
