// Tab completion of file names in the line editor.
#include "base/container_of.h"
#include "base/guards.h"
#include "base/list.h"
#include "base/pool.h"
#include "base/string.h"
#include "efi/protocol/file.h"
#include "line_session.h"
#include "shell/shell_info.h"
#include "support/print.h"

namespace {

using FileInfoList = ListView<EFI_SHELL_FILE_INFO, &EFI_SHELL_FILE_INFO::Link>;

BOOLEAN IsDotEntry(const CHAR16 *Name) { return StrCmp(Name, u".") == 0 || StrCmp(Name, u"..") == 0; }

BOOLEAN IsDirectory(const EFI_SHELL_FILE_INFO &Entry) {
  return Entry.Info != nullptr && (Entry.Info->Attribute & EFI_FILE_DIRECTORY) != 0;
}

// Whether the line's first two non-blank characters are "cd" (any case).
BOOLEAN StartsWithCd(const CHAR16 *Line) {
  while (*Line == u' ') ++Line;
  return (Line[0] == u'c' || Line[0] == u'C') && (Line[1] == u'd' || Line[1] == u'D');
}

// The text before the first ':' of a directory, with the ':' ("fs0:" of "fs0:\efi").
CHAR16 *MappingPart(const CHAR16 *Directory) {
  const CHAR16 *colon = StrChr(Directory, u':');
  UINTN length = colon != nullptr ? static_cast<UINTN>(colon - Directory) + 1 : StrLen(Directory);
  CHAR16 *part = static_cast<CHAR16 *>(AllocateZeroPool((length + 1) * sizeof(CHAR16)));
  if (part != nullptr) StrnCpy(part, length + 1, Directory, length);
  return part;
}

// The pattern that completes Word: the current directory in front of a word without a
// mapping (only its mapping for a word that begins at the root), then "*".
CHAR16 *CompletionPattern(const CHAR16 *Word, EFI_SHELL_PROTOCOL *Shell) {
  if (StrChr(Word, u':') != nullptr) return AppendFormatted(nullptr, u"%s*", Word);
  const CHAR16 *current = Shell->GetCurDir(nullptr);
  if (current == nullptr) return AppendFormatted(nullptr, u"%s*", Word);
  if (Word[0] == u'\\') {
    PoolPtr<CHAR16> mapping(MappingPart(current));
    if (!mapping) return nullptr;
    return AppendFormatted(nullptr, u"%s%s*", mapping.Get(), Word);
  }
  return AppendFormatted(nullptr, u"%s\\%s*", current, Word);
}

}  // namespace

VOID LineSession::EndCompletion() {
  EFI_SHELL_PROTOCOL *shell = gShellInfo.ShellProtocol;
  if (matches_ != nullptr && shell != nullptr) shell->FreeFileList(&matches_);
  matches_ = nullptr;
  currentMatch_ = nullptr;
}

BOOLEAN LineSession::StartCompletion() {
  EFI_SHELL_PROTOCOL *shell = gShellInfo.ShellProtocol;
  if (shell == nullptr) return FALSE;
  UINTN wordStart = 0;
  replaceStart_ = 0;
  BOOLEAN quoted = FALSE;
  for (UINTN i = 0; i < length_; ++i) {
    if (line_[i] == u'"') quoted = !quoted;
    if (line_[i] == u' ' && !quoted) wordStart = replaceStart_ = i + 1;
    if (line_[i] == u':' || line_[i] == u'\\') replaceStart_ = i + 1;
  }
  PoolPtr<CHAR16> pattern(CompletionPattern(line_ + wordStart, shell));
  if (!pattern) return FALSE;
  EFI_SHELL_FILE_INFO *found = nullptr;
  if (EFI_ERROR(shell->FindFiles(pattern.Get(), &found)) || found == nullptr) return FALSE;

  // "." and ".." are never offered, and after cd only directories are.
  directoriesOnly_ = StartsWithCd(line_);
  BOOLEAN any = FALSE;
  for (EFI_SHELL_FILE_INFO &entry : FileInfoList(&found->Link)) any = any || IsCandidate(entry);
  if (!any) {
    shell->FreeFileList(&found);
    return FALSE;
  }
  matches_ = found;
  currentMatch_ = nullptr;
  return TRUE;
}

BOOLEAN LineSession::IsCandidate(const EFI_SHELL_FILE_INFO &Entry) const {
  return !IsDotEntry(Entry.FileName) && (!directoriesOnly_ || IsDirectory(Entry));
}

// Each Tab of a run takes the next match, wrapping from the last to the first.
VOID LineSession::CompleteFileName() {
  if (matches_ == nullptr && !StartCompletion()) return;
  FileInfoList list(&matches_->Link);
  EFI_SHELL_FILE_INFO *next = currentMatch_;
  do {
    next = next != nullptr ? list.Next(*next) : nullptr;
    if (next == nullptr) next = list.First();
  } while (!IsCandidate(*next));
  currentMatch_ = next;
  const CHAR16 *name = currentMatch_->FileName;
  PoolPtr<CHAR16> shown(StrChr(name, u' ') != nullptr ? AppendFormatted(nullptr, u"\"%s\"", name)
                                                       : StrDuplicate(name));
  if (!shown) return;
  ReplaceFrom(replaceStart_, shown.Get());
}
