// The line editor's history: moving through it, listing it (F7) and adding to it.
#include "base/container_of.h"
#include "base/globals.h"
#include "base/guards.h"
#include "base/pool.h"
#include "base/string.h"
#include "line_session.h"
#include "shell/hii_print.h"
#include "shell/line_editor.h"
#include "shell/shell_info.h"
#include "shell/shell_strings.h"
#include "support/print.h"

namespace {

BufferList History() { return BufferList(&gShellInfo.History); }

}  // namespace

// Moving onto the list head (past the oldest or the newest entry) changes nothing.
VOID LineSession::HistoryMove(LIST_ENTRY *Target) {
  if (Target == nullptr || Target == History().Head()) return;
  historyPosition_ = Target;
  ReleaseEntry *entry = ContainerOf(Target, &ReleaseEntry::Link);
  ReplaceFrom(0, static_cast<const CHAR16 *>(entry->Buffer));
}

VOID LineSession::HistoryUp() { HistoryMove(historyPosition_ == History().Head() ? History().Head()->BackLink : historyPosition_->BackLink); }

VOID LineSession::HistoryDown() {
  HistoryMove(historyPosition_ == History().Head() ? History().Head()->ForwardLink : historyPosition_->ForwardLink);
}

VOID LineSession::ListHistory() {
  out_->OutputString(out_, u"\r\n");
  UINTN lines = 0;
  UINTN number = 1;
  for (ReleaseEntry &entry : History()) {
    const CHAR16 *text = static_cast<const CHAR16 *>(entry.Buffer);
    UINTN entryLines = (StrLen(text) + 5) / columns_ + 1;
    if (lines + entryLines >= rows_) {
      AskUserHii(AskEnterKey, ShellToken::PressEnter, gShellInfo.HiiHandle, nullptr);
      lines = 0;
    }
    // Printed as it stands: a history line is not a format and carries no colour escapes.
    PoolPtr<CHAR16> shown(AppendFormatted(nullptr, u"%2d. %s\n", static_cast<UINT32>(number), text));
    if (shown) out_->OutputString(out_, shown.Get());
    lines += entryLines;
    ++number;
  }
}

VOID LineSession::RememberLine() const {
  if (length_ == 0) return;
  BufferList history = History();
  if (history.Count() >= LineHistoryLimit) {
    ReleaseEntry *oldest = history.First();
    BufferList::Remove(*oldest);
    FreePool(oldest->Buffer);
    FreePool(oldest);
  }
  ReleaseEntry *entry = AllocateZeroPoolOf<ReleaseEntry>();
  CHAR16 *copy = StrDuplicate(line_);
  if (entry == nullptr || copy == nullptr) {
    FreePool(entry);
    FreePool(copy);
    return;
  }
  entry->Buffer = copy;
  history.InsertTail(*entry);
}
