// The shell's one information record, and the release list on which the Shell protocol
// parks the strings it hands out for the current command line.
//
// Owned by the start-up (shell/core/startup/); the other modules read or set the fields
// named below. Every field starts zeroed; the start-up gives the lists their heads and
// sets the defaults before anything else runs.
#pragma once
#include "base/list.h"
#include "efi/hii_package.h"
#include "efi/protocol/device_path.h"
#include "efi/protocol/shell.h"
#include "efi/protocol/shell_parameters.h"

// Start-up options, as bits of ShellInfo::StartOptions.
namespace StartOption {
constexpr UINT32 Startup = 1U << 0;        // "-startup"
constexpr UINT32 NoStartup = 1U << 1;      // "-nostartup" (also set by naming a file)
constexpr UINT32 NoConsoleOut = 1U << 2;   // "-noconsoleout": standard output refuses writes
constexpr UINT32 NoConsoleIn = 1U << 3;    // "-noconsolein": input from the NUL device, no prompt loop
constexpr UINT32 NoInterrupt = 1U << 4;    // "-nointerrupt": no break keys, no countdown
constexpr UINT32 NoMap = 1U << 5;          // "-nomap"
constexpr UINT32 NoVersion = 1U << 6;      // "-noversion": no banner
constexpr UINT32 Delay = 1U << 7;          // "-delay"
constexpr UINT32 Exit = 1U << 8;           // "-exit"
constexpr UINT32 NoNest = 1U << 9;         // "-nonest"
}  // namespace StartOption

// A node of a list of pool buffers: the release list and the line editor's history
// (whose buffers are the lines, oldest first).
struct ReleaseEntry {
  LIST_ENTRY Link;
  VOID *Buffer;
};
using BufferList = ListView<ReleaseEntry, &ReleaseEntry::Link>;

// A Shell protocol instance this shell replaced at start, to put back at exit.
struct ReplacedShellEntry {
  LIST_ENTRY Link;
  EFI_SHELL_PROTOCOL *OldInterface;
  EFI_HANDLE Handle;
};

struct ConsoleLogger;  // the console logger's private record

struct ShellInfo {
  // The shell's own Shell-parameters instance (Argv, Argc and the standard handles of the
  // command that runs now). The command-line processor swaps Argv/Argc around a command;
  // redirections swap the standard handles.
  EFI_SHELL_PARAMETERS_PROTOCOL *ShellParameters;
  // The shell's own Shell protocol table once installed; null before and after.
  EFI_SHELL_PROTOCOL *ShellProtocol;
  // Page break of the console output for the current command line: set by "-b" and by
  // EnablePageBreak, cleared before each prompt; the logger acts on it.
  BOOLEAN PageBreak;
  // TRUE when the image handle carried no Shell-parameters instance at start.
  BOOLEAN RootShell;
  // TRUE while the line editor inserts (kept from line to line; TRUE at start).
  BOOLEAN InsertMode;
  // Set by Ctrl-S (from a key notification); the logger reads and clears it.
  volatile BOOLEAN OutputHalted;
  UINT32 StartOptions;  // StartOption bits
  // Seconds of the countdown before the startup script (5 unless "-delay" says otherwise).
  UINT64 Delay;
  // The file named on the command line (in double quotes when it holds a blank) and its
  // arguments joined by single blanks; null when none.
  CHAR16 *FileToRun;
  CHAR16 *FileOptions;
  // ReleaseEntry nodes; freed when the current command line has finished.
  LIST_ENTRY ReleaseList;
  // The line editor's history: ReleaseEntry nodes whose buffers are pool copies of lines.
  LIST_ENTRY History;
  // The shell's own string package.
  EFI_HII_HANDLE HiiHandle;
  // Screens of history the console logger keeps (3).
  UINT64 LoggerScreens;
  // Pool copies: the device the shell image was loaded from, and its file path there.
  EFI_DEVICE_PATH_PROTOCOL *OwnDevicePath;
  EFI_DEVICE_PATH_PROTOCOL *OwnFilePath;
  // The console logger's private record, while it stands in for the console output.
  ConsoleLogger *Logger;
  // The Shell-parameters instance found on the image handle at start (nested shell).
  EFI_SHELL_PARAMETERS_PROTOCOL *ParentParameters;
  // ReplacedShellEntry nodes.
  LIST_ENTRY ReplacedShells;
  // Pipe records of the pipe runner.
  LIST_ENTRY Pipes;
  // The break-key notification handles, in registration order (Ctrl-C forms, then Ctrl-S).
  EFI_HANDLE KeyNotifyHandles[8];
};

extern ShellInfo gShellInfo;

inline bool HasStartOption(UINT32 Option) { return (gShellInfo.StartOptions & Option) != 0; }

// Puts Buffer on the release list and returns it; null for a null Buffer or when no
// entry can be allocated (the buffer is then not queued, and the caller still owns it).
VOID *QueueForRelease(VOID *Buffer);
template <typename T>
T *QueueForRelease(T *Buffer) {
  return static_cast<T *>(QueueForRelease(static_cast<VOID *>(Buffer)));
}

// Unlinks every node of a list of ReleaseEntry nodes and frees its buffer and the node.
VOID FreeBufferList(LIST_ENTRY *ListHead);

// Ends the release scope of one command line: frees the release list, then gives the
// list back the head saved before the line ran (*SavedHead, a copy of the head).
VOID EndReleaseScope(const LIST_ENTRY *SavedHead);
