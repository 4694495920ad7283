// Deleting a file, or a directory with everything in it, for rm and mv.
#pragma once
#include "efi/protocol/shell.h"
#include "efi/shell_types.h"

// Deletes the open entry (its handle is used up). A non-empty directory is first asked
// about unless Quiet, then emptied depth first; "." and ".." are never followed. Unless
// Quiet each deletion is reported. Returns a command status; the first failure ends the
// walk. CommandName leads the messages.
SHELL_STATUS DeleteTree(EFI_SHELL_FILE_INFO *Entry, BOOLEAN Quiet, const CHAR16 *CommandName);
