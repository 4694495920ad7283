// Finding the redirection operators of a line and the names of their targets.
#include "base/char_class.h"
#include "base/guards.h"
#include "base/pool.h"
#include "base/string.h"
#include "redirection_plan.h"

namespace {

enum class TargetKind : UINT8 { Unicode, Ascii, Variable };

struct OperatorRow {
  const CHAR16 *Text;
  RedirectedStream Stream;
  TargetKind Kind;
  BOOLEAN Append;
  // Rows of the one group of which only the first found is taken.
  BOOLEAN Grouped;
};

// Searched in this order: a longer form before the shorter one it contains.
constexpr OperatorRow Operators[] = {
    {u" 2>>v ", RedirectedStream::Error, TargetKind::Variable, TRUE, FALSE},
    {u" 1>>v ", RedirectedStream::Output, TargetKind::Variable, TRUE, TRUE},
    {u" >>v ", RedirectedStream::Output, TargetKind::Variable, TRUE, TRUE},
    {u" >v ", RedirectedStream::Output, TargetKind::Variable, FALSE, TRUE},
    {u" 1>>a ", RedirectedStream::Output, TargetKind::Ascii, TRUE, FALSE},
    {u" 1>> ", RedirectedStream::Output, TargetKind::Unicode, TRUE, FALSE},
    {u" >> ", RedirectedStream::Output, TargetKind::Unicode, TRUE, FALSE},
    {u" >>a ", RedirectedStream::Output, TargetKind::Ascii, TRUE, FALSE},
    {u" 1>a ", RedirectedStream::Output, TargetKind::Ascii, FALSE, FALSE},
    {u" >a ", RedirectedStream::Output, TargetKind::Ascii, FALSE, FALSE},
    {u" 2>> ", RedirectedStream::Error, TargetKind::Unicode, TRUE, FALSE},
    {u" 2>v ", RedirectedStream::Error, TargetKind::Variable, FALSE, FALSE},
    {u" 1>v ", RedirectedStream::Output, TargetKind::Variable, FALSE, FALSE},
    {u" 2>a ", RedirectedStream::Error, TargetKind::Ascii, FALSE, FALSE},
    {u" 2> ", RedirectedStream::Error, TargetKind::Unicode, FALSE, FALSE},
    {u" 1> ", RedirectedStream::Output, TargetKind::Unicode, FALSE, FALSE},
    {u" > ", RedirectedStream::Output, TargetKind::Unicode, FALSE, FALSE},
    {u" < ", RedirectedStream::Input, TargetKind::Unicode, FALSE, FALSE},
    {u" <a ", RedirectedStream::Input, TargetKind::Ascii, FALSE, FALSE},
    {u" <v ", RedirectedStream::Input, TargetKind::Variable, FALSE, FALSE},
};

constexpr UINTN NoPosition = ~static_cast<UINTN>(0);

// Where each target's name starts in the line: [stream][0 file, 1 variable].
struct TargetPositions {
  UINTN At[3][2];
};

// Blanks everything between double quotes (the quotes stay; '^' makes a quote ordinary),
// so that an operator inside quotes is an ordinary argument.
VOID BlankQuotedText(CHAR16 *Text) {
  bool quoted = false;
  for (CHAR16 *walker = Text; *walker != u'\0'; ++walker) {
    if (*walker == u'"' && (walker == Text || walker[-1] != u'^')) {
      quoted = !quoted;
    } else if (quoted) {
      *walker = u' ';
    }
  }
}

VOID SetFlags(RedirectionPlan &Plan, const OperatorRow &Row) {
  const BOOLEAN unicode = Row.Kind != TargetKind::Ascii;
  switch (Row.Stream) {
    case RedirectedStream::Output:
      Plan.OutAppend = Row.Append;
      Plan.OutUnicode = unicode;
      break;
    case RedirectedStream::Error:
      Plan.ErrAppend = Row.Append;
      Plan.ErrUnicode = unicode;
      break;
    case RedirectedStream::Input:
      Plan.InUnicode = unicode;
      break;
  }
}

// Finds the operators in Search (the line with quoted text blanked), recording where
// each target's name starts.
EFI_STATUS FindOperators(CHAR16 *Search, RedirectionPlan &Plan, TargetPositions &Positions) {
  bool group_taken = false;
  for (const OperatorRow &row : Operators) {
    if (row.Grouped && group_taken) continue;
    CHAR16 *found = StrStr(Search, row.Text);
    if (found == nullptr) continue;
    if (row.Grouped) group_taken = true;
    const UINTN length = StrLen(row.Text);
    const UINTN at = static_cast<UINTN>(found - Search);
    if (at < Plan.CutAt) Plan.CutAt = at;
    for (UINTN i = 0; i < length; ++i) found[i] = u' ';

    UINTN &position = Positions.At[static_cast<UINT8>(row.Stream)][row.Kind == TargetKind::Variable ? 1 : 0];
    if (position != NoPosition) return EFI_INVALID_PARAMETER;
    position = at + length;
    SetFlags(Plan, row);
    if (StrStr(found + length, row.Text) != nullptr) return EFI_NOT_FOUND;
  }
  return EFI_SUCCESS;
}

// The name that starts at Text: in double quotes up to the closing one, else up to the
// next blank. A variable's name may be written between percent signs.
EFI_STATUS ReadTargetName(const CHAR16 *Text, bool Variable, CHAR16 **Name) {
  const CHAR16 *start = Text;
  while (IsBlank(*start)) ++start;
  if (Variable && *start == u'%') ++start;
  const CHAR16 *end = start;
  if (*start == u'"') {
    ++start;
    end = start;
    while (*end != u'\0' && *end != u'"') ++end;
  } else {
    while (*end != u'\0' && !IsBlank(*end)) ++end;
  }
  if (Variable) {
    for (const CHAR16 *walker = start; walker < end; ++walker) {
      if (*walker == u'%') {
        end = walker;
        break;
      }
    }
  }
  if (end == start) return EFI_INVALID_PARAMETER;
  const UINTN length = static_cast<UINTN>(end - start);
  CHAR16 *name = static_cast<CHAR16 *>(AllocateZeroPool((length + 1) * sizeof(CHAR16)));
  if (name == nullptr) return EFI_OUT_OF_RESOURCES;
  StrnCpy(name, length + 1, start, length);
  *Name = name;
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS ParseRedirections(const CHAR16 *Line, RedirectionPlan &Plan) {
  Plan.OutUnicode = TRUE;
  Plan.ErrUnicode = TRUE;
  Plan.InUnicode = TRUE;
  Plan.CutAt = StrLen(Line);
  // Every operator holds '<' or '>': most lines have neither.
  if (StrChr(Line, u'<') == nullptr && StrChr(Line, u'>') == nullptr) return EFI_SUCCESS;
  PoolPtr<CHAR16> search(StrDuplicate(Line));
  if (!search) return EFI_OUT_OF_RESOURCES;
  BlankQuotedText(search.Get());

  TargetPositions positions;
  for (auto &stream : positions.At) stream[0] = stream[1] = NoPosition;
  EFI_STATUS status = FindOperators(search.Get(), Plan, positions);
  if (EFI_ERROR(status)) return status;

  // The names are read from the line itself, quotes and all.
  for (UINT8 stream = 0; stream < 3; ++stream) {
    for (UINT8 kind = 0; kind < 2; ++kind) {
      const UINTN at = positions.At[stream][kind];
      if (at == NoPosition) continue;
      CHAR16 **slot = kind == 0 ? &Plan.Targets.File[stream] : &Plan.Targets.Variable[stream];
      status = ReadTargetName(Line + at, kind == 1, slot);
      if (EFI_ERROR(status)) return status;
    }
  }
  return EFI_SUCCESS;
}

VOID FreeRedirectionPlan(RedirectionPlan &Plan) {
  for (UINT8 stream = 0; stream < 3; ++stream) {
    FreePool(Plan.Targets.File[stream]);
    FreePool(Plan.Targets.Variable[stream]);
    Plan.Targets.File[stream] = nullptr;
    Plan.Targets.Variable[stream] = nullptr;
  }
}
