// The shell's own kinds of file handle, besides real files and the environment-variable
// file: the standard-input, standard-output, standard-error and NUL pseudo-files, the
// 8-bit wrapper, the memory file of pipes, and the console stand-ins that let a file take
// the place of the system table's text output or text input during a redirection. Also
// the table of full paths of file handles opened through the Shell protocol.
//
// Every handle is an EFI_FILE_PROTOCOL record of revision 1. Open on any of these kinds is
// EFI_NOT_FOUND; a member a kind does not support is EFI_UNSUPPORTED.
#pragma once
#include "efi/protocol/file.h"
#include "efi/protocol/simple_text_input.h"
#include "efi/protocol/simple_text_output.h"

// Static pseudo-files, shared records. Reading ConsoleInFile edits a line on the console
// (ReadConsoleLine); writes to ConsoleOutFile fail with EFI_UNSUPPORTED under
// "-noconsoleout". Writes take BufferSize bytes of UCS-2 text (up to a NUL within them).
extern EFI_FILE_PROTOCOL ConsoleInFile;
extern EFI_FILE_PROTOCOL ConsoleOutFile;
extern EFI_FILE_PROTOCOL ConsoleErrFile;
extern EFI_FILE_PROTOCOL NullDeviceFile;

// An 8-bit text file for UCS-2 callers: writes narrow the text, reads widen the bytes.
// Close and Delete free the wrapper with the inner file. Null without memory.
EFI_FILE_PROTOCOL *WrapAsciiFile(EFI_FILE_PROTOCOL *Inner);

// A file over a growing memory buffer, for a pipe. A UCS-2 pipe starts with the
// byte-order mark in its buffer (position 2, nothing readable yet); an 8-bit one starts
// empty and narrows the UCS-2 text written to it. Close frees it. Null without memory.
EFI_FILE_PROTOCOL *CreatePipeMemoryFile(BOOLEAN Unicode);

// A Simple Text Output over a file, installed on a new handle (*Handle); StandsFor is the
// text output it replaces, whose mode it copies and whose QueryMode it passes on. Null
// for a null File or Handle, without memory, or when the install fails.
struct FileBackedTextOut;
FileBackedTextOut *CreateFileBackedTextOut(EFI_FILE_PROTOCOL *File, EFI_HANDLE *Handle,
                                           EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *StandsFor);
EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *TextOutOf(FileBackedTextOut *Record);
// Uninstalls and frees the stand-in (the file stays open).
EFI_STATUS FreeFileBackedTextOut(FileBackedTextOut *Record);
// The record behind a text output, or null when it is not one of these stand-ins.
FileBackedTextOut *AsFileBackedTextOut(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *TextOut);

// A Simple Text Input over a file, installed on a new handle (*Handle): each key is the
// next character of the file, and EFI_NOT_READY once it is used up. Unicode is FALSE for
// the 8-bit wrapper of " <a ", whose keys take one byte of the file each. Its WaitForKey never
// blocks. Null for a null File or Handle, without memory, or when the install fails.
struct FileBackedTextIn;
FileBackedTextIn *CreateFileBackedTextIn(EFI_FILE_PROTOCOL *File, BOOLEAN Unicode, EFI_HANDLE *Handle);
EFI_SIMPLE_TEXT_INPUT_PROTOCOL *TextInOf(FileBackedTextIn *Record);
// Closes WaitForKey, uninstalls and frees the stand-in (the file stays open).
EFI_STATUS FreeFileBackedTextIn(FileBackedTextIn *Record);
FileBackedTextIn *AsFileBackedTextIn(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *TextIn);

// Full paths of file handles, one per handle. RememberFilePath returns FileHandle, or null
// without memory (nothing is kept); a null Path adds nothing; a handle already there gets
// the new path. Whatever closes or deletes a remembered handle forgets it.
EFI_FILE_PROTOCOL *RememberFilePath(EFI_FILE_PROTOCOL *FileHandle, const CHAR16 *Path);
// The remembered path (the table's copy), or null.
const CHAR16 *FilePathOfHandle(const EFI_FILE_PROTOCOL *FileHandle);
// Removes the handle's entry; FALSE when there is none.
BOOLEAN ForgetFilePath(const EFI_FILE_PROTOCOL *FileHandle);
// Frees every entry (tear-down).
VOID ForgetAllFilePaths();
