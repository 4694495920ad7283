// Finding a file by name: as typed, under the current directory, along "path".
#include "base/guards.h"
#include "base/string.h"
#include "shell/client_files.h"
#include "shell/client_library.h"
#include "support/print.h"

namespace {

// A pool copy of Directory joined to Name by one '\', when that names a plain file.
CHAR16 *PlainFileUnder(const CHAR16 *Directory, UINTN DirectoryLength, const CHAR16 *Name) {
  while (*Name == u'\\') ++Name;
  BOOLEAN separator = DirectoryLength > 0 && Directory[DirectoryLength - 1] == u'\\';
  PoolPtr<CHAR16> full(AppendFormatted(nullptr, u"%.*s%s%s", DirectoryLength, Directory, separator ? u"" : u"\\", Name));
  if (!full || EFI_ERROR(CheckPlainFileName(full.Get()))) return nullptr;
  return full.Release();
}

}  // namespace

CHAR16 *SearchFileOnPath(const CHAR16 *Name) {
  if (Name == nullptr) return nullptr;
  if (!EFI_ERROR(CheckPlainFileName(Name))) return StrDuplicate(Name);
  const CHAR16 *cwd = ClientGetEnv(u"cwd");
  if (cwd != nullptr) {
    PoolPtr<CHAR16> full(AppendFormatted(nullptr, u"%s\\%s", cwd, Name));
    if (full && !EFI_ERROR(CheckPlainFileName(full.Get()))) return full.Release();
  }
  const CHAR16 *path = ClientGetEnv(u"path");
  if (path == nullptr) return nullptr;
  for (const CHAR16 *entry = path; *entry != 0;) {
    const CHAR16 *end = StrChr(entry, u';');
    UINTN length = end != nullptr ? static_cast<UINTN>(end - entry) : StrLen(entry);
    if (length == 0) break;
    if (CHAR16 *found = PlainFileUnder(entry, length, Name)) return found;
    if (end == nullptr) break;
    entry = end + 1;
  }
  return nullptr;
}
