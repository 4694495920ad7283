// The client library's file operations for built-in commands: forwarders through the
// bound file operations, files and directories by name, the search along "path", and
// reading text lines. Every command handler binds the library first (RebindClientLibrary,
// client_library.h); without the Shell protocol names go through the older environment,
// and unbound these return EFI_UNSUPPORTED or null.
//
// Names are shell file names: fs0:\efi\x.efi, names relative to the current directory,
// and the pseudo-file names of the Shell protocol. Path clean-up is in path_text.h.
#pragma once
#include "efi/file_info.h"
#include "efi/shell_types.h"
#include "efi/status.h"

// Forwarders through the bound file operations. Close and Delete clear *Handle.
EFI_FILE_INFO *ClientGetFileInfo(SHELL_FILE_HANDLE Handle);
EFI_STATUS ClientSetFileInfo(SHELL_FILE_HANDLE Handle, const EFI_FILE_INFO *Info);
EFI_STATUS ClientReadFile(SHELL_FILE_HANDLE Handle, UINTN *Size, VOID *Buffer);
EFI_STATUS ClientWriteFile(SHELL_FILE_HANDLE Handle, UINTN *Size, const VOID *Buffer);
EFI_STATUS ClientCloseFile(SHELL_FILE_HANDLE *Handle);
EFI_STATUS ClientDeleteFile(SHELL_FILE_HANDLE *Handle);
EFI_STATUS ClientGetFilePosition(SHELL_FILE_HANDLE Handle, UINT64 *Position);
EFI_STATUS ClientSetFilePosition(SHELL_FILE_HANDLE Handle, UINT64 Position);
EFI_STATUS ClientGetFileSize(SHELL_FILE_HANDLE Handle, UINT64 *Size);

// Opens a file by name. In create mode a directory attribute creates a directory, and a
// missing parent directory (one level) is created first; a file created now gets
// Attributes, an existing one keeps its own. Through the older environment the name
// becomes a device path that is opened node by node (missing directories made in create
// mode).
EFI_STATUS ClientOpenByName(const CHAR16 *Name, SHELL_FILE_HANDLE *Handle, UINT64 OpenMode, UINT64 Attributes);
// Creates (or opens) the directory Name for reading and writing.
EFI_STATUS ClientCreateDir(const CHAR16 *Name, SHELL_FILE_HANDLE *Handle);

// EFI_SUCCESS when Name opens for reading and is no directory; EFI_NOT_FOUND for a
// directory; else the open error.
EFI_STATUS CheckPlainFileName(const CHAR16 *Name);
// EFI_SUCCESS when Name is a directory or a bare mapping name (fs0: or fs0:\);
// EFI_NOT_FOUND for a file; else the open error.
EFI_STATUS CheckDirectoryName(const CHAR16 *Name);
// EFI_SUCCESS when the name or pattern matches a file that opens for reading.
EFI_STATUS ProbeFileName(const CHAR16 *Name);
// EFI_SUCCESS when Name, taken as it stands (never as a pattern: brackets, '*' and '?'
// are part of the name), opens for reading; else the open error. For names the shell
// built itself: from a listing, the current directory, a target it made.
EFI_STATUS ProbeExactName(const CHAR16 *Name);
// Deletes the file when it exists and opens for writing; reports nothing.
VOID RemoveFileByName(const CHAR16 *Name);
// FALSE when the current directory text Dir no longer opens.
BOOLEAN CurrentDirectoryOpens(const CHAR16 *Dir);

// The full name of a plain file: Name as typed, else under "cwd", else under each "path"
// entry in order (up to the first empty one). A pool string, or null.
CHAR16 *SearchFileOnPath(const CHAR16 *Name);

// TRUE when the position is at the file's size.
BOOLEAN IsAtEndOfFile(SHELL_FILE_HANDLE Handle);

// A pool copy of Text with every double quote removed (*Copy); EFI_OUT_OF_RESOURCES.
EFI_STATUS CopyWithoutQuotes(const CHAR16 *Text, CHAR16 **Copy);

// Reads one line (up to a line feed, which is not kept; trailing carriage returns are
// removed) into Buffer (*Size bytes; null to measure). At position 0 the byte-order mark
// decides the encoding and sets *Ascii (UCS-2: FALSE); elsewhere *Ascii stands.
// EFI_BUFFER_TOO_SMALL sets *Size to the bytes the line needs with its NUL and, unless
// Truncate, goes back to the line's start (with Truncate the buffer keeps what fitted).
// EFI_END_OF_FILE when the file ended: the line read up to there is in Buffer.
EFI_STATUS ReadLineInto(SHELL_FILE_HANDLE Handle, CHAR16 *Buffer, UINTN *Size, BOOLEAN Truncate, BOOLEAN *Ascii);
// The next line as a pool string; null at the end of the file (a last line without a
// line feed is returned first) and on any error.
CHAR16 *ReadLineAlloc(SHELL_FILE_HANDLE Handle, BOOLEAN *Ascii);
