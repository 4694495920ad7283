// Full names and how two of them relate.
#include "file_paths.h"

#include "base/guards.h"
#include "base/memory.h"
#include "base/pool.h"
#include "base/string.h"
#include "efi/protocol/file.h"
#include "shell/client_library.h"
#include "shell/path_text.h"
#include "support/device_path.h"

namespace {

// A full name split at its mapping: the volume's device path and the rest after the ':'
// with no trailing '\' (the root is the empty text).
struct Place {
  // Borrowed from the shell's mapping table, so it is not freed here; null when the mapping is
  // unknown or there is no shell.
  const EFI_DEVICE_PATH_PROTOCOL *Volume;
  PoolPtr<CHAR16> MappingName;  // up to and including the ':'
  PoolPtr<CHAR16> Path;
};

// "fs0:\a\b\" splits into "fs0:" and "\a\b", and "fs0:\" into "fs0:" and the empty text. FALSE
// means no ':' or no memory; an unknown mapping still gives TRUE, with a null Volume.
BOOLEAN SplitPlace(const CHAR16 *FullName, Place *Out) {
  const CHAR16 *colon = StrChr(FullName, u':');
  if (colon == nullptr) return FALSE;
  UINTN name_length = static_cast<UINTN>(colon - FullName) + 1;
  // One more than the copied characters: the zeroed pool supplies the terminator.
  Out->MappingName.Reset(AllocateZeroPoolOf<CHAR16>(name_length + 1));
  Out->Path.Reset(StrDuplicate(colon + 1));
  if (!Out->MappingName || !Out->Path) return FALSE;
  CopyMem(Out->MappingName.Get(), FullName, name_length * sizeof(CHAR16));
  NormalizePath(Out->Path.Get());
  // Measured after normalising, which works on the text in place and may change its length.
  UINTN length = StrLen(Out->Path.Get());
  while (length > 0 && Out->Path[length - 1] == u'\\') Out->Path[--length] = 0;
  Out->Volume = gClient.Shell != nullptr ? gClient.Shell->GetDevicePathFromMap(Out->MappingName.Get()) : nullptr;
  return TRUE;
}

BOOLEAN SameVolume(const Place &First, const Place &Second) {
  if (First.Volume != nullptr && Second.Volume != nullptr) {
    // Two mapping names of one volume lead to device paths with the same bytes, so the paths are
    // compared and not the names.
    UINTN size = GetDevicePathSize(First.Volume);
    return size == GetDevicePathSize(Second.Volume) && CompareMem(First.Volume, Second.Volume, size) == 0;
  }
  // An unknown mapping is only itself.
  return StriCmp(First.MappingName.Get(), Second.MappingName.Get()) == 0;
}

// TRUE when Inner lies below Outer: Outer's text (caselessly) and then '\'. The root (the
// empty text) holds everything else.
BOOLEAN IsBelow(const CHAR16 *Inner, const CHAR16 *Outer) {
  UINTN length = StrLen(Outer);
  if (StrLen(Inner) <= length || StrniCmp(Inner, Outer, length) != 0) return FALSE;
  // For Outer "\x" and Inner "\xy\x" the first two characters agree, but Inner[2] is 'y', so the
  // answer is FALSE; "\x\y" has '\' there and is below. Equal texts were already turned away by
  // the length test.
  return length == 0 || Inner[length] == u'\\';
}

}  // namespace

BOOLEAN IsDotOrDotDot(const CHAR16 *FileName) {
  return FileName != nullptr && (StrCmp(FileName, u".") == 0 || StrCmp(FileName, u"..") == 0);
}

CHAR16 *CurrentMappingRoot() {
  const CHAR16 *cwd = ClientGetCurDir(nullptr);
  const CHAR16 *colon = StrChr(cwd, u':');
  if (colon == nullptr) return nullptr;
  UINTN length = static_cast<UINTN>(colon - cwd) + 1;
  // Room for the '\' and the terminator: "fs0:" has length 4, so six characters are allocated.
  auto *root = AllocateZeroPoolOf<CHAR16>(length + 2);
  if (root == nullptr) return nullptr;
  CopyMem(root, cwd, length * sizeof(CHAR16));
  root[length] = u'\\';
  return root;
}

CHAR16 *ConcatenateText(const CHAR16 *First, const CHAR16 *Second, const CHAR16 *Third) {
  UINTN first = StrLen(First);
  UINTN second = StrLen(Second);
  UINTN third = StrLen(Third);
  // The three lengths and a terminator: "fs0:", "\" and "a" need 4 + 1 + 1 + 1 = 7 characters.
  auto *text = AllocateZeroPoolOf<CHAR16>(first + second + third + 1);
  if (text == nullptr) return nullptr;
  CopyMem(text, First, first * sizeof(CHAR16));
  CopyMem(text + first, Second, second * sizeof(CHAR16));
  CopyMem(text + first + second, Third, third * sizeof(CHAR16));
  return text;
}

CHAR16 *MakeFullPath(const CHAR16 *Name) {
  if (Name == nullptr) return nullptr;
  CHAR16 *full = nullptr;
  if (StrChr(Name, u':') != nullptr) {
    full = StrDuplicate(Name);
  } else if (Name[0] == u'\\') {
    PoolPtr<CHAR16> root(CurrentMappingRoot());
    if (!root) return nullptr;
    // The root already ends in '\', so the name's own is skipped: "\a" on "fs0:\" becomes
    // "fs0:\a".
    full = ConcatenateText(root.Get(), Name + 1, nullptr);
  } else {
    const CHAR16 *cwd = ClientGetCurDir(nullptr);
    if (cwd == nullptr) return nullptr;
    full = ConcatenateText(cwd, u"\\", Name);
  }
  return NormalizePath(full);
}

// Unrelated is also the answer when a name has no mapping or memory runs out. A caller guarding
// against overlap must bear that in mind; OpenChild insists on FirstInside, so there a failed
// comparison refuses the deletion.
PathRelation RelatePaths(const CHAR16 *First, const CHAR16 *Second) {
  Place first{};
  Place second{};
  if (!SplitPlace(First, &first) || !SplitPlace(Second, &second) || !SameVolume(first, second)) {
    return PathRelation::Unrelated;
  }
  if (StriCmp(first.Path.Get(), second.Path.Get()) == 0) return PathRelation::Same;
  if (IsBelow(first.Path.Get(), second.Path.Get())) return PathRelation::FirstInside;
  if (IsBelow(second.Path.Get(), first.Path.Get())) return PathRelation::SecondInside;
  return PathRelation::Unrelated;
}

// FALSE covers a failed split too, not just two different volumes.
BOOLEAN OnSameVolume(const CHAR16 *First, const CHAR16 *Second) {
  Place first{};
  Place second{};
  return SplitPlace(First, &first) && SplitPlace(Second, &second) && SameVolume(first, second);
}

EFI_FILE_SYSTEM_INFO *ReadFileSystemInfo(SHELL_FILE_HANDLE Handle) {
  auto *file = static_cast<EFI_FILE_PROTOCOL *>(Handle);
  if (file == nullptr) return nullptr;
  UINTN size = 0;
  // Asked with no buffer, the driver reports the size it needs; any answer but "too small" means
  // there is no usable size.
  EFI_STATUS status = file->GetInfo(file, &gEfiFileSystemInfoGuid, &size, nullptr);
  if (status != EFI_BUFFER_TOO_SMALL || size < SIZE_OF_EFI_FILE_SYSTEM_INFO) return nullptr;
  // The spare zeroed character keeps the volume label terminated even if the driver's record is
  // not. It is left out of the size passed below, so the driver does not write to it.
  PoolPtr<EFI_FILE_SYSTEM_INFO> info(static_cast<EFI_FILE_SYSTEM_INFO *>(AllocateZeroPool(size + sizeof(CHAR16))));
  if (!info) return nullptr;
  if (EFI_ERROR(file->GetInfo(file, &gEfiFileSystemInfoGuid, &size, info.Get()))) return nullptr;
  return info.Release();
}
