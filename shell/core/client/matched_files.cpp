// Wildcard file lists opened by name.
#include "base/guards.h"
#include "base/list.h"
#include "base/pool.h"
#include "base/string.h"
#include "shell/client_library.h"

namespace {

// A pool copy of Text with every double quote removed.
CHAR16 *CopyWithoutQuotes(const CHAR16 *Text) {
  CHAR16 *copy = StrDuplicate(Text);
  if (copy == nullptr) return nullptr;
  CHAR16 *out = copy;
  for (const CHAR16 *in = copy; *in != 0; ++in) {
    if (*in != u'"') *out++ = *in;
  }
  *out = 0;
  return copy;
}

}  // namespace

EFI_STATUS OpenMatchedFiles(const CHAR16 *Pattern, UINT64 OpenMode, EFI_SHELL_FILE_INFO **List) {
  if (Pattern == nullptr || List == nullptr) return EFI_INVALID_PARAMETER;
  if (gClient.Shell == nullptr) return EFI_UNSUPPORTED;
  PoolPtr<CHAR16> copy(CopyWithoutQuotes(Pattern));
  if (!copy) return EFI_OUT_OF_RESOURCES;
  if (*List == nullptr) {
    *List = AllocateZeroPoolOf<EFI_SHELL_FILE_INFO>();
    if (*List == nullptr) return EFI_OUT_OF_RESOURCES;
    InitializeListHead(&(*List)->Link);
  }
  EFI_STATUS status = gClient.Shell->OpenFileList(copy.Get(), OpenMode, List);
  if (!EFI_ERROR(status)) status = gClient.Shell->RemoveDupInFileList(List);
  if (*List != nullptr && IsListEmpty(&(*List)->Link)) {
    FreePool(*List);
    *List = nullptr;
    return EFI_NOT_FOUND;
  }
  return status;
}

EFI_STATUS CloseMatchedFiles(EFI_SHELL_FILE_INFO **List) {
  if (List == nullptr || *List == nullptr) return EFI_INVALID_PARAMETER;
  EFI_STATUS status = gClient.Shell != nullptr ? gClient.Shell->FreeFileList(List) : EFI_UNSUPPORTED;
  *List = nullptr;
  return status;
}
