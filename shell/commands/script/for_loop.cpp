// The for loop's record, the range of a run loop and the items of an in loop.
#include "for_loop.h"

#include "base/char_class.h"
#include "base/memory.h"
#include "base/pool.h"
#include "base/string.h"

// Builds a for loop's record, reads the range of a run loop and hands out the items of an in loop.
// The item list and variable name lie in the record's own pool block, so one free releases them
// all, and NextItem walks that list in place. A failed parse or take writes none of its outputs
// and leaves the loop's position alone.
ForLoopRecord *NewForLoopRecord(const CHAR16 *Items, const CHAR16 *VariableName) {
  UINTN items = Items != nullptr ? StrLen(Items) + 1 : 0;
  UINTN name = StrLen(VariableName) + 1;
  UINTN size = sizeof(ForLoopRecord) + (items + name) * sizeof(CHAR16);
  auto *record = static_cast<ForLoopRecord *>(AllocateZeroPool(size));
  if (record == nullptr) return nullptr;
  record->Signature = ForLoopSignature;
  CopyMem(record->Set, Items, items * sizeof(CHAR16));
  record->VariableName = record->Set + items;
  CopyMem(record->VariableName, VariableName, name * sizeof(CHAR16));
  record->NextItem = Items != nullptr ? record->Set : nullptr;
  return record;
}

namespace {

constexpr UINTN LoopNumberMaxDigits = 6;

// A range's numbers stand between spaces only.
const CHAR16 *SkipSpaces(const CHAR16 *Text) {
  while (*Text == u' ') ++Text;
  return Text;
}

// Reads a number of the range at *Walker (up to a blank, ')' or the end) and moves past
// it. FALSE when it is not an optional '-' and one to six decimal digits.
bool ReadLoopNumber(const CHAR16 **Walker, INT64 *Value) {
  const CHAR16 *walker = *Walker;
  bool negative = *walker == u'-';
  if (negative) ++walker;
  INT64 value = 0;
  UINTN digits = 0;
  for (; IsDigit(*walker); ++walker, ++digits) {
    // Tested before the digit is added, so a seventh digit fails and the value stays within
    // 999999.
    if (digits == LoopNumberMaxDigits) return false;
    value = value * 10 + (*walker - u'0');
  }
  if (digits == 0 || (*walker != u' ' && *walker != u')' && *walker != u'\0')) return false;
  *Value = negative ? -value : value;
  *Walker = walker;
  return true;
}

}  // namespace

BOOLEAN ParseLoopRange(const CHAR16 *Range, INT64 *Start, INT64 *End, INT64 *Step) {
  if (Range == nullptr || Range[0] != u'(') return FALSE;
  const CHAR16 *walker = SkipSpaces(Range + 1);
  INT64 start = 0;
  INT64 end = 0;
  if (!ReadLoopNumber(&walker, &start) || *walker != u' ') return FALSE;
  walker = SkipSpaces(walker);
  if (!ReadLoopNumber(&walker, &end)) return FALSE;
  // Equal ends count down: (5 5) gets -1 and still runs one pass, since 5 is not below 5.
  INT64 step = start < end ? 1 : -1;
  const CHAR16 *after_end = walker;
  walker = SkipSpaces(walker);
  // In "(1 10 )" the skipped space leads to the ')', so the default step stays; in "(1 10 2)" it
  // leads to the 2.
  if (*walker != u')' && walker != after_end) {
    if (!ReadLoopNumber(&walker, &step)) return FALSE;
  }
  if (*walker != u')') return FALSE;
  if (*SkipSpaces(walker + 1) != u'\0') return FALSE;
  *Start = start;
  *End = end;
  *Step = step;
  return TRUE;
}

EFI_STATUS TakeNextLoopItem(ForLoopRecord &Record, CHAR16 **Item) {
  CHAR16 *walker = Record.NextItem;
  if (walker == nullptr || *walker == u'\0') return EFI_NOT_FOUND;
  if (*walker == u' ') ++walker;
  if (*walker == u'"') ++walker;
  // Items part at quote, space, quote: from "x" "y z" this takes x, and NextItem ends up at the
  // space before "y z".
  const CHAR16 *separator = StrStr(walker, u"\" \"");
  UINTN length = separator != nullptr ? static_cast<UINTN>(separator - walker) : StrLen(walker);
  // The last item has no separator after it, so its closing quote is cut here: y z" keeps three of
  // its four characters.
  UINTN kept = separator == nullptr && length > 0 && walker[length - 1] == u'"' ? length - 1 : length;
  CHAR16 *item = AllocateZeroPoolOf<CHAR16>(kept + 1);
  if (item == nullptr) return EFI_OUT_OF_RESOURCES;
  CopyMem(item, walker, kept * sizeof(CHAR16));
  walker += kept;
  if (*walker == u'"') ++walker;
  Record.NextItem = walker;
  *Item = item;
  return EFI_SUCCESS;
}
