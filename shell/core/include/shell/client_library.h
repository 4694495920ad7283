// The client library's binding: the Shell and Shell-parameters protocols that built-in
// commands work through, and the few operations of it that commands share here (the break
// poll, wildcard file lists, a growing string).
//
// Every command handler calls RebindClientLibrary first. Where the Shell and
// Shell-parameters pair is not there, the older ShellEnvironment2 and ShellInterface pair
// stands in for it (this shell publishes only the current pair to its own commands).
#pragma once
#include "efi/protocol/shell.h"
#include "efi/protocol/shell_parameters.h"

// The older pair (shell/legacy_shell.h).
struct ShellEnvironment2;
struct ShellInterface;

// The file operations of bound commands, in this order.
struct ClientFileOperations {
  EFI_FILE_INFO *(EFIAPI *GetInfo)(SHELL_FILE_HANDLE FileHandle);
  EFI_STATUS(EFIAPI *SetInfo)(SHELL_FILE_HANDLE FileHandle, const EFI_FILE_INFO *FileInfo);
  EFI_STATUS(EFIAPI *Read)(SHELL_FILE_HANDLE FileHandle, UINTN *ReadSize, VOID *Buffer);
  EFI_STATUS(EFIAPI *Write)(SHELL_FILE_HANDLE FileHandle, UINTN *BufferSize, const VOID *Buffer);
  EFI_STATUS(EFIAPI *Close)(SHELL_FILE_HANDLE FileHandle);
  EFI_STATUS(EFIAPI *Delete)(SHELL_FILE_HANDLE FileHandle);
  EFI_STATUS(EFIAPI *GetPosition)(SHELL_FILE_HANDLE FileHandle, UINT64 *Position);
  EFI_STATUS(EFIAPI *SetPosition)(SHELL_FILE_HANDLE FileHandle, UINT64 Position);
  EFI_STATUS(EFIAPI *Flush)(SHELL_FILE_HANDLE FileHandle);
  EFI_STATUS(EFIAPI *GetSize)(SHELL_FILE_HANDLE FileHandle, UINT64 *Size);
};

struct ClientBinding {
  EFI_SHELL_PROTOCOL *Shell;                     // null when unbound
  EFI_SHELL_PARAMETERS_PROTOCOL *ShellParameters;  // of the running command
  ShellEnvironment2 *LegacyEnvironment;            // bound only without the pair above
  EFI_HANDLE LegacyEnvironmentHandle;              // where it was found
  ShellInterface *LegacyInterface;
  ClientFileOperations FileOps;
};
extern ClientBinding gClient;

// Opens the Shell protocol on the image (else the first instance found) and the
// Shell-parameters protocol on the image; when either is missing, also the older
// ShellEnvironment2 and ShellInterface. EFI_NOT_FOUND when neither pair is complete.
EFI_STATUS BindClientLibrary(EFI_HANDLE ImageHandle);
// Closes what is open and clears the binding; EFI_SUCCESS.
EFI_STATUS UnbindClientLibrary(EFI_HANDLE ImageHandle);
// Unbind, then bind on the shell's image handle.
EFI_STATUS RebindClientLibrary();

// TRUE when the Shell protocol's ExecutionBreak event is signalled (Ctrl-C, or 'Q' at a
// page prompt); without it, what the older environment's break query says.
BOOLEAN ClientBreakRequested();

// The environment and current-directory reads of the Shell protocol, else of the older
// environment; null when unbound. The strings stay the shell's.
const CHAR16 *ClientGetEnv(const CHAR16 *Name);
const CHAR16 *ClientGetCurDir(const CHAR16 *Mapping);

// Opens every file that Pattern (double quotes removed) names into *List (a head is
// allocated when *List is null). A list that ends up empty is freed, *List is null and
// the result EFI_NOT_FOUND.
EFI_STATUS OpenMatchedFiles(const CHAR16 *Pattern, UINT64 OpenMode, EFI_SHELL_FILE_INFO **List);
// Closes and frees the list; *List becomes null.
EFI_STATUS CloseMatchedFiles(EFI_SHELL_FILE_INFO **List);

// Appends at most Count characters of String (all of it for 0) to the pool text *Text,
// growing it. With a Capacity (bytes; 0 starts a new text) the buffer grows by 4 x Count
// bytes at a time; without one it grows to exactly what is needed. Returns the text, or
// null when memory runs out (the old text is then freed). A null String changes nothing.
CHAR16 *AppendGrowString(CHAR16 **Text, UINTN *Capacity, const CHAR16 *String, UINTN Count);
