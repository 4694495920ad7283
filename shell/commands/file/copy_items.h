// Copying files and directories by name for cp and mv, asking before an existing target
// is overwritten.
#pragma once
#include "efi/protocol/shell.h"
#include "efi/shell_types.h"
#include "shell/hii_print.h"

// The answer to the overwrite question that one command keeps across its files: All
// answers every later question and Cancel ends the command; Yes and No apply to one file.
struct OverwriteAnswer {
  AskAnswer Kept = AnswerPending;
};

enum class OverwriteDecision { Overwrite, Skip, Abort };
// The kept answer, or the question asked now (a break while waiting aborts).
OverwriteDecision DecideOverwrite(OverwriteAnswer *Answer);

// Copies the file or directory Source to the name Target. Unless Silent, an existing
// target is overwritten only when the user agrees. The source is opened before anything
// is written, and an existing target is written over in place, never deleted first, so
// even a target that turns out to be the source itself keeps its contents. A directory
// is copied with everything in it. Returns a command status; CommandName leads the
// messages.
SHELL_STATUS CopyOneItem(const CHAR16 *Source, const CHAR16 *Target, OverwriteAnswer *Answer, BOOLEAN Silent,
                         const CHAR16 *CommandName);

// Copies every entry of List (but "." and "..") into Destination: into it when it is a
// directory, as it when List holds one entry. Refuses a directory without Recursive, a
// copy onto the source itself or into it, and onto a parent of a source directory.
// Answer is null at the top level, which then prints "- [ok]" once after a good copy.
SHELL_STATUS CopyList(EFI_SHELL_FILE_INFO *List, const CHAR16 *Destination, BOOLEAN Silent, BOOLEAN Recursive,
                      OverwriteAnswer *Answer, const CHAR16 *CommandName);
