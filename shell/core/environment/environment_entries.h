// Making and freeing environment entries, shared by the cache and the snapshots.
#pragma once
#include "shell/environment_store.h"

// A new unlinked entry: a copy of NameLength characters of Name and of Size bytes of
// Value (followed by a NUL); null without memory.
EnvEntry *NewEnvEntry(const CHAR16 *Name, UINTN NameLength, const VOID *Value, UINTN Size, UINT32 Attributes);
VOID FreeEnvEntry(EnvEntry *Entry);
