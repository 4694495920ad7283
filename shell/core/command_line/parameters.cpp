// Splitting a command line into parameters: blanks separate them outside double quotes,
// and '^' makes the character after it ordinary.
#include "base/guards.h"
#include "base/memory.h"
#include "base/pool.h"
#include "base/string.h"
#include "shell/command_line.h"

// Cuts a line into parameters by walking it with a cursor that the caller keeps. Each call finds
// the raw end of one parameter, copies it without its escapes and moves the cursor there.
// SplitCommandLine runs this walk twice over a trimmed copy, first to count and then to fill the
// vector. The vector and its strings belong to the caller, who gives them back through
// FreeArgumentVector.
EFI_STATUS NextParameter(const CHAR16 **Walker, CHAR16 *Buffer, UINTN BufferSize, BOOLEAN StripQuotes) {
  if (Walker == nullptr || *Walker == nullptr || Buffer == nullptr || BufferSize < sizeof(CHAR16))
    return EFI_INVALID_PARAMETER;
  const CHAR16 *start = *Walker;
  while (*start == u' ') ++start;
  // The end of the line is reported as an error, which is what stops the callers' loops.
  if (*start == u'\0') return EFI_INVALID_PARAMETER;

  const CHAR16 *end = start;
  bool quoted = false;
  while (*end != u'\0' && (quoted || *end != u' ')) {
    if (*end == u'^' && end[1] != u'\0') {
      // Stepping over both characters keeps an escaped blank or quote from ending the parameter or
      // changing the quoting: a^ b is one parameter, copied as "a b".
      end += 2;
      continue;
    }
    if (*end == u'"') quoted = !quoted;
    ++end;
  }
  if (quoted) {
    *Walker = nullptr;
    return EFI_NOT_FOUND;
  }

  // The copy loses every '^' (keeping the character after it) and, when asked, the
  // quotes that are not escaped.
  UINTN capacity = BufferSize / sizeof(CHAR16);
  UINTN used = 0;
  for (const CHAR16 *walker = start; walker < end; ++walker) {
    CHAR16 c = *walker;
    if (c == u'^') {
      ++walker;
      if (walker == end) break;
      c = *walker;
    } else if (c == u'"' && StripQuotes) {
      continue;
    }
    // One place stays reserved for the terminator. The cursor does not move on this failure.
    if (used + 1 >= capacity) {
      Buffer[0] = u'\0';
      return EFI_BUFFER_TOO_SMALL;
    }
    Buffer[used++] = c;
  }
  Buffer[used] = u'\0';
  *Walker = end;
  return EFI_SUCCESS;
}

VOID FreeArgumentVector(CHAR16 **Argv, UINTN Argc) {
  if (Argv == nullptr) return;
  for (UINTN i = 0; i < Argc; ++i) FreePool(Argv[i]);
  FreePool(Argv);
}

EFI_STATUS SplitCommandLine(const CHAR16 *Line, BOOLEAN StripQuotes, CHAR16 ***Argv, UINTN *Argc) {
  if (Argv == nullptr || Argc == nullptr) return EFI_INVALID_PARAMETER;
  *Argv = nullptr;
  *Argc = 0;
  if (Line == nullptr || Line[0] == u'\0') return EFI_SUCCESS;
  PoolPtr<CHAR16> copy(StrDuplicate(Line));
  if (!copy) return EFI_OUT_OF_RESOURCES;
  TrimBlanks(copy.Get());
  // Large enough for whichever parameter comes, since a copy is never longer than the line it was
  // cut from.
  UINTN buffer_size = StrSize(copy.Get());
  PoolPtr<CHAR16> parameter(static_cast<CHAR16 *>(AllocateZeroPool(buffer_size)));
  if (!parameter) return EFI_OUT_OF_RESOURCES;

  UINTN count = 0;
  // Counting with quotes stripped is valid for both settings of StripQuotes, because the cursor
  // moves over the raw text and stripping changes only the copy.
  for (const CHAR16 *walker = copy.Get();
       walker != nullptr && !EFI_ERROR(NextParameter(&walker, parameter.Get(), buffer_size, TRUE));)
    ++count;
  if (count == 0) return EFI_SUCCESS;

  CHAR16 **vector = AllocateZeroPoolOf<CHAR16 *>(count);
  if (vector == nullptr) return EFI_OUT_OF_RESOURCES;
  const CHAR16 *walker = copy.Get();
  for (UINTN i = 0; i < count; ++i) {
    if (EFI_ERROR(NextParameter(&walker, parameter.Get(), buffer_size, StripQuotes))) {
      FreeArgumentVector(vector, count);
      return EFI_INVALID_PARAMETER;
    }
    vector[i] = StrDuplicate(parameter.Get());
    if (vector[i] == nullptr) {
      FreeArgumentVector(vector, count);
      return EFI_OUT_OF_RESOURCES;
    }
  }
  *Argv = vector;
  *Argc = count;
  return EFI_SUCCESS;
}
