// Script files from outside (any volume the shell can read): reading one into line
// records, then preparing each line as the engine does (comments, "%0".."%9", leading
// blanks, for-index variables) and splitting it as the command-line processor does, must
// stay inside every buffer for any bytes, give back all it allocated, and keep the
// rules each step promises.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/pool.h"
#include "base/string.h"
#include "fuzz_services.h"
#include "script_reader.h"
#include "script_text.h"
#include "shell/command_line.h"
#include "shell/script_engine.h"

namespace {

void Require(bool Condition) {
  if (!Condition) std::abort();
}

// The lines a script file holds, worked out apart from the reader: UCS-2 after a leading
// byte-order mark (a lone last byte is no character and is dropped), else one character per
// byte; lines end at a line feed, lose the carriage returns at their end and end at a
// NUL; empty lines and those beginning with '#' are dropped but counted.
struct ExpectedLine {
  UINT64 number;
  std::u16string text;
};

std::vector<ExpectedLine> ExpectedLines(const uint8_t *Data, size_t Size) {
  std::u16string characters;
  if (Size >= 2 && Data[0] == 0xFF && Data[1] == 0xFE) {
    for (size_t at = 2; at + 1 < Size; at += 2) characters.push_back(static_cast<char16_t>(Data[at] | Data[at + 1] << 8));
  } else {
    characters.assign(Data, Data + Size);
  }
  std::vector<ExpectedLine> lines;
  UINT64 number = 0;
  size_t start = 0;
  while (start < characters.size()) {
    size_t end = characters.find(u'\n', start);
    if (end == std::u16string::npos) end = characters.size();
    std::u16string text = characters.substr(start, end - start);
    ++number;
    while (!text.empty() && text.back() == u'\r') text.pop_back();
    text = text.substr(0, text.find(u'\0'));
    if (!text.empty() && text[0] != u'#') lines.push_back({number, text});
    start = end + 1;
  }
  return lines;
}

// The script's arguments in two states: as read from its command line, and after shifts
// have emptied the last slot of a call with more arguments than slots. No value makes a
// "%n" with the text around "%0", so none may be left after substitution.
struct Arguments {
  std::vector<const char16_t *> values;  // ScriptArgumentSlots entries, null for empty slots
  UINT64 count;
};

const Arguments ArgumentSets[] = {
    {{u"script.nsh", u"first", u"-v", u"\"two words\"", u"50%", u"%2", nullptr, nullptr, nullptr, nullptr}, 6},
    {{u"a", u"%9", u"^#x", u"b c", u"%", u"%0", u"", u"#", u"100%", nullptr}, 11},
};

// For-index variables the processor substitutes in a running script.
const char16_t *const LoopVariables[][2] = {{u"%a", u"%b%b"}, {u"%b", u"value"}};

// The argument vector of Set as the record holds it: pool copies in every slot.
CHAR16 **CopyArguments(const Arguments &Set) {
  CHAR16 **argv = AllocateZeroPoolOf<CHAR16 *>(ScriptArgumentSlots);
  for (UINT64 slot = 0; slot < ScriptArgumentSlots; ++slot)
    argv[slot] = Set.values[slot] != nullptr ? StrDuplicate(Set.values[slot]) : nullptr;
  return argv;
}

bool HasArgumentReference(const CHAR16 *Text) {
  for (const CHAR16 *walker = Text; *walker != u'\0'; ++walker) {
    if (walker[0] == u'%' && walker[1] >= u'0' && walker[1] <= u'9') return true;
  }
  return false;
}

// A '#' may only be left as the second character of "^#".
bool CommentIsStripped(const CHAR16 *Text) {
  for (const CHAR16 *walker = Text; *walker != u'\0'; ++walker) {
    if (*walker == u'#' && (walker == Text || walker[-1] != u'^')) return false;
  }
  return true;
}

UINTN SplitCount(const CHAR16 *Line, BOOLEAN StripQuotes, UINTN Longest) {
  CHAR16 **argv = nullptr;
  UINTN argc = 0;
  if (EFI_ERROR(SplitCommandLine(Line, StripQuotes, &argv, &argc))) return ~UINTN{0};
  Require((argc == 0) == (argv == nullptr));
  for (UINTN i = 0; i < argc; ++i) Require(argv[i] != nullptr && StrLen(argv[i]) <= Longest);
  FreeArgumentVector(argv, argc);
  return argc;
}

// The splitting steps of the command-line processor that need no booted shell.
void SplitLine(const CHAR16 *Line) {
  UINTN length = StrLen(Line);
  UINTN stripped = SplitCount(Line, TRUE, length);
  UINTN kept = SplitCount(Line, FALSE, length);
  // Quotes change what is in the arguments, never how many there are.
  if (stripped != ~UINTN{0} && kept != ~UINTN{0}) Require(stripped == kept);

  ContainsPipe(Line);
  const CHAR16 *end = FindFirstOf(Line, u" \"|", u'^');
  Require(end >= Line && end <= Line + length);

  // Parameters one by one into a small buffer: each fits or is refused, and the walker
  // only moves forward through the line.
  CHAR16 parameter[12];
  const CHAR16 *walker = Line;
  for (;;) {
    const CHAR16 *before = walker;
    EFI_STATUS status = NextParameter(&walker, parameter, sizeof(parameter), TRUE);
    if (EFI_ERROR(status)) break;
    Require(walker > before && walker <= Line + length);
    Require(StrnLen(parameter, 12) < 12);
  }

  CHAR16 *trimmed = StrDuplicate(Line);
  TrimBlanks(trimmed);
  UINTN trimmed_length = StrLen(trimmed);
  Require(trimmed_length <= length);
  if (trimmed_length > 0) {
    Require(trimmed[0] != u' ' && trimmed[0] != u'\t');
    Require(trimmed[trimmed_length - 1] != u' ' && trimmed[trimmed_length - 1] != u'\t');
  }
  FreePool(trimmed);
}

// One stored line through the engine's preparation (as it runs a line) and the
// processor's for-variable substitution and splitting.
void PrepareLine(const ScriptRecord &Record, const ScriptLine &Line, CHAR16 *Text, CHAR16 *Work) {
  UINTN stored = StrLen(Line.Text);
  if (EFI_ERROR(StrCpy(Text, ScriptLineMaxCharacters + 1, Line.Text))) {
    Require(stored > ScriptLineMaxCharacters);
    return;
  }
  StripScriptComment(Text);
  Require(StrLen(Text) <= stored && CommentIsStripped(Text));
  if (Text[0] == u'\0') return;
  if (EFI_ERROR(SubstituteScriptArguments(Text, Work, ScriptWorkBufferSize, Record.Argv, Record.Argc))) return;
  Require(StrnLen(Text, ScriptWorkBufferSize / sizeof(CHAR16)) < ScriptWorkBufferSize / sizeof(CHAR16));
  Require(!HasArgumentReference(Text));

  CHAR16 *start = SkipLeadingBlanks(Text);
  if (start[0] == u':' || start[0] == u'\0') return;
  SplitLine(start);

  CHAR16 *expanded = StrDuplicate(start);
  if (!EFI_ERROR(ReplaceForLoopVariables(&expanded))) SplitLine(expanded);
  FreePool(expanded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = false;
  if (!ready) {
    SetUpFuzzServices();
    ready = true;
  }
  const size_t blocks_before = LivePoolBlocks();
  const std::vector<ExpectedLine> expected = ExpectedLines(data, size);

  const Arguments &arguments = ArgumentSets[size % 2];
  ScriptRecord *record = AllocateZeroPoolOf<ScriptRecord>();
  InitializeListHead(&record->Lines);
  InitializeListHead(&record->Variables);
  record->CurrentLine = &record->Lines;
  record->Name = StrDuplicate(u"fs0:\\fuzz.nsh");
  record->Argv = CopyArguments(arguments);
  record->Argc = arguments.count;

  Require(ReadScriptLines(OpenMemoryFile(data, size), *record) == EFI_SUCCESS);
  size_t index = 0;
  for (ScriptLine &line : LinesOf(*record)) {
    Require(index < expected.size());
    Require(line.LineNumber == expected[index].number);
    Require(line.Text != nullptr && line.Text == expected[index].text);
    Require(line.LoopState == nullptr);
    ++index;
  }
  Require(index == expected.size());

  Require(PushPopScript(record) == record);
  for (const auto &variable : LoopVariables) Require(SetScriptVariable(variable[0], variable[1]) == EFI_SUCCESS);
  CHAR16 *text = static_cast<CHAR16 *>(AllocateZeroPool(ScriptWorkBufferSize));
  CHAR16 *work = static_cast<CHAR16 *>(AllocateZeroPool(ScriptWorkBufferSize));
  for (ScriptLine &line : LinesOf(*record)) {
    record->CurrentLine = &line.Link;
    PrepareLine(*record, line, text, work);
  }
  FreePool(text);
  FreePool(work);
  Require(PushPopScript(nullptr) == nullptr);
  Require(LivePoolBlocks() == blocks_before);
  Require(BadPoolFrees() == 0);
  return 0;
}
