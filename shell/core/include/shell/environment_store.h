// The in-memory side of the shell's environment variables, and the environment-variable
// file (a shell file handle that reads and appends to one variable).
//
// Environment variables are UEFI variables under the shell variable GUID
// (gShellVariableGuid) with attributes 2 (volatile) or 3 (non-volatile); their data is the
// value's UCS-2 characters without a NUL. EnvCache mirrors them: it is loaded at start-up
// (SnapshotEnvironment), kept up to date by the variable writer and the variable files,
// reloaded by RestoreEnvironment, and freed at tear-down (FreeEnvList). Names compare
// exactly (case-sensitive).
#pragma once
#include "base/list.h"
#include "efi/protocol/file.h"

struct EnvEntry {
  LIST_ENTRY Link;
  CHAR16 *Name;       // pool copy
  CHAR16 *Value;      // pool copy, always followed by a NUL
  UINT32 Attributes;  // 2 or 3, as stored
  EnvEntry *HashNext; // the next cache entry of the same hash bucket
};
using EnvList = ListView<EnvEntry, &EnvEntry::Link>;

// The environment cache: a list of EnvEntry.
extern LIST_ENTRY gEnvCache;
inline EnvList EnvCache() { return EnvList(&gEnvCache); }

// The cache entry of that name, or null; the second form takes the Length characters at
// Name. Found through a hash index, so the cost does not grow with the number of variables.
EnvEntry *FindEnvCacheEntry(const CHAR16 *Name);
EnvEntry *FindEnvCacheEntry(const CHAR16 *Name, UINTN Length);

// Copies Size bytes of Value into the entry of that name (its old value is freed) or into
// a new entry at the tail. EFI_INVALID_PARAMETER for a null Name or Value or a Size of 0;
// EFI_OUT_OF_RESOURCES (nothing changes).
EFI_STATUS SetEnvCacheEntry(const CHAR16 *Name, const VOID *Value, UINTN Size, UINT32 Attributes);
// Unlinks and frees the first entry of that name: EFI_NOT_FOUND when there is none,
// EFI_INVALID_PARAMETER for a null Name.
EFI_STATUS RemoveEnvCacheEntry(const CHAR16 *Name);

// Frees every entry of the list with its name and value (the head stays, empty).
VOID FreeEnvList(LIST_ENTRY *List);

// Appends an entry for every shell variable of the firmware, with its value and
// attributes, to List. EFI_OUT_OF_RESOURCES frees the list.
EFI_STATUS SnapshotEnvironment(LIST_ENTRY *List);
// Frees the cache and loads it again from the firmware.
EFI_STATUS ReloadEnvCache();
// Frees the cache with its index.
VOID FreeEnvCache();

// Deletes every shell variable, writes exactly the variables of List (each with its own
// volatility), frees List and reloads the cache. Goes on after single failures and
// returns the first of them, else EFI_SUCCESS.
EFI_STATUS RestoreEnvironment(LIST_ENTRY *List);
// Array: null-terminated strings "name=value". Every shell variable is replaced by
// exactly those of the array, volatile. A string without '=' is skipped.
EFI_STATUS ApplyEnvironment(CHAR16 **Array);

// Volatile is TRUE for an absent variable and for one without the non-volatile bit.
// Other read errors are returned; EFI_OUT_OF_RESOURCES without memory for the read.
EFI_STATUS IsVolatileVariable(const CHAR16 *Name, BOOLEAN *Volatile);

// A file over the variable Name: Read gives the whole value, Write appends, Close drops
// one trailing CR LF, Delete deletes the variable. Null for a null Name, when the
// volatility test fails, or without memory.
EFI_FILE_PROTOCOL *CreateEnvVarFile(const CHAR16 *Name);
