// The standard-input, standard-output, standard-error and NUL pseudo-files.
#include "base/globals.h"
#include "shell/console_files.h"
#include "shell/line_editor.h"
#include "shell/shell_info.h"

namespace {

// Provides four fixed file objects, for console input, console output, standard error and a null
// device, that can be used wherever a file handle is expected. PseudoFile builds each from a read
// and a write function and fills the other members with shared stubs. The objects are static and
// hold no state of their own, so closing one releases nothing and it stays usable. Text written to
// the two outputs goes through OutputBoundedText, which cuts it into NUL-terminated pieces for the
// console.
constexpr CHAR16 ByteOrderMark = 0xFEFF;

EFI_STATUS EFIAPI PseudoOpen(EFI_FILE_PROTOCOL *, EFI_FILE_PROTOCOL **, const CHAR16 *, UINT64, UINT64) {
  return EFI_NOT_FOUND;
}
EFI_STATUS EFIAPI PseudoSuccess(EFI_FILE_PROTOCOL *) { return EFI_SUCCESS; }
EFI_STATUS EFIAPI PseudoNoRead(EFI_FILE_PROTOCOL *, UINTN *, VOID *) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI PseudoNoWrite(EFI_FILE_PROTOCOL *, UINTN *, const VOID *) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI PseudoNoGetPosition(EFI_FILE_PROTOCOL *, UINT64 *) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI PseudoNoSetPosition(EFI_FILE_PROTOCOL *, UINT64) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI PseudoNoGetInfo(EFI_FILE_PROTOCOL *, const EFI_GUID *, UINTN *, VOID *) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI PseudoNoSetInfo(EFI_FILE_PROTOCOL *, const EFI_GUID *, UINTN, const VOID *) {
  return EFI_UNSUPPORTED;
}

// Sends the UCS-2 text of BufferSize bytes (up to a NUL within them) to a console, in
// pieces, so that nothing beyond the caller's buffer is read.
EFI_STATUS OutputBoundedText(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Console, UINTN BufferSize, const VOID *Buffer) {
  if (Console == nullptr) return EFI_UNSUPPORTED;
  if (Buffer == nullptr) return BufferSize == 0 ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
  const CHAR16 *text = static_cast<const CHAR16 *>(Buffer);
  UINTN count = BufferSize / sizeof(CHAR16);
  // A mark at the start of the text, as UCS-2 files carry, is dropped instead of printed. A buffer
  // holding nothing else prints nothing and succeeds.
  if (count > 0 && text[0] == ByteOrderMark) {
    ++text;
    --count;
  }
  EFI_STATUS status = EFI_SUCCESS;
  // OutputString needs a terminating NUL, which the caller's buffer may lack, hence 256 characters
  // plus one. A text of 600 characters goes out as 256, 256 and 88.
  CHAR16 piece[257];
  // The count is tested first, so the character behind the buffer is not read once everything is
  // sent.
  while (count > 0 && *text != 0) {
    UINTN n = 0;
    while (n < count && n < 256 && text[n] != 0) {
      piece[n] = text[n];
      ++n;
    }
    piece[n] = 0;
    status = Console->OutputString(Console, piece);
    // Pieces sent before the failure stay on the screen.
    if (EFI_ERROR(status)) return status;
    text += n;
    count -= n;
  }
  return status;
}

EFI_STATUS EFIAPI ConsoleOutWrite(EFI_FILE_PROTOCOL *, UINTN *BufferSize, const VOID *Buffer) {
  // Tested before the arguments, so with this option even a null size gives EFI_UNSUPPORTED.
  if (HasStartOption(StartOption::NoConsoleOut)) return EFI_UNSUPPORTED;
  if (BufferSize == nullptr) return EFI_INVALID_PARAMETER;
  // The console is looked up on each write, so a replacement put into the system table takes
  // effect at once.
  return OutputBoundedText(gST->ConOut, *BufferSize, Buffer);
}

EFI_STATUS EFIAPI ConsoleErrWrite(EFI_FILE_PROTOCOL *, UINTN *BufferSize, const VOID *Buffer) {
  if (BufferSize == nullptr) return EFI_INVALID_PARAMETER;
  return OutputBoundedText(gST->StdErr, *BufferSize, Buffer);
}

// Success with 0 bytes is how a file reports its end, so a reader stops at the first call.
EFI_STATUS EFIAPI NullRead(EFI_FILE_PROTOCOL *, UINTN *BufferSize, VOID *) {
  if (BufferSize == nullptr) return EFI_INVALID_PARAMETER;
  *BufferSize = 0;
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI NullWrite(EFI_FILE_PROTOCOL *, UINTN *, const VOID *) { return EFI_SUCCESS; }

constexpr EFI_FILE_PROTOCOL PseudoFile(decltype(EFI_FILE_PROTOCOL::Read) Read,
                                       decltype(EFI_FILE_PROTOCOL::Write) Write) {
  // The four null members are the asynchronous ones, which the revision given here does not
  // include.
  return EFI_FILE_PROTOCOL{EFI_FILE_PROTOCOL_REVISION, PseudoOpen,          PseudoSuccess,   PseudoSuccess,
                           Read,                       Write,               PseudoNoGetPosition,
                           PseudoNoSetPosition,        PseudoNoGetInfo,     PseudoNoSetInfo, PseudoSuccess,
                           nullptr,                    nullptr,             nullptr,         nullptr};
}

}  // namespace

EFI_FILE_PROTOCOL ConsoleInFile = PseudoFile(ReadConsoleLine, PseudoNoWrite);
EFI_FILE_PROTOCOL ConsoleOutFile = PseudoFile(PseudoNoRead, ConsoleOutWrite);
EFI_FILE_PROTOCOL ConsoleErrFile = PseudoFile(PseudoNoRead, ConsoleErrWrite);
EFI_FILE_PROTOCOL NullDeviceFile = PseudoFile(NullRead, NullWrite);
