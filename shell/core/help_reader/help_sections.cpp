// Help pages held in one text: the title search and the section extraction.
#include "base/string.h"
#include "shell/client_library.h"
#include "shell/help_reader.h"

namespace {

bool IsLineEnd(CHAR16 Character) { return Character == u'\r' || Character == u'\n'; }

// StrnCmp stops at the prefix's length, so Text may run on. A Text shorter than the prefix differs
// at its NUL and does not match.
bool BeginsWith(const CHAR16 *Text, const CHAR16 *Prefix) { return StrnCmp(Text, Prefix, StrLen(Prefix)) == 0; }

// Appends Count characters of Line and a line end; false when memory runs out.
bool AppendHelpLine(CHAR16 **Result, UINTN *ResultSize, const CHAR16 *Line, UINTN Count) {
  // A count of 0 would append all of Line.
  if (Count > 0 && AppendGrowString(Result, ResultSize, Line, Count) == nullptr) return false;
  return AppendGrowString(Result, ResultSize, u"\r\n", 0) != nullptr;
}

}  // namespace

// Returns a pointer into Command, not a copy, so it lives as long as Command and must not be
// freed. Each '/', ':' or '\' moves the start past itself: "fs0:\efi\ls" gives "ls".
const CHAR16 *BareCommandName(const CHAR16 *Command) {
  const CHAR16 *name = Command;
  for (const CHAR16 *walker = Command; *walker != u'\0'; ++walker) {
    if (*walker == u'/' || *walker == u':' || *walker == u'\\') name = walker + 1;
  }
  return name;
}

// Name need not end at Length, so a caller can pass a piece of a longer line. With Sections
// "NAME,SYNOPSIS", "NAME" matches at 0 and the ',' at index 4 accepts it; "SYN" is refused because
// 'O' follows.
BOOLEAN IsHelpSectionWanted(const CHAR16 *Name, UINTN Length, const CHAR16 *Sections) {
  if (Sections == nullptr) return TRUE;
  for (const CHAR16 *found = Sections; *found != u'\0'; ++found) {
    if (StrnCmp(found, Name, Length) != 0) continue;
    CHAR16 after = found[Length];
    if (after == u',' || after == u'\0') return TRUE;
  }
  return FALSE;
}

EFI_STATUS FindHelpTitle(const CHAR16 **Text, const CHAR16 *Command) {
  if (Text == nullptr || *Text == nullptr || Command == nullptr) return EFI_INVALID_PARAMETER;
  // The title is ".TH ", the bare name and " 0 ", matched exactly.
  const CHAR16 *name = BareCommandName(Command);
  UINTN name_length = StrLen(name);
  const CHAR16 *walker = nullptr;
  // Restarting one character further on passes over other commands' titles until one fits.
  for (const CHAR16 *found = StrStr(*Text, u".TH "); found != nullptr; found = StrStr(found + 1, u".TH ")) {
    const CHAR16 *after = found + 4;
    // The " 0 " test also rejects longer names: for "ls", the title ".TH lsx 0 " fails at the 'x'.
    if (StrnCmp(after, name, name_length) == 0 && StrnCmp(after + name_length, u" 0 ", 3) == 0) {
      walker = after + name_length + 3;
      break;
    }
  }
  if (walker == nullptr) return EFI_NOT_FOUND;
  while (*walker == u' ' || *walker == u'"' || *walker == u'0' || *walker == u'1') ++walker;
  // With `.TH ls 0 "list"`, the loop above has passed the opening quote, so this finds the closing
  // one.
  walker = StrChr(walker, u'"');
  if (walker == nullptr) return EFI_DEVICE_ERROR;
  const CHAR16 *line_end = StrChr(walker, u'\n');
  // A title on the last line leaves an empty body, for which ExtractHelpSections gives
  // EFI_NOT_FOUND.
  walker = line_end != nullptr ? line_end : walker + StrLen(walker);
  while (*walker == u'\n' || *walker == u'\r' || *walker == u' ') ++walker;
  *Text = walker;
  return EFI_SUCCESS;
}

EFI_STATUS ExtractHelpSections(const CHAR16 *Text, const CHAR16 *Sections, CHAR16 **Result, UINTN *ResultSize) {
  if (Text == nullptr || Result == nullptr || ResultSize == nullptr) return EFI_INVALID_PARAMETER;
  bool wanted = Sections == nullptr;
  bool copied = false;
  const CHAR16 *line = Text;
  while (*line != u'\0') {
    while (IsLineEnd(*line)) ++line;
    if (*line == u'\0') break;
    UINTN length = 0;
    while (line[length] != u'\0' && !IsLineEnd(line[length])) ++length;

    // FindHelpTitle has already moved past the command's own title, so a further one begins
    // another page.
    if (BeginsWith(line, u".TH")) break;
    if (BeginsWith(line, u".SH ")) {
      const CHAR16 *name = line + 4;
      // The matched ".SH " holds no line end, so length is at least 4 and length - 4 cannot wrap.
      UINTN name_length = 0;
      while (name_length < length - 4 && name[name_length] != u' ') ++name_length;
      wanted = Sections == nullptr || IsHelpSectionWanted(name, name_length, Sections);
    } else if (line[0] != u'#' && wanted) {
      if (!AppendHelpLine(Result, ResultSize, line, length)) return EFI_OUT_OF_RESOURCES;
      // Set only for body lines, so a page of nothing but headings and '#' lines counts as not
      // found.
      copied = true;
    }
    line += length;
  }
  return copied ? EFI_SUCCESS : EFI_NOT_FOUND;
}
