// vol: shows a volume's label and sizes, and sets (-n) or clears (-d) its label.
#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "base/pool.h"
#include "base/string.h"
#include "efi/file_info.h"
#include "efi/protocol/file.h"
#include "efi/protocol/simple_text_output.h"
#include "file_commands.h"
#include "shell/client_library.h"
#include "support/print.h"

namespace {

// Works on the root directory of one volume, whose file system record holds the label and the
// sizes. The main function derives the root's name, checks the flags and label before opening
// anything, and then reads the record. For "-n" or "-d" WriteLabel sends back a changed copy. The
// record is read again before printing, so the summary shows what the volume now reports. Records
// and names are pool memory held by PoolPtr, while the file handle is closed by hand.
constexpr const CHAR16 *CommandName = u"vol";

const ArgSpec VolFlags[] = {{u"-d", ArgSwitch}, {u"-n", ArgValue}, {nullptr, ArgTableEnd}};

// Labels are at most 11 characters, none of these or a blank.
constexpr UINTN MaxLabelLength = 11;
constexpr const CHAR16 *ForbiddenLabelCharacters = u"%^*+=[]|:;\"<>?/ ";

BOOLEAN IsLabelAllowed(const CHAR16 *Label) {
  for (const CHAR16 *c = Label; *c != 0; ++c) {
    if (StrChr(ForbiddenLabelCharacters, *c) != nullptr) return FALSE;
  }
  return TRUE;
}

// The record of the volume behind Root (pool), or null.
EFI_FILE_SYSTEM_INFO *ReadVolumeInfo(EFI_FILE_PROTOCOL *Root, UINTN *Size) {
  UINTN size = 0;
  // The first call passes no buffer and is expected to fail with EFI_BUFFER_TOO_SMALL, which
  // leaves the needed byte count in size. Any other status means there is no length to allocate,
  // so the result is null.
  if (Root->GetInfo(Root, &gEfiFileSystemInfoGuid, &size, nullptr) != EFI_BUFFER_TOO_SMALL) return nullptr;
  PoolPtr<EFI_FILE_SYSTEM_INFO> info(static_cast<EFI_FILE_SYSTEM_INFO *>(AllocateZeroPool(size)));
  if (!info || EFI_ERROR(Root->GetInfo(Root, &gEfiFileSystemInfoGuid, &size, info.Get()))) return nullptr;
  *Size = size;
  // Release hands the record to the caller, who must free it; on the failure paths above PoolPtr
  // frees it instead.
  return info.Release();
}

// The root of the volume Text names: its mapping name (or all of it up to a '\') and ":\".
CHAR16 *RootNameOf(const CHAR16 *Text) {
  // Stops at the first ':' or '\', so "fs0", "fs0:" and "fs0:\dir" all give length 3 and the root
  // name "fs0:\".
  UINTN length = 0;
  while (Text[length] != 0 && Text[length] != u':' && Text[length] != u'\\') ++length;
  return AppendFormatted(nullptr, u"%.*s:\\", length, Text);
}

// Writes the record with Label in place of the old one.
SHELL_STATUS WriteLabel(EFI_FILE_PROTOCOL *Root, EFI_FILE_SYSTEM_INFO *Info, UINTN InfoSize, const CHAR16 *Label,
                        const CHAR16 *RootName) {
  // StrSize counts bytes including the final null: "DATA" takes 10.
  UINTN labelSize = StrSize(Label);
  UINTN size = SIZE_OF_EFI_FILE_SYSTEM_INFO + labelSize;
  // The label follows the fixed part of the record, so the buffer must hold that part plus the new
  // label; it is never smaller than the record that was read.
  PoolPtr<EFI_FILE_SYSTEM_INFO> record(static_cast<EFI_FILE_SYSTEM_INFO *>(AllocateZeroPool(size > InfoSize ? size : InfoSize)));
  if (!record) {
    FileKit::Print(FileToken::AllocationFailed, CommandName);
    return SHELL_OUT_OF_RESOURCES;
  }
  // Copies only the fixed part, so nothing of a longer old label is carried over.
  CopyMem(record.Get(), Info, SIZE_OF_EFI_FILE_SYSTEM_INFO);
  CopyMem(record->VolumeLabel, Label, labelSize);
  // Must come after the copy above, which brought in the old record's Size. It has to match the
  // length given to SetInfo.
  record->Size = size;
  if (EFI_ERROR(Root->SetInfo(Root, &gEfiFileSystemInfoGuid, size, record.Get()))) {
    FileKit::Print(FileToken::FileAccessError, CommandName, RootName);
    return SHELL_ACCESS_DENIED;
  }
  return SHELL_SUCCESS;
}

}  // namespace

SHELL_STATUS EFIAPI VolCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  CommandArgs args;
  SHELL_STATUS status = SHELL_SUCCESS;
  if (!FileKit::Start({CommandName, VolFlags}, args, &status)) return status;
  if (args.Count() > 1) {
    FileKit::Print(FileToken::TooManyArguments, CommandName);
    return SHELL_INVALID_PARAMETER;
  }
  // Without an argument this is null and the current directory picks the volume.
  const CHAR16 *volume = args.At(1);
  if (volume == nullptr) volume = ClientGetCurDir(nullptr);
  if (volume == nullptr) {
    FileKit::Print(FileToken::NoCurrentDirectory, CommandName);
    return SHELL_NOT_FOUND;
  }
  PoolPtr<CHAR16> rootName(RootNameOf(volume));
  if (!rootName) {
    FileKit::Print(FileToken::AllocationFailed, CommandName);
    return SHELL_OUT_OF_RESOURCES;
  }

  const BOOLEAN clear = args.Has(u"-d");
  const BOOLEAN rename = args.Has(u"-n");
  const CHAR16 *label = args.Value(u"-n");
  if (clear && rename) {
    FileKit::Print(FileToken::FlagsConflict, CommandName, u"-d", u"-n");
    return SHELL_INVALID_PARAMETER;
  }
  if (rename && label == nullptr) {
    FileKit::Print(FileToken::MissingFlagValue, CommandName, u"-n");
    return SHELL_INVALID_PARAMETER;
  }
  // A label of 11 characters is accepted, one of 12 is refused.
  if (rename && StrLen(label) > MaxLabelLength) {
    FileKit::Print(FileToken::BadFlagValue, CommandName, label, u"-n");
    return SHELL_INVALID_PARAMETER;
  }
  if (rename && !IsLabelAllowed(label)) {
    FileKit::Print(FileToken::InvalidArgument, CommandName, label);
    return SHELL_INVALID_PARAMETER;
  }

  SHELL_FILE_HANDLE handle = nullptr;
  // The condition is (clear || rename); write access is requested only when the label is to
  // change.
  UINT64 mode = clear || rename ? EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE : EFI_FILE_MODE_READ;
  if (EFI_ERROR(gClient.Shell->OpenFileByName(rootName.Get(), &handle, mode))) {
    FileKit::Print(FileToken::CannotOpenFile, CommandName, rootName.Get());
    return SHELL_ACCESS_DENIED;
  }
  auto *root = static_cast<EFI_FILE_PROTOCOL *>(handle);
  UINTN size = 0;
  PoolPtr<EFI_FILE_SYSTEM_INFO> info(ReadVolumeInfo(root, &size));
  if (info && (clear || rename)) status = WriteLabel(root, info.Get(), size, clear ? u"" : label, rootName.Get());
  // Reset frees the earlier record. If this second read fails, info becomes null and the access
  // error below is reported, even though the label may already have been written.
  if (info && status == SHELL_SUCCESS) info.Reset(ReadVolumeInfo(root, &size));
  // Closed here, ahead of the returns below, so that a failed write or read does not leave the
  // root open. The record is a separate pool copy and can still be printed afterwards.
  gClient.Shell->CloseFile(handle);
  // WriteLabel has already printed its own message, so only the status is passed on.
  if (status != SHELL_SUCCESS) return status;
  if (!info) {
    FileKit::Print(FileToken::FileAccessError, CommandName, rootName.Get());
    return SHELL_ACCESS_DENIED;
  }
  PrintHiiAt(0, gST->ConOut->Mode->CursorRow, nullptr, FileToken::VolumeSummary, gFileHiiHandle, info->VolumeLabel,
             info->ReadOnly ? u"r" : u"rw", info->VolumeSize, info->FreeSpace, info->BlockSize);
  return SHELL_SUCCESS;
}
