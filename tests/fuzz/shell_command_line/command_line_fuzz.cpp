// Command lines from outside (typed, read from scripts and files): expansion of aliases
// and variables and splitting into arguments must stay inside their buffers for any
// text, and their results must keep the rules they promise.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/pool.h"
#include "base/string.h"
#include "fuzz_firmware.h"
#include "shell/command_line.h"
#include "shell/environment_store.h"
#include "shell/shell_info.h"
#include "shell/shell_protocol.h"

namespace {

constexpr UINT32 Volatile = EFI_VARIABLE_BOOTSERVICE_ACCESS;

void PutText(const std::u16string &Name, const EFI_GUID &Guid, const std::u16string &Value, bool WithNul) {
  PutFuzzVariable(Name, Guid, Volatile, Value.c_str(), (Value.size() + (WithNul ? 1 : 0)) * sizeof(CHAR16));
}

// A small environment: plain values, values that hold other variables (so expansion
// grows), carets, quotes and operators; two aliases.
void SetUpEnvironment() {
  ResetFuzzFirmware();
  PutText(u"a", gShellVariableGuid, u"x", false);
  PutText(u"path", gShellVariableGuid, u"fs0:\\efi\\tools\\;fs0:\\", false);
  PutText(u"twice", gShellVariableGuid, u"%a%%a%", false);
  PutText(u"grow", gShellVariableGuid, u"%twice%%twice%%twice%", false);
  PutText(u"odd", gShellVariableGuid, u"^\"|# %", false);
  PutText(u"ll", gShellAliasGuid, u"ls -l %a%", true);
  PutText(u"q", gShellAliasGuid, u"\"quoted alias\"", true);
  InitializeListHead(&gShellInfo.ReleaseList);
  ReloadEnvCache();
}

void CheckVector(CHAR16 **Argv, UINTN Argc) {
  if ((Argc == 0) != (Argv == nullptr)) std::abort();
  for (UINTN i = 0; i < Argc; ++i) {
    if (Argv[i] == nullptr) std::abort();
  }
  FreeArgumentVector(Argv, Argc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = false;
  if (!ready) {
    SetUpEnvironment();
    ready = true;
  }
  std::vector<CHAR16> text(size / 2 + 1, 0);
  std::memcpy(text.data(), data, size / 2 * 2);
  const CHAR16 *line = text.data();

  for (BOOLEAN strip : {TRUE, FALSE}) {
    CHAR16 **argv = nullptr;
    UINTN argc = 0;
    if (!EFI_ERROR(SplitCommandLine(line, strip, &argv, &argc))) CheckVector(argv, argc);
  }
  ContainsPipe(line);
  const CHAR16 *end = FindFirstOf(line, u" \"|", u'^');
  if (end == nullptr || end < line || end > line + StrLen(line)) std::abort();

  CHAR16 replaced[64];
  EFI_STATUS status = CopyReplacing(line, replaced, sizeof(replaced), u"%a%", u"value", TRUE);
  if (!EFI_ERROR(status) && StrLen(replaced) >= 64) std::abort();

  CHAR16 *expanded = StrDuplicate(line);
  if (expanded != nullptr) {
    if (!EFI_ERROR(ExpandCommandLine(&expanded))) {
      if (StrnLen(expanded, MaxStringLength + 1) > MaxStringLength) std::abort();
      CHAR16 **argv = nullptr;
      UINTN argc = 0;
      if (!EFI_ERROR(SplitCommandLine(expanded, TRUE, &argv, &argc))) CheckVector(argv, argc);
    }
    FreePool(expanded);
  }
  FreeBufferList(&gShellInfo.ReleaseList);
  return 0;
}
