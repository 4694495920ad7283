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
#include "shell/number_text.h"
#include "support/hii.h"

// Runs the hexedit command from its arguments to its exit code. HexeditCommandMain publishes the
// strings, lets ParseArguments fill a HexTarget, sets up the widgets in StartEditor, loads a file,
// disk or memory buffer into gHex, draws once and stays in RunLoop until Exit is set or memory
// runs out. From StartEditor on, success and failure share one way out: CleanUp, the saved text
// attribute, a clear screen, the error message if there is one, and withdrawal of the strings. The
// string handle has to stay valid until the last message is printed.
EFI_HII_HANDLE gHexHiiHandle;
HexEditor gHexEditor;

namespace {

constexpr const CHAR16 *Name = u"hexedit";
using HexKit = CommandSetKit<gHexHiiHandle, HexToken::UnknownFlag>;

// The flags are plain switches; the name and numbers that go with them are positional arguments.
const ArgSpec HexFlags[] = {{u"-f", ArgSwitch}, {u"-d", ArgSwitch}, {u"-m", ArgSwitch}, {nullptr, ArgTableEnd}};

const EditorMenuItem MenuItems[] = {
    {0x0B, HexGoToOffsetCommand}, {0x0C, HexSaveCommand},  {0x0D, HexExitCommand},
    {0x0E, HexSelectStartCommand}, {0x0F, HexSelectEndCommand}, {0x10, HexCutCommand},
    {0x11, HexPasteCommand},      {0x12, HexOpenFileCommand}, {0x13, HexOpenDiskCommand},
    {0x14, HexOpenMemoryCommand}, {0, nullptr},
};

// Index = the key's character: Ctrl-D 4 ... Ctrl-X 24; Tab (Ctrl-I) and Enter (Ctrl-M)
// open a disk and memory.
const EditorCommand ControlKeys[ControlKeyCount] = {
    nullptr, nullptr, nullptr, nullptr, HexSelectEndCommand, HexHelpCommand, nullptr, HexGoToOffsetCommand,
    nullptr, HexOpenDiskCommand, nullptr, nullptr, nullptr, HexOpenMemoryCommand, nullptr, HexOpenFileCommand, nullptr,
    HexExitCommand, nullptr, HexSaveCommand, HexSelectStartCommand, nullptr, HexPasteCommand, nullptr,
    HexCutCommand, nullptr, nullptr,
};

// The set-up in order; the message of the step that failed, or 0.
UINT16 StartEditor() {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out = gST->ConOut;
  gHexEditor = HexEditor{};
  // Has to follow the reset of gHexEditor, which would wipe it, and come before the editor draws,
  // since it is what the screen is set back to at the end.
  gHexEditor.SavedAttribute = static_cast<UINTN>(out->Mode->Attribute);
  UINTN columns = 80, rows = 25;
  if (EFI_ERROR(out->QueryMode(out, static_cast<UINTN>(out->Mode->Mode), &columns, &rows))) {
    // Set again in case the failed query changed one of them.
    columns = 80;
    rows = 25;
  }
  gHexEditor.Columns = columns;
  gHexEditor.Rows = rows;
  if (EFI_ERROR(SetTitleText(u"UEFI HEXEDIT"))) return HexToken::InitTitleBar;
  if (EFI_ERROR(LoadMenuTable(MenuItems, ControlKeys))) return HexToken::InitMainMenu;
  if (EFI_ERROR(StatusBarInit())) return HexToken::InitStatusBar;
  InputBarInit();
  // Overwrites the pointers without freeing them, which relies on CleanUp having emptied gHex
  // after an earlier run.
  gHex = HexBuffer{};
  gHex.Line = gHex.Byte = 1;
  gHex.HighNibble = TRUE;
  gHex.DisplayRow = 2;
  gHex.LowVisible = 1;
  return 0;
}

// Leaves gHexEditor alone, because the caller still needs SavedAttribute from it. The status text
// must be copied before this runs.
VOID CleanUp() {
  TitleBarCleanup();
  StatusBarCleanup();
  InputBarCleanup();
  MenuCleanup();
  FreePool(gHex.Data);
  FreePool(gHex.FileName);
  FreePool(gHex.DiskName);
  FreePool(gHex.Clipboard);
  gHex = HexBuffer{};
}

// Disk and memory buffers are written back at their size: warn once when it changes.
VOID CheckFixedSize() {
  if (gHex.Kind != HexKindDisk && gHex.Kind != HexKindMemory) return;
  // Returning to the fixed size arms the warning again: removing a byte warns once, further edits
  // stay quiet, and after the byte is put back the next change warns anew.
  if (gHex.Size == HexFixedSize()) {
    gHexEditor.SizeWarned = FALSE;
  } else if (!gHexEditor.SizeWarned) {
    SetStatusText(u"Disk/Mem Buffer Length should not be changed");
    gHexEditor.SizeWarned = TRUE;
  }
}

EFI_STATUS RunLoop() {
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL *in = gST->ConIn;
  EFI_STATUS status = EFI_SUCCESS;
  while (status != EFI_OUT_OF_RESOURCES && !gHexEditor.Exit) {
    // Remembered before the key is handled, so that the status bar is refreshed only when the
    // cursor moved.
    const UINT64 line = gHex.Line, byte = gHex.Byte;
    EFI_INPUT_KEY key{};
    status = in->ReadKeyStroke(in, &key);
    if (EFI_ERROR(status)) {
      // Nothing typed: wait for the next key rather than spin.
      UINTN index = 0;
      gBS->WaitForEvent(1, &in->WaitForKey, &index);
      // An empty key queue is no failure; clearing the status keeps it from reaching the caller.
      status = EFI_SUCCESS;
      continue;
    }
    status = DispatchControlKey(key);
    // EFI_NOT_FOUND means the key is no control command. Scan codes up to 10 are then characters
    // (0), arrows and the paging and editing keys, and 0x0B to 0x16 are F1 to F12.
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
    // The general text is used only when the command left no message of its own.
    if (EFI_ERROR(status) && status != EFI_OUT_OF_RESOURCES && StatusText()[0] == 0)
      SetStatusText(u"Disk Error. Try Again");
    if (status == EFI_OUT_OF_RESOURCES || gHexEditor.Exit) break;
    // Runs before HexRedraw so that its warning appears with this redraw.
    CheckFixedSize();
    if (line != gHex.Line || byte != gHex.Byte) StatusBarWantRefresh();
    HexRedraw();
  }
  return status;
}

// Name owns its text and stays empty for memory, which is described by First and Count alone.
struct HexTarget {
  UINT32 Kind;
  PoolPtr<CHAR16> Name;  // the file or the device
  UINT64 First;          // the first block or the memory offset
  UINT64 Count;          // the block count or the memory size
};

// Returns FALSE in every case, so that ParseArguments can print, set the result and leave in one
// statement.
BOOLEAN Refuse(UINT16 Token, SHELL_STATUS *Result, const CHAR16 *Argument = nullptr) {
  if (Argument != nullptr) {
    HexKit::Print(Token, Name, Argument);
  } else {
    HexKit::Print(Token, Name);
  }
  *Result = SHELL_INVALID_PARAMETER;
  return FALSE;
}

// What to edit, from the arguments; Result is set when the command ends here.
BOOLEAN ParseArguments(const CommandArgs &Args, HexTarget &Target, SHELL_STATUS *Result) {
  const UINTN count = Args.Count();
  const BOOLEAN disk = Args.Has(u"-d"), memory = Args.Has(u"-m");
  // Counts the switches given; -d together with -m makes 2 and is refused.
  if ((disk ? 1 : 0) + (memory ? 1 : 0) + (Args.Has(u"-f") ? 1 : 0) > 1) return Refuse(HexToken::TooManyArguments, Result);
  if (disk || memory) {
    // A disk takes device, first block and count; memory takes offset and size. The two numbers
    // therefore start at argument 2 or 1.
    const UINTN wanted = disk ? 3 : 2;
    if (count < wanted) return Refuse(HexToken::TooFewArguments, Result);
    if (count > wanted) return Refuse(HexToken::TooManyArguments, Result);
    const UINTN first = disk ? 2 : 1;
    Target.First = TextToNumberOrMax(Args.At(first));
    Target.Count = TextToNumberOrMax(Args.At(first + 1));
    if (disk) {
      if (Target.First == NoPosition || Target.Count == NoPosition)
        return Refuse(HexToken::MissingArgument, Result, u"-d");
      Target.Kind = HexKindDisk;
      Target.Name.Reset(StrDuplicate(Args.At(1)));
    } else {
      // An address that does not fit in 32 bits is refused, not cut to its low bits.
      if (Target.First > 0xFFFFFFFFull) return Refuse(HexToken::InvalidArgument, Result, Args.At(1));
      if (Target.Count == NoPosition || Target.Count == 0) return Refuse(HexToken::InvalidArgument, Result, Args.At(2));
      Target.Kind = HexKindMemory;
      // Leaves early because the shared test of Name below would take the missing name for a
      // failed allocation.
      return TRUE;
    }
  } else if (Args.Has(u"-f") || count > 0) {
    if (count < 1) return Refuse(HexToken::TooFewArguments, Result);
    if (count > 1) return Refuse(HexToken::TooManyArguments, Result);
    if (!IsValidEditName(Args.At(1))) return Refuse(HexToken::InvalidArgument, Result, Args.At(1));
    if (ClientGetCurDir(nullptr) == nullptr) return Refuse(HexToken::NoCurrentDirectory, Result);
    Target.Kind = HexKindFile;
    Target.Name.Reset(StrDuplicate(Args.At(1)));
  } else {
    // Without arguments this ends with SHELL_NOT_FOUND, whereas Refuse would set
    // SHELL_INVALID_PARAMETER.
    if (ClientGetCurDir(nullptr) == nullptr) {
      HexKit::Print(HexToken::NoCurrentDirectory, Name);
      *Result = SHELL_NOT_FOUND;
      return FALSE;
    }
    Target.Kind = HexKindFile;
    Target.Name.Reset(MakeNewFileName(u"bin"));
  }
  // One test for the three ways a name is made above; null means the text could not be allocated.
  if (!Target.Name) {
    HexKit::Print(HexToken::NoMemory, Name);
    *Result = SHELL_OUT_OF_RESOURCES;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

SHELL_STATUS EFIAPI HexeditCommandMain(EFI_HANDLE, EFI_SYSTEM_TABLE *) {
  // Comes first because even the messages about bad arguments are taken from this package.
  gHexHiiHandle = PublishPackageList(&HexEditorStringsGuid, gImageHandle, HexEditorStrings, nullptr);
  if (gHexHiiHandle == nullptr) return SHELL_OUT_OF_RESOURCES;
  CommandArgs args;
  SHELL_STATUS result = SHELL_SUCCESS;
  HexTarget target{};
  // ParseArguments runs only if Start succeeded. Nothing of the editor is set up yet, so only the
  // strings have to be undone.
  if (!HexKit::Start({Name, HexFlags}, args, &result) || !ParseArguments(args, target, &result)) {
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
    if (target.Kind == HexKindDisk) {
      status = LoadHexDisk(target.Name.Get(), target.First, target.Count, FALSE);
    } else if (target.Kind == HexKindMemory) {
      status = LoadHexMemory(target.First, target.Count, FALSE);
    } else {
      status = LoadHexFile(target.Name.Get(), FALSE);
    }
    if (!EFI_ERROR(status)) {
      gHexEditor.RedrawScreen = TRUE;
      StatusBarWantRefresh();
      // RunLoop redraws only after a key, so the first picture has to be drawn here.
      status = HexRedraw();
      if (!EFI_ERROR(status)) status = RunLoop();
    }
  }

  PoolPtr<CHAR16> message;
  // Copied now because CleanUp tears down the status bar. When memory has run out the copy is
  // skipped, as a fixed message is printed instead.
  if (status != EFI_OUT_OF_RESOURCES) message.Reset(StrDuplicate(StatusText()));
  CleanUp();
  // Set before ClearScreen so that the screen is cleared in the shell's own colours.
  out->SetAttribute(out, gHexEditor.SavedAttribute);
  out->ClearScreen(out);
  out->EnableCursor(out, TRUE);
  if (status == EFI_OUT_OF_RESOURCES) {
    HexKit::Print(HexToken::NoMemory, Name);
  } else if (EFI_ERROR(status)) {
    // The copy is null if duplicating it failed, in which case the general message is printed.
    if (message && message[0] != 0) {
      HexKit::Print(HexToken::EditorError, message.Get());
    } else {
      HexKit::Print(HexToken::UnknownError);
    }
  }
  WithdrawPackageList(gHexHiiHandle);
  gHexHiiHandle = nullptr;
  // Whatever the error was, the exit code is SHELL_UNSUPPORTED; the printed message tells the
  // cases apart.
  return EFI_ERROR(status) ? SHELL_UNSUPPORTED : SHELL_SUCCESS;
}
