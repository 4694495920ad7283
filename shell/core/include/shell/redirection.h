// Redirection and pipes, for the command-line processor.
//
// A redirection operator (a blank, the operator and a blank: " > ", " >>a ", " 2>v ", " < "
// and the rest) sends a command's standard output or error to a file (UCS-2 with a leading
// byte-order mark, or 8-bit text with " ...a ") or to a shell variable (" ...v "), and
// takes its standard input from a file or a variable. While a command runs, its targets
// stand in for the console in the shell's Shell-parameters instance and in the system
// table; the processor puts the console back afterwards.
//
// A '|' between two commands runs the left one into a memory file and then the right one
// with that file as its standard input; "| a" makes the memory file 8-bit.
#pragma once
#include "efi/protocol/shell.h"

// Finds the operators of Line (outside double quotes), opens their targets and puts them
// in place of the standard handles and the system table's consoles, and cuts Line before
// its first operator. The handles of a running pipe come first. The caller has saved the
// handles and consoles and puts them back afterwards, whatever the result.
// EFI_NOT_FOUND: an operator given twice ("Redundant redirection specified.");
// EFI_INVALID_PARAMETER: a refused combination or target; other errors come from opening
// the targets ("Unable to redirect file.").
EFI_STATUS SetUpRedirections(CHAR16 *Line);

// Runs a line that holds a pipe. PipeIn is the standard input of the pipe's first command
// (NewestPipeInput(): null outside a pipe). A command word of a left side that is not
// found ends the line before anything runs (EFI_NOT_FOUND, "lasterror" 14); a side that
// is empty gives "Invalid use of pipe" and EFI_INVALID_PARAMETER. Otherwise the status of
// the last side that ran.
EFI_STATUS RunPipe(const CHAR16 *Line, SHELL_FILE_HANDLE PipeIn);
// The file the command running in the newest pipe reads; null while no pipe runs.
SHELL_FILE_HANDLE NewestPipeInput();
// TRUE when File is a memory file of a running pipe: the pipe closes it, not the command.
BOOLEAN IsCurrentPipeFile(SHELL_FILE_HANDLE File);

// Writes the byte-order mark (FF FE) at the file's position.
EFI_STATUS WriteByteOrderMark(SHELL_FILE_HANDLE File);
