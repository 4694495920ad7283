// type: shows the contents of files, as 8-bit text or UCS-2.
#include "base/guards.h"
#include "base/list.h"
#include "base/pool.h"
#include "efi/protocol/file.h"
#include "misc_command.h"
#include "shell/client_library.h"

namespace {

constexpr UINTN ChunkSize = 4096;
constexpr CHAR16 ByteOrderMark = 0xFEFF;

const ArgSpec TypeFlags[] = {{u"-a", ArgSwitch}, {u"-u", ArgSwitch}, {nullptr, ArgTableEnd}};

using FileInfoList = ListView<EFI_SHELL_FILE_INFO, &EFI_SHELL_FILE_INFO::Link>;

enum class TextMode { Undecided, Ascii, Unicode };

// Turns file characters into what the console shows: CR as it is, LF as it is after a CR
// and as CR LF otherwise, other control characters (and in 8-bit text bytes above 0x7E)
// as '.'. The character before a chunk is carried over from the one before it.
class TypeWriter {
 public:
  explicit TypeWriter(TextMode Mode) : mode_(Mode) {}
  TextMode Mode() const { return mode_; }

  EFI_STATUS WriteChunk(const UINT8 *Bytes, UINTN Size) {
    if (mode_ == TextMode::Undecided) {
      mode_ = Size >= 2 && ReadChar16(Bytes) == ByteOrderMark ? TextMode::Unicode : TextMode::Ascii;
    }
    UINTN count = mode_ == TextMode::Unicode ? Size / 2 : Size;
    UINTN first = mode_ == TextMode::Unicode && count > 0 && ReadChar16(Bytes) == ByteOrderMark ? 1 : 0;
    // Each character may become two (CR LF), and the text ends with a NUL.
    PoolPtr<CHAR16> text(static_cast<CHAR16 *>(AllocateZeroPool((2 * count + 1) * sizeof(CHAR16))));
    if (!text) return EFI_OUT_OF_RESOURCES;
    UINTN out = 0;
    for (UINTN i = first; i < count; ++i) {
      CHAR16 c = mode_ == TextMode::Unicode ? ReadChar16(Bytes + 2 * i) : Bytes[i];
      if (c == u'\n' && previous_ != u'\r') {
        text[out++] = u'\r';
        text[out++] = u'\n';
      } else if (c == u'\r' || c == u'\n') {
        text[out++] = c;
      } else if (c < 0x20 || (mode_ == TextMode::Ascii && c > 0x7E)) {
        text[out++] = u'.';
      } else {
        text[out++] = c;
      }
      previous_ = c;
    }
    // Written as it stands: a file's text is no format and carries no colour escapes.
    return WriteToStdOut(text.Get());
  }

 private:
  static CHAR16 ReadChar16(const UINT8 *Bytes) { return static_cast<CHAR16>(Bytes[0] | (Bytes[1] << 8)); }

  TextMode mode_;
  CHAR16 previous_ = 0;
};

SHELL_STATUS ShowFile(EFI_SHELL_FILE_INFO &File, TextMode Mode) {
  PoolPtr<UINT8> chunk(static_cast<UINT8 *>(AllocateZeroPool(ChunkSize)));
  if (!chunk) {
    MiscKit::Print(MiscToken::NotSuccessful, u"type", File.FileName);
    return SHELL_INVALID_PARAMETER;
  }
  if (EFI_ERROR(gClient.FileOps.SetPosition(File.Handle, 0))) {
    MiscKit::Print(MiscToken::NotSuccessful, u"type", File.FileName);
    return SHELL_INVALID_PARAMETER;
  }
  TypeWriter writer(Mode);
  UINTN size = 0;
  do {
    if (ClientBreakRequested()) return SHELL_ABORTED;
    size = ChunkSize;
    if (EFI_ERROR(gClient.FileOps.Read(File.Handle, &size, chunk.Get()))) {
      MiscKit::Print(MiscToken::NotSuccessful, u"type", File.FileName);
      return SHELL_INVALID_PARAMETER;
    }
    if (EFI_ERROR(writer.WriteChunk(chunk.Get(), size))) {
      MiscKit::Print(MiscToken::NotSuccessful, u"type", File.FileName);
      return SHELL_INVALID_PARAMETER;
    }
  } while (size == ChunkSize);
  WriteToStdOut(u"\r\n");
  return SHELL_SUCCESS;
}

// Shows every file of one match; stops at a break request.
SHELL_STATUS ShowMatches(EFI_SHELL_FILE_INFO *Matches, TextMode Mode) {
  SHELL_STATUS result = SHELL_SUCCESS;
  for (EFI_SHELL_FILE_INFO &file : FileInfoList(&Matches->Link)) {
    if (ClientBreakRequested()) return SHELL_ABORTED;
    if (EFI_ERROR(file.Status) || file.Handle == nullptr) {
      MiscKit::Print(MiscToken::CannotOpenFile, u"type", file.FileName);
      result = SHELL_NOT_FOUND;
      continue;
    }
    if (file.Info != nullptr && (file.Info->Attribute & EFI_FILE_DIRECTORY) != 0) {
      MiscKit::Print(MiscToken::IsADirectory, u"type", file.FileName);
      result = SHELL_NOT_FOUND;
      continue;
    }
    SHELL_STATUS status = ShowFile(file, Mode);
    if (status == SHELL_ABORTED) return status;
    if (status != SHELL_SUCCESS) result = status;
  }
  return result;
}

}  // namespace

SHELL_STATUS EFIAPI TypeCommandMain(EFI_HANDLE, EFI_SYSTEM_TABLE *) {
  CommandArgs args;
  SHELL_STATUS status = SHELL_SUCCESS;
  if (!MiscKit::Start({u"type", TypeFlags}, args, &status)) return status;

  BOOLEAN ascii = args.Has(u"-a");
  BOOLEAN unicode = args.Has(u"-u");
  if (ascii && unicode) {
    MiscKit::Print(MiscToken::InvalidArgument, u"type", u"-a & -u");
    return SHELL_INVALID_PARAMETER;
  }
  if (args.Count() == 0) {
    MiscKit::Print(MiscToken::TooFewArguments, u"type");
    return SHELL_INVALID_PARAMETER;
  }
  TextMode mode = ascii ? TextMode::Ascii : unicode ? TextMode::Unicode : TextMode::Undecided;

  // After a file that failed, the later arguments are not shown.
  for (UINTN i = 1; i <= args.Count() && status == SHELL_SUCCESS; ++i) {
    const CHAR16 *pattern = args.At(i);
    EFI_SHELL_FILE_INFO *matches = nullptr;
    if (EFI_ERROR(OpenMatchedFiles(pattern, EFI_FILE_MODE_READ, &matches))) {
      if (matches != nullptr) CloseMatchedFiles(&matches);
      MiscKit::Print(MiscToken::CannotOpenFile, u"type", pattern);
      return SHELL_NOT_FOUND;
    }
    if (matches == nullptr || IsListEmpty(&matches->Link)) {
      MiscKit::Print(MiscToken::FileNotFound, u"type", pattern);
      if (matches != nullptr) CloseMatchedFiles(&matches);
      continue;
    }
    status = ShowMatches(matches, mode);
    CloseMatchedFiles(&matches);
  }
  return status;
}
