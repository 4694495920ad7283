// The help-text reader: finds a command's help page and returns the lines of the sections
// asked for.
//
// A page is a text in a small manual-page form: a title line ".TH name 0 "description""
// starts it, lines ".SH SECTION" start its sections, lines beginning '#' are comments.
// Pages come from the command's registration (its set's string package), from a dynamic
// command's own help, from a ".man" file, or from the string packages of an ".efi" image.
#pragma once
#include "efi/status.h"

// The page of Command (a path before the name is ignored) as a new pool text of the
// wanted lines, each ended by "\r\n" (*HelpText; null on failure). Sections: null for
// all, else section names joined by ','. ManFileName names the ".man" file (".man" is
// added when missing) and the ".efi" image tried after it. EFI_INVALID_PARAMETER for a
// null ManFileName, Command or HelpText; EFI_NOT_FOUND for a missing page or a page
// without wanted lines.
EFI_STATUS GetCommandHelpText(const CHAR16 *ManFileName, const CHAR16 *Command, const CHAR16 *Sections,
                              CHAR16 **HelpText);

// Moves *Text past the title line of Command's page to the first line of its body.
// EFI_NOT_FOUND without a title, EFI_DEVICE_ERROR when the title's description has no
// closing double quote.
EFI_STATUS FindHelpTitle(const CHAR16 **Text, const CHAR16 *Command);

// Appends the wanted lines of the page body Text (up to the next title) to *Result, a
// growing pool text whose capacity in bytes is *ResultSize (0 starts a new text).
// EFI_SUCCESS when a line was copied, EFI_NOT_FOUND when none, EFI_OUT_OF_RESOURCES.
EFI_STATUS ExtractHelpSections(const CHAR16 *Text, const CHAR16 *Sections, CHAR16 **Result, UINTN *ResultSize);

// Whether the section Name (Length characters) is among Sections: an occurrence of it
// followed by ',' or by the end of Sections. A null Sections wants every section.
BOOLEAN IsHelpSectionWanted(const CHAR16 *Name, UINTN Length, const CHAR16 *Sections);

// The part of Command after its last '/', ':' or '\'.
const CHAR16 *BareCommandName(const CHAR16 *Command);
