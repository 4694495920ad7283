// Preparing a stored script line: comments, arguments, leading blanks.
#include "script_text.h"

#include "base/char_class.h"
#include "base/memory.h"
#include "base/string.h"
#include "shell/command_line.h"

VOID StripScriptComment(CHAR16 *Text) {
  CHAR16 *out = Text;
  for (CHAR16 *walker = Text; *walker != u'\0'; ++walker) {
    if (*walker == u'^' && walker[1] == u':') continue;
    if (*walker == u'^' && walker[1] == u'#') {
      *out++ = *walker++;
      *out++ = *walker;
      continue;
    }
    if (*walker == u'#') break;
    *out++ = *walker;
  }
  *out = u'\0';
}

namespace {

// Replaces every Search in Text (through Work) by Replace. A text without Search is left
// as it is, which also spares the buffers a copy.
EFI_STATUS ReplaceAll(CHAR16 *Text, CHAR16 *Work, UINTN BufferSize, const CHAR16 *Search, const CHAR16 *Replace) {
  if (StrStr(Text, Search) == nullptr) return EFI_SUCCESS;
  EFI_STATUS status = CopyReplacing(Text, Work, BufferSize, Search, Replace, FALSE);
  if (EFI_ERROR(status)) return status;
  CopyMem(Text, Work, StrSize(Work));
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS SubstituteScriptArguments(CHAR16 *Text, CHAR16 *Work, UINTN BufferSize, CHAR16 *const *Argv,
                                     UINT64 Argc) {
  CHAR16 pattern[3] = {u'%', u'0', u'\0'};
  if (Argv != nullptr && Argc > 0) {
    UINT64 highest = Argc > 9 ? 9 : Argc - 1;
    for (UINT64 n = highest + 1; n-- > 0;) {
      pattern[1] = static_cast<CHAR16>(u'0' + n);
      // A slot emptied by shift reads as a missing argument.
      if (Argv[n] == nullptr) continue;
      EFI_STATUS status = ReplaceAll(Text, Work, BufferSize, pattern, Argv[n]);
      if (EFI_ERROR(status)) return status;
    }
  }
  for (CHAR16 digit = u'1'; digit <= u'9'; ++digit) {
    pattern[1] = digit;
    EFI_STATUS status = ReplaceAll(Text, Work, BufferSize, pattern, u"\"\"");
    if (EFI_ERROR(status)) return status;
  }
  return EFI_SUCCESS;
}

CHAR16 *SkipLeadingBlanks(CHAR16 *Text) { return SkipBlanks(Text); }
