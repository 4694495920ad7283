// edit: the full-screen text editor. It sets up the widgets and the file buffer, loads
// the file, then runs a polling loop: the mouse, one key without waiting, a redraw of
// what changed.
#include "EditorStrings.h"
#include "base/globals.h"
#include "base/guards.h"
#include "base/pool.h"
#include "base/string.h"
#include "editor_strings.h"
#include "editors/widgets.h"
#include "efi/protocol/simple_text_output.h"
#include "main_editor.h"
#include "shell/client_library.h"
#include "shell/command_kit.h"
#include "support/hii.h"

// Runs the text editor from start to finish, with gEditor holding the screen size, saved colours,
// mouse and exit flag. EditCommandMain publishes the strings, checks the arguments, has
// StartEditor set up the widgets and loads the file, then stays in RunLoop until a command sets
// Exit or memory runs out. CleanUp follows both a failed set-up and a finished session. The string
// package must outlive all printing, so it is withdrawn last on each way out.
EFI_HII_HANDLE gEditHiiHandle;
// The state is global, so StartEditor resets it to defaults at the start of a run.
MainEditor gEditor;

namespace {

constexpr const CHAR16 *Name = u"edit";
using EditKit = CommandSetKit<gEditHiiHandle, EditToken::UnknownFlag>;

// The entry with a null command ends the table. Two of the keys lead to the same FileTypeCommand.
const EditorMenuItem MenuItems[] = {
    {0x0B, GoToLineCommand},   {0x0C, SaveFileCommand},       {0x0D, ExitCommand},
    {0x0E, SearchCommand},     {0x0F, SearchReplaceCommand},  {0x10, CutLineCommand},
    {0x11, PasteLineCommand},  {0x12, OpenFileCommand},       {0x13, FileTypeCommand},
    {0x14, FileTypeCommand},   {0, nullptr},
};

// Index = the key's character: Ctrl-E 5 ... Ctrl-U 21.
const EditorCommand ControlKeys[ControlKeyCount] = {
    nullptr,         nullptr,        nullptr,          nullptr,          nullptr,
    HelpCommand,     SearchCommand,  GoToLineCommand,  nullptr,          nullptr,
    nullptr,         CutLineCommand, nullptr,          nullptr,          nullptr,
    OpenFileCommand, nullptr,        ExitCommand,      SearchReplaceCommand, SaveFileCommand,
    FileTypeCommand, PasteLineCommand, nullptr,        nullptr,          nullptr,
    nullptr,         nullptr,
};

// Without a current directory, the first entry of "path" up to its first '\' serves.
VOID TakeDirectoryFromPath() {
  EFI_SHELL_PROTOCOL *shell = gClient.Shell;
  // A current directory that is already set is left alone.
  if (shell == nullptr || ClientGetCurDir(nullptr) != nullptr) return;
  const CHAR16 *path = ClientGetEnv(u"path");
  // The first three characters are skipped, so a value no longer than that has nothing to offer.
  if (path == nullptr || StrLen(path) <= 3) return;
  // The text is cut in place below, which must not happen to the environment's own string.
  PoolPtr<CHAR16> dir(StrDuplicate(path + 3));
  if (!dir) return;
  if (CHAR16 *semicolon = StrChr(dir.Get(), u';')) *semicolon = 0;
  if (CHAR16 *slash = StrChr(dir.Get(), u'\\')) slash[1] = 0;
  if (dir[0] != 0) shell->SetCurDir(nullptr, dir.Get());
}

VOID FindMouse() {
  EFI_SIMPLE_POINTER_PROTOCOL *mouse = nullptr;
  // A pointer on the console's own handle is preferred; otherwise the first handle that yields the
  // protocol is used.
  if (EFI_ERROR(gBS->HandleProtocol(gST->ConsoleInHandle, &gEfiSimplePointerProtocolGuid,
                                    reinterpret_cast<VOID **>(&mouse)))) {
    mouse = nullptr;
    UINTN count = 0;
    EFI_HANDLE *handles = nullptr;
    if (!EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &gEfiSimplePointerProtocolGuid, nullptr, &count, &handles))) {
      for (UINTN i = 0; i < count && mouse == nullptr; ++i) {
        if (EFI_ERROR(gBS->HandleProtocol(handles[i], &gEfiSimplePointerProtocolGuid,
                                          reinterpret_cast<VOID **>(&mouse))))
          mouse = nullptr;
      }
      FreePool(handles);
    }
  }
  // The reset in StartEditor left MouseSupported clear, so RunLoop then skips the mouse.
  if (mouse == nullptr) return;
  gEditor.Mouse = mouse;
  gEditor.MouseAccumulatorX = gEditor.MouseAccumulatorY = 0;
  gEditor.MouseSupported = TRUE;
}

// The set-up in order; the message of the step that failed, or 0.
UINT16 StartEditor() {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out = gST->ConOut;
  // Comes before everything else, because it would wipe the saved attribute, the screen size and
  // the mouse found below.
  gEditor = MainEditor{};
  // Taken before the editor draws in its own colours; EditCommandMain puts it back at the end.
  gEditor.SavedAttribute = static_cast<UINTN>(out->Mode->Attribute);
  gEditor.SavedMode = out->Mode->Mode;
  UINTN columns = 80, rows = 25;
  if (EFI_ERROR(out->QueryMode(out, static_cast<UINTN>(out->Mode->Mode), &columns, &rows))) {
    // Set again in case the failed query wrote to either variable.
    columns = 80;
    rows = 25;
  }
  gEditor.Columns = columns;
  gEditor.Rows = rows;
  FindMouse();
  if (EFI_ERROR(SetTitleText(u"UEFI EDIT"))) return EditToken::InitTitleBar;
  if (EFI_ERROR(LoadMenuTable(MenuItems, ControlKeys))) return EditToken::InitMainMenu;
  if (EFI_ERROR(StatusBarInit())) return EditToken::InitStatusBar;
  InputBarInit();
  if (EFI_ERROR(FileBufferInit())) return EditToken::InitFileBuffer;
  out->EnableCursor(out, TRUE);
  return 0;
}

// Also runs when StartEditor stopped halfway, so what is called here must accept parts that were
// never set up. It may print, which needs the string package to be still published.
VOID CleanUp() {
  TitleBarCleanup();
  StatusBarCleanup();
  InputBarCleanup();
  MenuCleanup();
  if (EFI_ERROR(FileBufferCleanup())) EditKit::Print(EditToken::CleanupFailed);
  FreeLine(gEditor.Clipboard);
  gEditor.Clipboard = nullptr;
  FreePool(gEditor.LastDrawnName);
  gEditor.LastDrawnName = nullptr;
}

EFI_STATUS RunLoop() {
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL *in = gST->ConIn;
  EFI_STATUS status = EFI_SUCCESS;
  while (status != EFI_OUT_OF_RESOURCES && !gEditor.Exit) {
    // Records the state as last drawn before input changes it, giving Redraw something to compare
    // with.
    TakeLastDrawn();
    if (gEditor.MouseSupported) {
      EFI_SIMPLE_POINTER_STATE state{};
      // GetState returns an error when the pointer hasn't changed since the last call, so the
      // mouse is applied only on news.
      if (!EFI_ERROR(gEditor.Mouse->GetState(gEditor.Mouse, &state))) {
        ApplyMouse(state);
        gEditor.MouseMoved = TRUE;
      }
    }
    EFI_INPUT_KEY key{};
    // ReadKeyStroke doesn't wait. Having no key is reported as an error, which the else branch
    // turns back into success so that the loop goes on.
    status = in->ReadKeyStroke(in, &key);
    if (!EFI_ERROR(status)) {
      gEditor.MouseMoved = TRUE;
      status = DispatchControlKey(key);
      // EFI_NOT_FOUND means that no control command took the key, so it is handled as movement or
      // text.
      if (status == EFI_NOT_FOUND) status = HandleKey(key);
      // The general message is used only when the command left no text of its own.
      if (EFI_ERROR(status) && status != EFI_OUT_OF_RESOURCES && StatusText()[0] == 0)
        SetStatusText(u"Disk Error. Try Again");
    } else {
      status = EFI_SUCCESS;
    }
    // Leaves before drawing, as Redraw's result could otherwise replace the out-of-memory status.
    if (status == EFI_OUT_OF_RESOURCES) break;
    EFI_STATUS drawn = Redraw();
    if (EFI_ERROR(drawn)) status = drawn;
  }
  return status;
}

}  // namespace

SHELL_STATUS EFIAPI EditCommandMain(EFI_HANDLE, EFI_SYSTEM_TABLE *) {
  // Published first because even argument errors are printed from this package.
  gEditHiiHandle = PublishPackageList(&EditorStringsGuid, gImageHandle, EditorStrings, nullptr);
  if (gEditHiiHandle == nullptr) return SHELL_OUT_OF_RESOURCES;
  CommandArgs args;
  SHELL_STATUS result = SHELL_SUCCESS;
  if (!EditKit::Start({Name}, args, &result)) {
    WithdrawPackageList(gEditHiiHandle);
    return result;
  }
  if (args.Count() > 1) {
    EditKit::Print(EditToken::TooManyArguments, Name);
    WithdrawPackageList(gEditHiiHandle);
    return SHELL_INVALID_PARAMETER;
  }
  TakeDirectoryFromPath();

  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out = gST->ConOut;
  EFI_STATUS status = EFI_SUCCESS;
  if (UINT16 failure = StartEditor()) {
    EditKit::Print(failure);
    // StartEditor turns the cursor on as its last step, so a failure before that may leave it
    // hidden.
    out->EnableCursor(out, TRUE);
    EditKit::Print(EditToken::InitFailed);
    CleanUp();
    WithdrawPackageList(gEditHiiHandle);
    return SHELL_OUT_OF_RESOURCES;
  }
  // Without an argument, the name already in gFileBuffer.FileName is used.
  if (args.Count() == 1) SetTextFileName(args.At(1));
  status = ReadTextFile(gFileBuffer.FileName, FALSE);
  if (!EFI_ERROR(status)) {
    // The first pass has nothing on screen to compare with, so a full redraw is forced.
    gEditor.RedrawScreen = TRUE;
    out->ClearScreen(out);
    TakeLastDrawn();
    status = Redraw();
    if (!EFI_ERROR(status)) status = RunLoop();
  }

  PoolPtr<CHAR16> message;
  // CleanUp shuts down the status bar, so its text is copied while it is still there. When memory
  // has run out the copy is not attempted and a fixed message is printed.
  if (status != EFI_OUT_OF_RESOURCES) message.Reset(StrDuplicate(StatusText()));
  CleanUp();
  // Set before the clear, because ClearScreen fills with the current background colour.
  out->SetAttribute(out, gEditor.SavedAttribute);
  out->ClearScreen(out);
  out->EnableCursor(out, TRUE);
  if (status == EFI_OUT_OF_RESOURCES) {
    EditKit::Print(EditToken::NoMemory, Name);
  } else if (EFI_ERROR(status)) {
    // The last status text explains the failure better than a general message, which is kept for
    // when there is none.
    if (message && message[0] != 0) {
      EditKit::Print(EditToken::EditorError, message.Get());
    } else {
      EditKit::Print(EditToken::UnknownError);
    }
  }
  WithdrawPackageList(gEditHiiHandle);
  gEditHiiHandle = nullptr;
  return CommandStatusOf(status);
}
