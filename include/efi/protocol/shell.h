// Shell protocol (UEFI Shell 2.2 member order) and its file-list entry.
// The strings GetEnv, GetEnvEx, GetAlias, GetCurDir, GetGuidName and GetMapFromDevicePath return
// stay the shell's: callers never free them.
#pragma once
#include "efi/file_info.h"
#include "efi/list_entry.h"
#include "efi/protocol/device_path.h"
#include "efi/shell_types.h"

// Gives applications the running shell's services: commands, environment, aliases, device mappings
// and files. No member takes a This pointer, so the table stands for the one shell that published
// it. Files are reached by SHELL_FILE_HANDLE, which the open, create and root calls produce and
// CloseFile or a delete ends. Searches produce linked lists of EFI_SHELL_FILE_INFO, which
// FreeFileList releases as a whole. The order of members is a binary contract, so a new one can go
// only at the end.
#define EFI_SHELL_PROTOCOL_GUID \
  EFI_GUID_INIT(0x6302d008, 0x7f9b, 0x4f30, 0x87, 0xac, 0x60, 0xc9, 0xfe, 0xf5, 0xda, 0x4e)
inline constexpr EFI_GUID gEfiShellProtocolGuid = EFI_SHELL_PROTOCOL_GUID;

// One entry of a file list; the list head is an entry of the same type with the other fields empty.
struct EFI_SHELL_FILE_INFO {
  // At offset 0, so a pointer to the link is also a pointer to its entry. A walk ends when it
  // comes back to the head, which carries no file.
  EFI_LIST_ENTRY Link;
  EFI_STATUS Status;
  const CHAR16 *FullName;
  const CHAR16 *FileName;
  // Set when the list came from OpenFileList; a search by FindFiles names files without opening
  // them. Status tells whether the open worked, so test it before using the handle.
  SHELL_FILE_HANDLE Handle;
  EFI_FILE_INFO *Info;
};
static_assert(offsetof(EFI_SHELL_FILE_INFO, Status) == 16 && offsetof(EFI_SHELL_FILE_INFO, FullName) == 24 &&
              offsetof(EFI_SHELL_FILE_INFO, FileName) == 32 && offsetof(EFI_SHELL_FILE_INFO, Handle) == 40 &&
              offsetof(EFI_SHELL_FILE_INFO, Info) == 48 && sizeof(EFI_SHELL_FILE_INFO) == 56);

// A bit mask: with both bits set (3) the component name is tried first and the device path is the
// fallback.
typedef UINT32 EFI_SHELL_DEVICE_NAME_FLAGS;
#define EFI_DEVICE_NAME_USE_COMPONENT_NAME 0x00000001U
#define EFI_DEVICE_NAME_USE_DEVICE_PATH 0x00000002U

struct EFI_SHELL_PROTOCOL {
  // Two results come back: the return value says whether the command could be run, *StatusCode
  // what the command itself returned. A NULL Environment lets the command use the current
  // variables.
  EFI_STATUS(EFIAPI *Execute)(EFI_HANDLE *ParentImageHandle, const CHAR16 *CommandLine, CHAR16 **Environment,
                              EFI_STATUS *StatusCode);
  // A NULL Name returns the names of the variables as consecutive strings ended by an empty one.
  const CHAR16 *(EFIAPI *GetEnv)(const CHAR16 *Name);
  EFI_STATUS(EFIAPI *SetEnv)(const CHAR16 *Name, const CHAR16 *Value, BOOLEAN Volatile);
  const CHAR16 *(EFIAPI *GetAlias)(const CHAR16 *Alias, BOOLEAN *Volatile);
  EFI_STATUS(EFIAPI *SetAlias)(const CHAR16 *Command, const CHAR16 *Alias, BOOLEAN Replace, BOOLEAN Volatile);
  // The caller frees *HelpText, and likewise the results of GetDeviceName and GetFileInfo.
  EFI_STATUS(EFIAPI *GetHelpText)(const CHAR16 *Command, const CHAR16 *Sections, CHAR16 **HelpText);
  const EFI_DEVICE_PATH_PROTOCOL *(EFIAPI *GetDevicePathFromMap)(const CHAR16 *Mapping);
  // Moves *DevicePath past the part that matched, so pass a copy of the pointer if the original is
  // needed later, for example to free it.
  const CHAR16 *(EFIAPI *GetMapFromDevicePath)(EFI_DEVICE_PATH_PROTOCOL **DevicePath);
  EFI_DEVICE_PATH_PROTOCOL *(EFIAPI *GetDevicePathFromFilePath)(const CHAR16 *Path);
  CHAR16 *(EFIAPI *GetFilePathFromDevicePath)(const EFI_DEVICE_PATH_PROTOCOL *Path);
  EFI_STATUS(EFIAPI *SetMap)(const EFI_DEVICE_PATH_PROTOCOL *DevicePath, const CHAR16 *Mapping);
  const CHAR16 *(EFIAPI *GetCurDir)(const CHAR16 *FileSystemMapping);
  EFI_STATUS(EFIAPI *SetCurDir)(const CHAR16 *FileSystem, const CHAR16 *Dir);
  // Appends when *FileList already points to a list, so several patterns can be gathered by
  // repeated calls; start with NULL. The same file may then appear twice until RemoveDupInFileList
  // is called.
  EFI_STATUS(EFIAPI *OpenFileList)(const CHAR16 *Path, UINT64 OpenMode, EFI_SHELL_FILE_INFO **FileList);
  EFI_STATUS(EFIAPI *FreeFileList)(EFI_SHELL_FILE_INFO **FileList);
  EFI_STATUS(EFIAPI *RemoveDupInFileList)(EFI_SHELL_FILE_INFO **FileList);
  BOOLEAN(EFIAPI *BatchIsActive)(VOID);
  BOOLEAN(EFIAPI *IsRootShell)(VOID);
  VOID(EFIAPI *EnablePageBreak)(VOID);
  VOID(EFIAPI *DisablePageBreak)(VOID);
  BOOLEAN(EFIAPI *GetPageBreak)(VOID);
  EFI_STATUS(EFIAPI *GetDeviceName)(EFI_HANDLE DeviceHandle, EFI_SHELL_DEVICE_NAME_FLAGS Flags,
                                    const CHAR8 *Language, CHAR16 **BestDeviceName);
  EFI_FILE_INFO *(EFIAPI *GetFileInfo)(SHELL_FILE_HANDLE FileHandle);
  EFI_STATUS(EFIAPI *SetFileInfo)(SHELL_FILE_HANDLE FileHandle, const EFI_FILE_INFO *FileInfo);
  EFI_STATUS(EFIAPI *OpenFileByName)(const CHAR16 *FileName, SHELL_FILE_HANDLE *FileHandle, UINT64 OpenMode);
  EFI_STATUS(EFIAPI *CloseFile)(SHELL_FILE_HANDLE FileHandle);
  EFI_STATUS(EFIAPI *CreateFile)(const CHAR16 *FileName, UINT64 FileAttribs, SHELL_FILE_HANDLE *FileHandle);
  // *ReadSize goes in as the buffer's capacity and comes out as the bytes read; 0 with success
  // means end of file.
  EFI_STATUS(EFIAPI *ReadFile)(SHELL_FILE_HANDLE FileHandle, UINTN *ReadSize, VOID *Buffer);
  EFI_STATUS(EFIAPI *WriteFile)(SHELL_FILE_HANDLE FileHandle, UINTN *BufferSize, const VOID *Buffer);
  // Closes the handle even when the file could not be deleted, so it must not be used or closed
  // afterwards.
  EFI_STATUS(EFIAPI *DeleteFile)(SHELL_FILE_HANDLE FileHandle);
  EFI_STATUS(EFIAPI *DeleteFileByName)(const CHAR16 *FileName);
  EFI_STATUS(EFIAPI *GetFilePosition)(SHELL_FILE_HANDLE FileHandle, UINT64 *Position);
  // A position of all ones moves to the end of the file, which is how to append.
  EFI_STATUS(EFIAPI *SetFilePosition)(SHELL_FILE_HANDLE FileHandle, UINT64 Position);
  EFI_STATUS(EFIAPI *FlushFile)(SHELL_FILE_HANDLE FileHandle);
  EFI_STATUS(EFIAPI *FindFiles)(const CHAR16 *FilePattern, EFI_SHELL_FILE_INFO **FileList);
  EFI_STATUS(EFIAPI *FindFilesInDir)(SHELL_FILE_HANDLE FileDirHandle, EFI_SHELL_FILE_INFO **FileList);
  EFI_STATUS(EFIAPI *GetFileSize)(SHELL_FILE_HANDLE FileHandle, UINT64 *Size);
  EFI_STATUS(EFIAPI *OpenRoot)(EFI_DEVICE_PATH_PROTOCOL *DevicePath, SHELL_FILE_HANDLE *FileHandle);
  EFI_STATUS(EFIAPI *OpenRootByHandle)(EFI_HANDLE DeviceHandle, SHELL_FILE_HANDLE *FileHandle);
  // Signalled when the user asks to stop, so a long-running command should check it between steps.
  EFI_EVENT ExecutionBreak;
  // Check both version fields before calling the members below them: an older shell's table ends
  // here.
  UINT32 MajorVersion;
  UINT32 MinorVersion;
  // Shell 2.1
  EFI_STATUS(EFIAPI *RegisterGuidName)(const EFI_GUID *Guid, const CHAR16 *GuidName);
  EFI_STATUS(EFIAPI *GetGuidName)(const EFI_GUID *Guid, const CHAR16 **GuidName);
  EFI_STATUS(EFIAPI *GetGuidFromName)(const CHAR16 *GuidName, EFI_GUID *Guid);
  const CHAR16 *(EFIAPI *GetEnvEx)(const CHAR16 *Name, UINT32 *Attributes);
};
static_assert(offsetof(EFI_SHELL_PROTOCOL, GetEnv) == 8 && offsetof(EFI_SHELL_PROTOCOL, GetHelpText) == 40 &&
              offsetof(EFI_SHELL_PROTOCOL, SetMap) == 80 && offsetof(EFI_SHELL_PROTOCOL, OpenFileList) == 104 &&
              offsetof(EFI_SHELL_PROTOCOL, BatchIsActive) == 128 &&
              offsetof(EFI_SHELL_PROTOCOL, GetDeviceName) == 168 && offsetof(EFI_SHELL_PROTOCOL, GetFileInfo) == 176 &&
              offsetof(EFI_SHELL_PROTOCOL, OpenFileByName) == 192 && offsetof(EFI_SHELL_PROTOCOL, ReadFile) == 216 &&
              offsetof(EFI_SHELL_PROTOCOL, DeleteFileByName) == 240 &&
              offsetof(EFI_SHELL_PROTOCOL, FindFiles) == 272 && offsetof(EFI_SHELL_PROTOCOL, OpenRoot) == 296 &&
              offsetof(EFI_SHELL_PROTOCOL, OpenRootByHandle) == 304 &&
              offsetof(EFI_SHELL_PROTOCOL, ExecutionBreak) == 312 && offsetof(EFI_SHELL_PROTOCOL, MajorVersion) == 320 &&
              offsetof(EFI_SHELL_PROTOCOL, MinorVersion) == 324 &&
              offsetof(EFI_SHELL_PROTOCOL, RegisterGuidName) == 328 &&
              offsetof(EFI_SHELL_PROTOCOL, GetEnvEx) == 352 && sizeof(EFI_SHELL_PROTOCOL) == 360);
