// cd: shows the current directory, or changes it within the current mapping.
#include "base/guards.h"
#include "base/memory.h"
#include "base/pool.h"
#include "base/string.h"
#include "file_commands.h"
#include "shell/client_files.h"
#include "shell/client_library.h"
#include "shell/command_registration.h"
#include "shell/path_text.h"
#include "support/print.h"

namespace {

// Shows the current directory or hands a new one to the shell. The entry point strips quotes from
// the argument, refuses a mapping other than the current one, and lets TargetOf build a full name
// from the argument and the current directory. That name must pass the directory check before it
// is split into mapping and path for SetCurDir, so a failed cd leaves the current directory as it
// was.
constexpr const CHAR16 *CommandName = u"cd";

// The length of Text's mapping name with its ':' (0 when it has none).
UINTN MappingLength(const CHAR16 *Text) {
  const CHAR16 *colon = StrChr(Text, u':');
  return colon != nullptr ? static_cast<UINTN>(colon - Text) + 1 : 0;
}

// The full, normalised directory name the argument stands for; null without memory.
CHAR16 *TargetOf(const CHAR16 *Argument, const CHAR16 *Current) {
  UINTN mapping = MappingLength(Argument);
  PoolPtr<CHAR16> text;
  // Only a mapping followed directly by a name takes this branch. With Current "fs0:\efi",
  // "fs0:boot" becomes "fs0:\efi\boot", while "fs0:\boot" and a bare "fs0:" are copied as they
  // stand.
  if (mapping != 0 && Argument[mapping] != 0 && Argument[mapping] != u'\\' && Argument[mapping] != u'/') {
    // fs0:boot is boot under the current directory.
    text.Reset(AppendFormatted(nullptr, u"%s\\%s", Current, Argument + mapping));
  } else {
    text.Reset(StrDuplicate(Argument));
  }
  if (!text) return nullptr;
  NormalizePath(text.Get());
  // A rooted path borrows just the mapping of Current, so "\boot" becomes "fs0:\boot". A name
  // without a mapping is joined to the whole of Current. Text that still has its mapping is
  // already full.
  if (text[0] == u'\\') {
    text.Reset(AppendFormatted(nullptr, u"%.*s%s", MappingLength(Current), Current, text.Get()));
  } else if (MappingLength(text.Get()) == 0) {
    text.Reset(AppendFormatted(nullptr, u"%s\\%s", Current, text.Get()));
  }
  if (!text) return nullptr;
  return NormalizePath(text.Release());
}

}  // namespace

SHELL_STATUS EFIAPI CdCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  CommandArgs args;
  SHELL_STATUS status = SHELL_SUCCESS;
  if (!FileKit::Start({CommandName}, args, &status)) return status;
  if (args.Count() > 1) {
    FileKit::Print(FileToken::TooManyArguments, CommandName);
    return SHELL_INVALID_PARAMETER;
  }
  const CHAR16 *current = ClientGetCurDir(nullptr);
  if (current == nullptr) {
    FileKit::Print(FileToken::NoCurrentDirectory, CommandName);
    return SHELL_NOT_FOUND;
  }
  if (args.Count() == 0) {
    FileKit::Print(FileToken::TextLine, current);
    return SHELL_SUCCESS;
  }

  CHAR16 *unquoted = nullptr;
  if (EFI_ERROR(CopyWithoutQuotes(args.At(1), &unquoted))) {
    FileKit::Print(FileToken::AllocationFailed, CommandName);
    return SHELL_OUT_OF_RESOURCES;
  }
  PoolPtr<CHAR16> argument(unquoted);
  UINTN mapping = MappingLength(argument.Get());
  // Both length and letters must agree. With "fs0:\efi" current, "FS0:\boot" passes, but "fs10:"
  // fails on length (5 against 4) before any text is compared.
  if (mapping != 0 && !(mapping == MappingLength(current) &&
                        StrniCmp(argument.Get(), current, mapping) == 0)) {
    // cd stays within the current mapping; another mapping is reached by its name alone.
    FileKit::Print(FileToken::NoMappingFound, CommandName);
    return SHELL_INVALID_PARAMETER;
  }
  PoolPtr<CHAR16> target(TargetOf(argument.Get(), current));
  if (!target) {
    FileKit::Print(FileToken::AllocationFailed, CommandName);
    return SHELL_OUT_OF_RESOURCES;
  }
  UINTN targetMapping = MappingLength(target.Get());
  // Nothing follows the mapping, as in "cd fs0:", so there is no directory to change to and the
  // current one stays.
  if (target[targetMapping] == 0) return SHELL_SUCCESS;
  if (EFI_ERROR(CheckDirectoryName(target.Get()))) {
    FileKit::Print(FileToken::NotADirectory, CommandName, target.Get());
    return SHELL_NOT_FOUND;
  }
  // SetCurDir takes the mapping and the directory apart: "fs0:\efi\boot" is passed as "fs0:" and
  // "efi\boot", without the backslash between them.
  PoolPtr<CHAR16> name(AppendFormatted(nullptr, u"%.*s", targetMapping, target.Get()));
  const CHAR16 *directory = target.Get() + targetMapping;
  if (*directory == u'\\') ++directory;
  if (!name || EFI_ERROR(gClient.Shell->SetCurDir(name.Get(), directory))) {
    FileKit::Print(FileToken::DirectoryNotFound, CommandName, target.Get());
    return SHELL_NOT_FOUND;
  }
  return SHELL_SUCCESS;
}
