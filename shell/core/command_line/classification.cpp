// What the first word of a line names: a command, a script, an image, a mapping or
// nothing.
#include "base/guards.h"
#include "base/memory.h"
#include "base/pool.h"
#include "base/string.h"
#include "shell/client_files.h"
#include "shell/command_line.h"
#include "shell/command_registration.h"

namespace {

constexpr const CHAR16 *ScriptOnlyWords[] = {u"for", u"endfor", u"if", u"else", u"endif", u"goto"};
// The order decides: when both foo.nsh and foo.efi can be found for foo, the script is taken.
constexpr const CHAR16 *CommandFileExtensions[] = {u".NSH", u".EFI"};

bool EndsWithCaseless(const CHAR16 *Text, const CHAR16 *Suffix) {
  UINTN length = StrLen(Text);
  UINTN suffix_length = StrLen(Suffix);
  // The length test must come first, because the unsigned subtraction would wrap for a text
  // shorter than the suffix. For "a.nsh" the comparison starts at 5 - 4 = 1.
  return length >= suffix_length && CompareCommandNames(Text + length - suffix_length, Suffix) == 0;
}

}  // namespace

BOOLEAN IsScriptOnlyCommand(const CHAR16 *Word) {
  if (Word == nullptr) return FALSE;
  for (const CHAR16 *word : ScriptOnlyWords) {
    if (CompareCommandNames(Word, word) == 0) return TRUE;
  }
  return FALSE;
}

// The name as typed is tried before the extensions are added. The caller owns the path returned;
// null stands for not found and for out of memory alike.
CHAR16 *FindCommandFile(const CHAR16 *Name) {
  if (Name == nullptr) return nullptr;
  if (CHAR16 *found = SearchFileOnPath(Name)) return found;
  UINTN length = StrLen(Name);
  for (const CHAR16 *extension : CommandFileExtensions) {
    UINTN count = length + StrLen(extension) + 1;
    PoolPtr<CHAR16> name(AllocateZeroPoolOf<CHAR16>(count));
    if (!name) return nullptr;
    StrCpy(name.Get(), count, Name);
    StrCat(name.Get(), count, extension);
    if (CHAR16 *found = SearchFileOnPath(name.Get())) return found;
  }
  return nullptr;
}

CommandKind ClassifyCommand(const CHAR16 *Word) {
  if (Word == nullptr || Word[0] == u'\0') return CommandKind::NotFound;
  // Registered commands come first, so a file of the same name does not replace one.
  if (IsCommandKnown(Word)) return CommandKind::Internal;
  UINTN length = StrLen(Word);
  if (Word[length - 1] != u':') {
    PoolPtr<CHAR16> path(FindCommandFile(Word));
    if (!path) return CommandKind::NotFound;
    return StrLen(path.Get()) > 4 && EndsWithCaseless(path.Get(), u".NSH") ? CommandKind::Script : CommandKind::Image;
  }
  // The first colon must also be the last character: "fs0:" has it at index 3 = 4 - 1, while
  // "a:b:" has it at 1 and is not found.
  bool plain_mapping = StrChr(Word, u' ') == nullptr && StrChr(Word, u':') == Word + length - 1;
  return plain_mapping ? CommandKind::MappingChange : CommandKind::NotFound;
}
