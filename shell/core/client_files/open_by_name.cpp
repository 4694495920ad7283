// Files and directories by name, through the Shell protocol or the older environment.
#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "base/pool.h"
#include "base/string.h"
#include "efi/protocol/file.h"
#include "efi/protocol/simple_file_system.h"
#include "shell/client_files.h"
#include "shell/client_library.h"
#include "shell/command_registration.h"
#include "shell/legacy_shell.h"
#include "shell/path_text.h"
#include "support/device_path.h"

namespace {

// NUL and the ">"-names (console, standard streams, variables) are no files with
// attributes.
BOOLEAN IsPseudoFileName(const CHAR16 *Name) {
  return Name[0] == u'>' || CompareCommandNames(Name, u"NUL") == 0 || CompareCommandNames(Name, u"NULL") == 0;
}

// Opens the name for reading and closes it again, so a failure of whatever kind counts as absent,
// not just a name that is not found.
BOOLEAN Exists(const CHAR16 *Name) {
  SHELL_FILE_HANDLE handle = nullptr;
  if (EFI_ERROR(gClient.Shell->OpenFileByName(Name, &handle, EFI_FILE_MODE_READ))) return FALSE;
  gClient.Shell->CloseFile(handle);
  return TRUE;
}

// A file created just now takes the attributes asked for (its directory bit stays as the
// file system set it).
EFI_STATUS ApplyAttributes(SHELL_FILE_HANDLE Handle, UINT64 Attributes) {
  PoolPtr<EFI_FILE_INFO> info(ClientGetFileInfo(Handle));
  if (!info) return EFI_DEVICE_ERROR;
  // The directory bit comes from the file and the other bits from the request, so bits not asked
  // for are cleared. With 0x20 (archive) on the file and 0x02 (hidden) asked for, wanted is 0x02.
  UINT64 wanted = (info->Attribute & EFI_FILE_DIRECTORY) | (Attributes & ~EFI_FILE_DIRECTORY);
  if (info->Attribute == wanted) return EFI_SUCCESS;
  info->Attribute = wanted;
  return ClientSetFileInfo(Handle, info.Get());
}

// The node's path name as an aligned, terminated pool copy (nodes sit at any address).
CHAR16 *FilePathNodeName(const EFI_DEVICE_PATH_PROTOCOL *Node) {
  // What follows the node's header is the name. For 12 bytes of it, 12 / 2 + 1 = 7 characters are
  // allocated, and the zeroed extra one ends the string even if the node holds no terminator.
  UINTN bytes = DeviceNodeLength(Node) - SIZE_OF_FILEPATH_DEVICE_PATH;
  CHAR16 *name = AllocateZeroPoolOf<CHAR16>(bytes / sizeof(CHAR16) + 1);
  if (name == nullptr) return nullptr;
  CopyMem(name, reinterpret_cast<const UINT8 *>(Node) + SIZE_OF_FILEPATH_DEVICE_PATH, bytes);
  return name;
}

// Opens the file a device path names: the volume's root, then each file-path node from
// the handle before it.
EFI_STATUS OpenDevicePathFile(EFI_DEVICE_PATH_PROTOCOL *Path, EFI_FILE_PROTOCOL **Handle, UINT64 OpenMode,
                              UINT64 Attributes) {
  EFI_DEVICE_PATH_PROTOCOL *node = Path;
  EFI_HANDLE volume = nullptr;
  // LocateDevicePath moves node past the part that matched the volume, so the loop below starts at
  // the file part. When nothing is left there, the loop does not run and the caller gets the
  // volume's root.
  EFI_STATUS status = gBS->LocateDevicePath(&gEfiSimpleFileSystemProtocolGuid, &node, &volume);
  if (EFI_ERROR(status)) return status;
  VOID *interface = nullptr;
  status = gBS->HandleProtocol(volume, &gEfiSimpleFileSystemProtocolGuid, &interface);
  if (EFI_ERROR(status)) return status;
  auto *fileSystem = static_cast<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *>(interface);
  EFI_FILE_PROTOCOL *current = nullptr;
  status = fileSystem->OpenVolume(fileSystem, &current);
  if (EFI_ERROR(status)) return status;
  const BOOLEAN create = (OpenMode & EFI_FILE_MODE_CREATE) != 0;
  for (; !IsEndEntireNode(node); node = StepToNextNode(node)) {
    // The handle reached so far must be closed here, since the caller gets none on failure.
    if (node->Type != MEDIA_DEVICE_PATH || node->SubType != MEDIA_FILEPATH_DP) {
      current->Close(current);
      return EFI_INVALID_PARAMETER;
    }
    PoolPtr<CHAR16> name(FilePathNodeName(node));
    if (!name) {
      current->Close(current);
      return EFI_OUT_OF_RESOURCES;
    }
    // The last node is the file itself, so it alone is opened with the caller's attributes.
    const BOOLEAN last = IsEndEntireNode(StepToNextNode(node));
    EFI_FILE_PROTOCOL *next = nullptr;
    if (last) {
      status = current->Open(current, &next, name.Get(), OpenMode, Attributes);
    } else {
      // Tried without the create bit first, so that a directory already there is simply opened.
      status = current->Open(current, &next, name.Get(), OpenMode & ~EFI_FILE_MODE_CREATE, 0);
      // A missing directory on the way is made as a directory, whatever the file becomes.
      if (EFI_ERROR(status) && create) {
        status = current->Open(current, &next, name.Get(), OpenMode, EFI_FILE_DIRECTORY);
      }
    }
    // The parent is closed before the status is looked at, so a failed step leaves no handle open
    // and a successful one leaves just next.
    current->Close(current);
    if (EFI_ERROR(status)) return status;
    current = next;
  }
  *Handle = current;
  return EFI_SUCCESS;
}

EFI_STATUS OpenThroughLegacyEnvironment(const CHAR16 *Name, SHELL_FILE_HANDLE *Handle, UINT64 OpenMode,
                                        UINT64 Attributes) {
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> path(gClient.LegacyEnvironment->NameToPath(Name));
  if (!path) return EFI_DEVICE_ERROR;
  EFI_FILE_PROTOCOL *file = nullptr;
  EFI_STATUS status = OpenDevicePathFile(path.Get(), &file, OpenMode, Attributes);
  if (!EFI_ERROR(status)) *Handle = file;
  return status;
}

}  // namespace

// This method and ClientOpenByName call each other without looping: the call here is made only
// with no Shell protocol, and ClientOpenByName then returns through its legacy branch before it
// could call back.
EFI_STATUS ClientCreateDir(const CHAR16 *Name, SHELL_FILE_HANDLE *Handle) {
  if (Name == nullptr || Handle == nullptr) return EFI_INVALID_PARAMETER;
  if (gClient.Shell == nullptr) {
    return ClientOpenByName(Name, Handle, EFI_FILE_MODE_CREATE | EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE,
                            EFI_FILE_DIRECTORY);
  }
  return gClient.Shell->CreateFile(Name, EFI_FILE_DIRECTORY, Handle);
}

// With the Shell protocol, creating a file takes several steps: make the parent directory, note
// whether the file exists, open it, then set the attributes of a new one. The legacy path hands
// mode and attributes to the file system's own Open instead.
EFI_STATUS ClientOpenByName(const CHAR16 *Name, SHELL_FILE_HANDLE *Handle, UINT64 OpenMode, UINT64 Attributes) {
  if (Name == nullptr || Handle == nullptr) return EFI_INVALID_PARAMETER;
  if (gClient.Shell == nullptr) {
    if (gClient.LegacyEnvironment == nullptr) return EFI_UNSUPPORTED;
    return OpenThroughLegacyEnvironment(Name, Handle, OpenMode, Attributes);
  }
  const BOOLEAN create = (OpenMode & EFI_FILE_MODE_CREATE) != 0;
  BOOLEAN existed = TRUE;
  if (create) {
    if ((Attributes & EFI_FILE_DIRECTORY) != 0) return ClientCreateDir(Name, Handle);
    // The path routines below edit their text in place, so they work on a copy and Name stays
    // whole for the open.
    PoolPtr<CHAR16> parent(StrDuplicate(Name));
    if (!parent) return EFI_OUT_OF_RESOURCES;
    if (DropLastPathComponent(NormalizePath(parent.Get()))) {
      SHELL_FILE_HANDLE directory = nullptr;
      // A failure to make the parent is not reported here; the open of the file itself decides the
      // status.
      if (!EFI_ERROR(ClientCreateDir(parent.Get(), &directory))) gClient.Shell->CloseFile(directory);
    }
    // Must be asked before the open below, which with the create bit would itself make the file.
    existed = Exists(Name);
  }
  EFI_STATUS status = gClient.Shell->OpenFileByName(Name, Handle, OpenMode);
  if (EFI_ERROR(status)) return status;
  // A file that was already there keeps its attributes; without the create bit, existed is still
  // TRUE and nothing is changed either.
  if (!create || existed || IsPseudoFileName(Name)) return status;
  status = ApplyAttributes(*Handle, Attributes);
  if (EFI_ERROR(status)) {
    gClient.Shell->CloseFile(*Handle);
    *Handle = nullptr;
  }
  return status;
}

// Succeeds for whatever opens and is not known to be a directory: if the file information cannot
// be read, the answer is still success. CheckDirectoryName takes the opposite side and answers
// EFI_NOT_FOUND then.
EFI_STATUS CheckPlainFileName(const CHAR16 *Name) {
  SHELL_FILE_HANDLE handle = nullptr;
  EFI_STATUS status = ClientOpenByName(Name, &handle, EFI_FILE_MODE_READ, 0);
  if (EFI_ERROR(status)) return status;
  PoolPtr<EFI_FILE_INFO> info(ClientGetFileInfo(handle));
  ClientCloseFile(&handle);
  if (info && (info->Attribute & EFI_FILE_DIRECTORY) != 0) return EFI_NOT_FOUND;
  return EFI_SUCCESS;
}

EFI_STATUS CheckDirectoryName(const CHAR16 *Name) {
  SHELL_FILE_HANDLE handle = nullptr;
  EFI_STATUS status = ClientOpenByName(Name, &handle, EFI_FILE_MODE_READ, 0);
  if (!EFI_ERROR(status)) {
    PoolPtr<EFI_FILE_INFO> info(ClientGetFileInfo(handle));
    ClientCloseFile(&handle);
    return info && (info->Attribute & EFI_FILE_DIRECTORY) != 0 ? EFI_SUCCESS : EFI_NOT_FOUND;
  }
  // A null name reaches this point with EFI_INVALID_PARAMETER from the open and must leave before
  // the string searches below read it.
  if (Name == nullptr) return status;
  if (gClient.Shell == nullptr) {
    // A volume root: the name's first backslash is its last character.
    const CHAR16 *slash = StrChr(Name, u'\\');
    // "fs0:\" passes because the terminator follows its first backslash; "fs0:\efi\" does not, as
    // 'e' follows it, and keeps the status of the failed open.
    return slash != nullptr && slash[1] == 0 ? EFI_SUCCESS : status;
  }
  // A bare mapping name, with or without its root: fs0: or fs0:\.
  PoolPtr<CHAR16> copy(StrDuplicate(Name));
  if (!copy) return EFI_OUT_OF_RESOURCES;
  CHAR16 *colon = StrChr(copy.Get(), u':');
  if (colon != nullptr && StrLen(colon) == 2) colon[1] = 0;
  return gClient.Shell->GetDevicePathFromMap(copy.Get()) != nullptr ? EFI_SUCCESS : status;
}

EFI_STATUS ProbeFileName(const CHAR16 *Name) {
  EFI_SHELL_FILE_INFO *list = nullptr;
  EFI_STATUS status = OpenMatchedFiles(Name, EFI_FILE_MODE_READ, &list);
  // The list is released whatever the status says, since only the status is of use to the caller.
  if (list != nullptr) CloseMatchedFiles(&list);
  return status;
}

EFI_STATUS ProbeExactName(const CHAR16 *Name) {
  SHELL_FILE_HANDLE handle = nullptr;
  EFI_STATUS status = ClientOpenByName(Name, &handle, EFI_FILE_MODE_READ, 0);
  if (!EFI_ERROR(status)) ClientCloseFile(&handle);
  return status;
}

VOID RemoveFileByName(const CHAR16 *Name) {
  // The open below carries the create bit, which would make a missing file, and its parent
  // directory, only to delete it again. Probing first means a missing name changes nothing.
  if (EFI_ERROR(ProbeExactName(Name))) return;
  SHELL_FILE_HANDLE handle = nullptr;
  if (EFI_ERROR(ClientOpenByName(Name, &handle, EFI_FILE_MODE_CREATE | EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE, 0))) {
    return;
  }
  ClientDeleteFile(&handle);
}

// EFI_UNSUPPORTED is what ClientOpenByName returns when neither environment is bound. Counting it
// as open keeps CheckCurrentDirectory from clearing "cwd" for lack of an answer.
BOOLEAN CurrentDirectoryOpens(const CHAR16 *Dir) {
  // The current directory is a name, never a pattern: "b[2]" is the folder b[2].
  EFI_STATUS status = ProbeExactName(Dir);
  // Unbound, nothing can be told.
  return !EFI_ERROR(status) || status == EFI_UNSUPPORTED;
}

// On success the caller owns *Copy and must free it; on failure *Copy is not written.
EFI_STATUS CopyWithoutQuotes(const CHAR16 *Text, CHAR16 **Copy) {
  if (Text == nullptr || Copy == nullptr) return EFI_INVALID_PARAMETER;
  CHAR16 *copy = StrDuplicate(Text);
  if (copy == nullptr) return EFI_OUT_OF_RESOURCES;
  CHAR16 *out = copy;
  // Compacts in place: out never gets ahead of in, so no character is overwritten before it is
  // read. The text a "b c" becomes a b c.
  for (const CHAR16 *in = copy; *in != 0; ++in) {
    if (*in != u'"') *out++ = *in;
  }
  *out = 0;
  *Copy = copy;
  return EFI_SUCCESS;
}
