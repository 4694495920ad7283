// The Shell protocol's file members: shell file names (fs0:\efi\x.efi, names relative to
// the current directory, the pseudo-files ">i", ">o", ">e", "NUL" and the variable files
// ">v" + name) opened as file handles, volume roots, conversion between file names and
// device paths, and wildcard file lists (EFI_SHELL_FILE_INFO entries).
//
// The protocol instance points at these with the member signatures of
// efi/protocol/shell.h: OpenFileByName, CreateFile, DeleteFileByName, CloseFile,
// DeleteFile, OpenRoot, OpenRootByHandle, GetDevicePathFromFilePath, GetFilePathFromDevicePath,
// FindFiles, FindFilesInDir, OpenFileList, FreeFileList, RemoveDupInFileList. Every
// handle opened through a device path is remembered with the mapping names of its volume
// (RememberFilePath); CloseFile, DeleteFile and DeleteFileByName forget it.
#pragma once
#include "efi/protocol/shell.h"

EFI_STATUS EFIAPI ShellOpenFileByName(const CHAR16 *FileName, SHELL_FILE_HANDLE *FileHandle, UINT64 OpenMode);
EFI_STATUS EFIAPI ShellCreateFile(const CHAR16 *FileName, UINT64 FileAttribs, SHELL_FILE_HANDLE *FileHandle);
// Deletes an existing file; EFI_NOT_FOUND (nothing created) when there is none.
EFI_STATUS EFIAPI ShellDeleteFileByName(const CHAR16 *FileName);
EFI_STATUS EFIAPI ShellCloseFile(SHELL_FILE_HANDLE FileHandle);
// Delete closes the handle whatever it reports, so its path is forgotten first.
EFI_STATUS EFIAPI ShellDeleteFile(SHELL_FILE_HANDLE FileHandle);
EFI_STATUS EFIAPI ShellOpenRoot(EFI_DEVICE_PATH_PROTOCOL *DevicePath, SHELL_FILE_HANDLE *FileHandle);
EFI_STATUS EFIAPI ShellOpenRootByHandle(EFI_HANDLE DeviceHandle, SHELL_FILE_HANDLE *FileHandle);
EFI_DEVICE_PATH_PROTOCOL *EFIAPI ShellGetDevicePathFromFilePath(const CHAR16 *Path);
CHAR16 *EFIAPI ShellGetFilePathFromDevicePath(const EFI_DEVICE_PATH_PROTOCOL *Path);
EFI_STATUS EFIAPI ShellFindFiles(const CHAR16 *FilePattern, EFI_SHELL_FILE_INFO **FileList);
EFI_STATUS EFIAPI ShellFindFilesInDir(SHELL_FILE_HANDLE FileDirHandle, EFI_SHELL_FILE_INFO **FileList);
EFI_STATUS EFIAPI ShellOpenFileList(const CHAR16 *Path, UINT64 OpenMode, EFI_SHELL_FILE_INFO **FileList);
EFI_STATUS EFIAPI ShellFreeFileList(EFI_SHELL_FILE_INFO **FileList);
EFI_STATUS EFIAPI ShellRemoveDupInFileList(EFI_SHELL_FILE_INFO **FileList);

// Opens the file that a device path names: the volume's root, then each file-path node in
// turn (missing directories on the way are created in create mode).
EFI_STATUS OpenFileByDevicePath(EFI_DEVICE_PATH_PROTOCOL *DevicePath, SHELL_FILE_HANDLE *FileHandle,
                                UINT64 OpenMode, UINT64 Attributes);

// File-list entries. New: FullName is BasePath + FileName, normalised; Info a copy.
EFI_SHELL_FILE_INFO *NewShellFileInfo(const CHAR16 *BasePath, const CHAR16 *FileName, SHELL_FILE_HANDLE Handle,
                                      const EFI_FILE_INFO *Info);
// A copy; unless KeepHandle, the copy takes over the handle (the source's is cleared).
EFI_SHELL_FILE_INFO *DuplicateShellFileInfo(EFI_SHELL_FILE_INFO *Entry, BOOLEAN KeepHandle);
// Frees the entry and closes its handle.
VOID FreeShellFileInfo(EFI_SHELL_FILE_INFO *Entry);

// The first entry of a directory into a new DIRECTORY_ENTRY_SIZE pool buffer (*Info);
// EFI_NOT_FOUND for a handle that is no directory and for an empty directory.
EFI_STATUS ReadFirstDirectoryEntry(SHELL_FILE_HANDLE Directory, EFI_FILE_INFO **Info);
