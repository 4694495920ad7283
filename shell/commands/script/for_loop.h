// The state of one running for loop, hung on its for line, and the parts of the for
// command that stand alone: the range of a run loop and the items of an in loop.
#pragma once
#include "efi/status.h"

// "SFIs"
constexpr UINT32 ForLoopSignature = 0x73494653;

struct ForLoopRecord {
  UINT32 Signature;
  INT64 Current;  // run loop: the value of this pass
  INT64 End;
  INT64 Step;     // 0 marks an in loop
  CHAR16 *VariableName;  // "%a", inside Set
  CHAR16 *NextItem;      // in loop: the next item inside Set; null for a run loop
  BOOLEAN RemoveWhenDone;  // no variable of that name existed before the loop
  // Run loop: where a pass that enters the loop from above starts again.
  INT64 Start;
  // In loop: the item list and its NUL, then the variable name and its NUL; run loop: only
  // the variable name. Part of the same pool block.
  CHAR16 Set[1];
};

// A record in one pool block holding Items (null for a run loop) and VariableName; the
// caller fills the loop fields. Null when there is no memory.
ForLoopRecord *NewForLoopRecord(const CHAR16 *Items, const CHAR16 *VariableName);

// The range of a run loop: "(" start end [step] ")" with only blanks after the ")".
// Each number is up to six decimal digits after an optional '-'; no blank may stand
// between the step and the ")". Without a step it is 1 counting up and -1 counting
// down. FALSE when Range is not of that form.
BOOLEAN ParseLoopRange(const CHAR16 *Range, INT64 *Start, INT64 *End, INT64 *Step);

// Takes the next item of an in loop as a pool copy in *Item and moves Record.NextItem
// past it. EFI_NOT_FOUND when the list is used up, EFI_OUT_OF_RESOURCES.
EFI_STATUS TakeNextLoopItem(ForLoopRecord &Record, CHAR16 **Item);
