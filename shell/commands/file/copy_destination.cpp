// The destination and sources of cp and mv.
#include "copy_destination.h"

#include "base/string.h"
#include "file_paths.h"
#include "shell/client_library.h"

// Splits the words of a copy or move into destination and source count, giving Words its own copy
// of the destination. With "a b dir" the count is 3, so SourceCount is 2 and the destination is
// word 3. Lack of memory is returned without a message.
bool ReadCopyWords(const CommandArgs &Args, const CHAR16 *Name, const CHAR16 *CurrentDirectorySuffix,
                   CopyWords *Words, SHELL_STATUS *Status) {
  const UINTN count = Args.Count();
  if (count == 0) {
    FileKit::Print(FileToken::TooFewArguments, Name);
    *Status = SHELL_INVALID_PARAMETER;
    return false;
  }
  Words->SourceCount = count - 1;
  if (count == 1) {
    const CHAR16 *cwd = ClientGetCurDir(nullptr);
    if (cwd == nullptr) {
      FileKit::Print(FileToken::NoCurrentDirectory, Name);
      *Status = SHELL_INVALID_PARAMETER;
      return false;
    }
    Words->Destination.Reset(ConcatenateText(cwd, CurrentDirectorySuffix, nullptr));
    Words->SourceCount = 1;
  } else {
    Words->Destination.Reset(StrDuplicate(Args.At(count)));
  }
  if (!Words->Destination) {
    *Status = SHELL_OUT_OF_RESOURCES;
    return false;
  }
  return true;
}
