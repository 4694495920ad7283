// The help-page sources other than the registration: ".man" files and ".efi" images.
#pragma once
#include "efi/status.h"

// The page of Command in the ".man" file ManFileName (".man" added when missing), found
// along "path" or else in the root of the shell's own volume. EFI_NOT_FOUND when the file
// is missing, its first page is another command's or holds no wanted line.
EFI_STATUS ReadHelpFromManFile(const CHAR16 *ManFileName, const CHAR16 *Command, const CHAR16 *Sections,
                               CHAR16 **HelpText);

// The page of Command among the strings of the ".efi" image named after ManFileName,
// loaded (never started) for the purpose and unloaded again.
EFI_STATUS ReadHelpFromImage(const CHAR16 *ManFileName, const CHAR16 *Command, const CHAR16 *Sections,
                             CHAR16 **HelpText);

// A pool copy of FileName whose extension is Extension (4 characters with the dot):
// Replaced (a final one replaced, caselessly) or added.
CHAR16 *WithHelpExtension(const CHAR16 *FileName, const CHAR16 *Replaced, const CHAR16 *Extension);
