// "fileprobe": the Shell protocol's file members as an outside image calls them.
//
//   fileprobe open NAME r|w|rw|crw   OpenFileByName, then CloseFile
//   fileprobe create NAME            CreateFile (no attributes), then CloseFile
//   fileprobe delete NAME            DeleteFileByName
//   fileprobe devpath NAME           GetDevicePathFromFilePath, as text
//   fileprobe filepath NAME          that device path back through GetFilePathFromDevicePath
//   fileprobe find PATTERN           FindFiles: each entry's full and file name
//   fileprobe list PATTERN           OpenFileList, then RemoveDupInFileList, each entry's
//                                    full name and open status
//   fileprobe dir NAME               FindFilesInDir of the directory NAME
//   fileprobe maps NAME              GetDevicePathFromMap, GetMapFromDevicePath
#include "base/globals.h"
#include "base/list.h"
#include "base/pool.h"
#include "base/string.h"
#include "efi/protocol/file.h"
#include "efi/protocol/shell_dynamic_command.h"
#include "efi/protocol/simple_text_output.h"
#include "efi_test/probe_print.h"
#include "support/device_path_text.h"
#include "support/print.h"

namespace {

using FileInfoList = ListView<EFI_SHELL_FILE_INFO, &EFI_SHELL_FILE_INFO::Link>;

using efi_test::Show;

// A null Text matches no word, so an argument missing from the command line can be tested here
// without a check of its own.
bool Is(const CHAR16 *Text, const CHAR16 *Word) { return Text != nullptr && StrCmp(Text, Word) == 0; }

// Anything but r, w or rw ends in the create mode, a missing argument included: "open NAME" alone
// asks for create, read and write, just as crw does.
UINT64 ModeOf(const CHAR16 *Text) {
  if (Is(Text, u"r")) return EFI_FILE_MODE_READ;
  if (Is(Text, u"w")) return EFI_FILE_MODE_WRITE;
  if (Is(Text, u"rw")) return EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE;
  return EFI_FILE_MODE_CREATE | EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE;
}

// Path stays the caller's to free or keep; only the text made from it is freed here.
VOID ShowPath(const CHAR16 *Label, const EFI_DEVICE_PATH_PROTOCOL *Path) {
  if (Path == nullptr) {
    Show(u"%s=null\r\n", Label);
    return;
  }
  CHAR16 *text = ConvertDevicePathToText(Path, FALSE, FALSE);
  Show(u"%s=<%s>\r\n", Label, text != nullptr ? text : u"?");
  FreePool(text);
}

VOID ShowEntries(EFI_SHELL_FILE_INFO *List, BOOLEAN WithOpens) {
  if (List == nullptr) return;
  // List is the head of the chain and not an entry. The walk covers what is linked behind it, so a
  // head with nothing linked prints nothing.
  for (EFI_SHELL_FILE_INFO &entry : FileInfoList(&List->Link)) {
    if (WithOpens) {
      Show(u"entry=<%s> status=%r open=%d\r\n", entry.FullName, entry.Status,
           static_cast<UINT32>(entry.Handle != nullptr));
    } else {
      Show(u"entry=<%s> name=<%s>\r\n", entry.FullName, entry.FileName);
    }
  }
}

// The outcome of a shell call goes to the output and not into the return value: a delete that
// fails prints its error status and still returns SHELL_SUCCESS. Other codes come from an unknown
// word or from a failed allocation in "list".
SHELL_STATUS Probe(EFI_SHELL_PROTOCOL *Shell, CHAR16 **Argv, UINTN Argc) {
  // Argv[0] is the command's own name, so the operation is Argv[1]. Without one the empty text
  // matches no branch and ends in "what?".
  const CHAR16 *what = Argc > 1 ? Argv[1] : u"";
  const CHAR16 *a = Argc > 2 ? Argv[2] : nullptr;
  const CHAR16 *b = Argc > 3 ? Argv[3] : nullptr;
  if (Is(what, u"open")) {
    SHELL_FILE_HANDLE handle = nullptr;
    Show(u"status=%r\r\n", Shell->OpenFileByName(a, &handle, ModeOf(b)));
    // The handle decides whether to close, not the status; it starts as null so that a call that
    // sets nothing leaves nothing to close.
    if (handle != nullptr) Shell->CloseFile(handle);
  } else if (Is(what, u"create")) {
    SHELL_FILE_HANDLE handle = nullptr;
    Show(u"status=%r\r\n", Shell->CreateFile(a, 0, &handle));
    if (handle != nullptr) Shell->CloseFile(handle);
  } else if (Is(what, u"delete")) {
    Show(u"status=%r\r\n", Shell->DeleteFileByName(a));
  } else if (Is(what, u"devpath")) {
    EFI_DEVICE_PATH_PROTOCOL *path = Shell->GetDevicePathFromFilePath(a);
    ShowPath(u"path", path);
    FreePool(path);
  } else if (Is(what, u"filepath")) {
    EFI_DEVICE_PATH_PROTOCOL *path = Shell->GetDevicePathFromFilePath(a);
    // The second conversion needs the first one's result, so a path that could not be made shows
    // as "name=null". Both results are this function's to free.
    CHAR16 *name = path != nullptr ? Shell->GetFilePathFromDevicePath(path) : nullptr;
    Show(name != nullptr ? u"name=<%s>\r\n" : u"name=null\r\n", name);
    FreePool(name);
    FreePool(path);
  } else if (Is(what, u"find")) {
    EFI_SHELL_FILE_INFO *list = nullptr;
    Show(u"status=%r\r\n", Shell->FindFiles(a, &list));
    ShowEntries(list, FALSE);
    if (list != nullptr) Shell->FreeFileList(&list);
  } else if (Is(what, u"list")) {
    auto *list = static_cast<EFI_SHELL_FILE_INFO *>(AllocateZeroPool(sizeof(EFI_SHELL_FILE_INFO)));
    if (list == nullptr) return SHELL_OUT_OF_RESOURCES;
    // The head is linked to itself before use, because the calls below receive the list whatever
    // status OpenFileList reports.
    InitializeListHead(&list->Link);
    Show(u"status=%r\r\n", Shell->OpenFileList(a, EFI_FILE_MODE_READ, &list));
    // Runs before the entries are shown, so the output has the list as it stands after duplicates
    // are dropped.
    Show(u"dup=%r\r\n", Shell->RemoveDupInFileList(&list));
    ShowEntries(list, TRUE);
    Shell->FreeFileList(&list);
  } else if (Is(what, u"dir")) {
    SHELL_FILE_HANDLE handle = nullptr;
    EFI_STATUS status = Shell->OpenFileByName(a, &handle, EFI_FILE_MODE_READ);
    EFI_SHELL_FILE_INFO *list = nullptr;
    // FindFilesInDir needs the open directory handle. The one status line therefore shows the open
    // error if opening failed, otherwise the search result.
    if (!EFI_ERROR(status)) status = Shell->FindFilesInDir(handle, &list);
    Show(u"status=%r\r\n", status);
    ShowEntries(list, FALSE);
    if (list != nullptr) Shell->FreeFileList(&list);
    if (handle != nullptr) Shell->CloseFile(handle);
  } else if (Is(what, u"maps")) {
    // This path is borrowed from the shell's mapping and must not be freed, unlike the one
    // GetDevicePathFromFilePath returns.
    const EFI_DEVICE_PATH_PROTOCOL *path = Shell->GetDevicePathFromMap(a);
    ShowPath(u"path", path);
    // GetMapFromDevicePath moves the pointer it is given along the path, so it gets a copy and
    // path keeps its start.
    EFI_DEVICE_PATH_PROTOCOL *walker = const_cast<EFI_DEVICE_PATH_PROTOCOL *>(path);
    const CHAR16 *names = path != nullptr ? Shell->GetMapFromDevicePath(&walker) : nullptr;
    Show(names != nullptr ? u"names=<%s>\r\n" : u"names=null\r\n", names);
  } else {
    Show(u"fileprobe: what?\r\n");
    return SHELL_INVALID_PARAMETER;
  }
  return SHELL_SUCCESS;
}

SHELL_STATUS EFIAPI FileProbeCommand(EFI_SHELL_DYNAMIC_COMMAND_PROTOCOL *, EFI_SYSTEM_TABLE *,
                                     EFI_SHELL_PARAMETERS_PROTOCOL *Parameters, EFI_SHELL_PROTOCOL *Shell) {
  return Probe(Shell, Parameters->Argv, Parameters->Argc);
}

CHAR16 *EFIAPI NoHelp(EFI_SHELL_DYNAMIC_COMMAND_PROTOCOL *, const CHAR8 *) { return nullptr; }

// Installing records this object's address and makes no copy, so it needs static storage.
EFI_SHELL_DYNAMIC_COMMAND_PROTOCOL FileProbeProtocol = {u"fileprobe", FileProbeCommand, NoHelp};

}  // namespace

// The null handle asks the firmware for a new one to carry the protocol. The image has to stay
// loaded after this returns, since the shell calls back into its code.
extern "C" EFI_STATUS EFIAPI ShellFileProbeMain(EFI_HANDLE, EFI_SYSTEM_TABLE *) {
  EFI_HANDLE handle = nullptr;
  return gBS->InstallProtocolInterface(&handle, &gEfiShellDynamicCommandProtocolGuid, EFI_NATIVE_INTERFACE,
                                       &FileProbeProtocol);
}
