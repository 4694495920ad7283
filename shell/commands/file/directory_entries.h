// A directory's contents for the file commands, read from the directory's own open handle,
// so that a name the shell built (from a listing, the current directory, a target it made)
// is never matched as a pattern: the folder a[1] is listed, not a1.
#pragma once
#include "efi/protocol/shell.h"
#include "efi/shell_types.h"

// Opens Directory by name as it stands and reads its entries into *List; each entry's
// full name is Directory, a '\' and its file name, and none is open. With a Pattern only
// entries whose file name matches it (caseless wildcard match, or the same name) are
// kept. EFI_SUCCESS with *List null when nothing is kept; else the open or read error.
// The list is freed with CloseMatchedFiles.
EFI_STATUS ReadDirectoryEntries(const CHAR16 *Directory, const CHAR16 *Pattern, EFI_SHELL_FILE_INFO **List);
