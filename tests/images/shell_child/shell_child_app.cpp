// An application for the shell's tests. It reads its Shell-parameters instance and the
// Shell protocol as any outside image would; its first argument says what it does:
//
//   show [WORD...]         "argc=N", "argv[i]=<text>" and "options=<load options>"
//   return N               returns N (decimal) as its exit status
//   fail N                 returns N with the error bit set
//   out WORD...            writes the words (joined by blanks) and CR LF to its StdOut
//   err WORD...            the same to its StdErr
//   in                     reads its StdIn once (up to 256 bytes): "in=" and the bytes in hex
//   execute WORD...        Execute of the words as one line: "execute=<status> code=0x<N>"
//   executeenv NAME=VALUE WORD...   the same with that one-variable environment
//   executeorphan WORD...  the same without a parent image handle
#include "base/globals.h"
#include "base/number.h"
#include "base/pool.h"
#include "base/string.h"
#include "efi/protocol/loaded_image.h"
#include "efi/protocol/shell.h"
#include "efi/protocol/shell_parameters.h"
#include "efi/protocol/simple_text_output.h"
#include "efi_test/probe_print.h"
#include "support/print.h"

namespace {

using efi_test::Show;

bool Is(const CHAR16 *Text, const CHAR16 *Word) { return Text != nullptr && StrCmp(Text, Word) == 0; }

UINT64 NumberOf(const CHAR16 *Text) {
  UINT64 value = 0;
  if (Text != nullptr) StrDecimalToUint64(Text, nullptr, &value);
  return value;
}

// Argv[First..] joined by single blanks, as a pool string (with Tail appended).
CHAR16 *JoinWords(const EFI_SHELL_PARAMETERS_PROTOCOL &Parameters, UINTN First, const CHAR16 *Tail) {
  UINTN count = StrLen(Tail) + 1;
  for (UINTN i = First; i < Parameters.Argc; ++i) count += StrLen(Parameters.Argv[i]) + 1;
  auto *text = static_cast<CHAR16 *>(AllocateZeroPool(count * sizeof(CHAR16)));
  if (text == nullptr) return nullptr;
  for (UINTN i = First; i < Parameters.Argc; ++i) {
    if (i != First) StrCat(text, count, u" ");
    StrCat(text, count, Parameters.Argv[i]);
  }
  StrCat(text, count, Tail);
  return text;
}

EFI_STATUS ShowArguments(const EFI_SHELL_PARAMETERS_PROTOCOL &Parameters, const EFI_LOADED_IMAGE_PROTOCOL &Loaded) {
  Show(u"argc=%d\r\n", static_cast<UINT32>(Parameters.Argc));
  for (UINTN i = 0; i < Parameters.Argc; ++i) Show(u"argv[%d]=<%s>\r\n", static_cast<UINT32>(i), Parameters.Argv[i]);
  const CHAR16 *options = static_cast<const CHAR16 *>(Loaded.LoadOptions);
  Show(u"options=<%s>\r\n", options != nullptr ? options : u"");
  return EFI_SUCCESS;
}

EFI_STATUS WriteWords(EFI_SHELL_PROTOCOL *Shell, const EFI_SHELL_PARAMETERS_PROTOCOL &Parameters,
                      SHELL_FILE_HANDLE File) {
  CHAR16 *text = JoinWords(Parameters, 2, u"\r\n");
  if (text == nullptr) return EFI_OUT_OF_RESOURCES;
  UINTN size = StrLen(text) * sizeof(CHAR16);
  EFI_STATUS status = Shell->WriteFile(File, &size, text);
  FreePool(text);
  return status;
}

EFI_STATUS ShowInput(EFI_SHELL_PROTOCOL *Shell, const EFI_SHELL_PARAMETERS_PROTOCOL &Parameters) {
  UINT8 bytes[256];
  UINTN size = sizeof(bytes);
  EFI_STATUS status = Shell->ReadFile(Parameters.StdIn, &size, bytes);
  if (EFI_ERROR(status)) {
    Show(u"in=%r\r\n", status);
    return status;
  }
  Show(u"in=");
  for (UINTN i = 0; i < size; ++i) Show(i == 0 ? u"%02x" : u" %02x", bytes[i]);
  Show(u"\r\n");
  return EFI_SUCCESS;
}

EFI_STATUS Execute(EFI_SHELL_PROTOCOL *Shell, EFI_HANDLE ImageHandle, const EFI_SHELL_PARAMETERS_PROTOCOL &Parameters,
                   bool WithEnvironment, bool WithParent = true) {
  CHAR16 *environment[2] = {WithEnvironment && Parameters.Argc > 2 ? Parameters.Argv[2] : nullptr, nullptr};
  CHAR16 *line = JoinWords(Parameters, WithEnvironment ? 3 : 2, u"");
  if (line == nullptr) return EFI_OUT_OF_RESOURCES;
  EFI_STATUS code = 0;
  EFI_HANDLE parent = ImageHandle;
  EFI_STATUS status = Shell->Execute(WithParent ? &parent : nullptr, line, WithEnvironment ? environment : nullptr, &code);
  FreePool(line);
  Show(u"execute=%r code=0x%lx\r\n", status, code);
  return status;
}

}  // namespace

extern "C" EFI_STATUS EFIAPI ShellChildAppMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *) {
  VOID *interface = nullptr;
  EFI_STATUS status = gBS->HandleProtocol(ImageHandle, &gEfiShellParametersProtocolGuid, &interface);
  if (EFI_ERROR(status)) {
    Show(u"child: no shell parameters\r\n");
    return status;
  }
  const auto &parameters = *static_cast<EFI_SHELL_PARAMETERS_PROTOCOL *>(interface);
  status = gBS->HandleProtocol(ImageHandle, &gEfiLoadedImageProtocolGuid, &interface);
  if (EFI_ERROR(status)) return status;
  const auto &loaded = *static_cast<EFI_LOADED_IMAGE_PROTOCOL *>(interface);
  EFI_SHELL_PROTOCOL *shell = nullptr;
  status = gBS->LocateProtocol(&gEfiShellProtocolGuid, nullptr, reinterpret_cast<VOID **>(&shell));
  if (EFI_ERROR(status)) return status;

  const CHAR16 *what = parameters.Argc > 1 ? parameters.Argv[1] : u"";
  if (Is(what, u"show")) return ShowArguments(parameters, loaded);
  if (Is(what, u"return")) return NumberOf(parameters.Argc > 2 ? parameters.Argv[2] : nullptr);
  if (Is(what, u"fail")) return EFIERR(NumberOf(parameters.Argc > 2 ? parameters.Argv[2] : nullptr));
  if (Is(what, u"out")) return WriteWords(shell, parameters, parameters.StdOut);
  if (Is(what, u"err")) return WriteWords(shell, parameters, parameters.StdErr);
  if (Is(what, u"in")) return ShowInput(shell, parameters);
  if (Is(what, u"execute")) return Execute(shell, ImageHandle, parameters, false);
  if (Is(what, u"executeenv")) return Execute(shell, ImageHandle, parameters, true);
  if (Is(what, u"executeorphan")) return Execute(shell, ImageHandle, parameters, false, false);
  Show(u"child: what?\r\n");
  return EFI_INVALID_PARAMETER;
}
