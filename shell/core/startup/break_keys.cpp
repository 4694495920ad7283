// The break keys: Ctrl-C signals the Shell protocol's ExecutionBreak, Ctrl-S halts the
// output until the logger takes note.
#include "base/globals.h"
#include "efi/protocol/simple_text_input.h"
#include "shell/shell_info.h"
#include "shell/shell_protocol.h"
#include "shell/shell_strings.h"
#include "startup/startup_steps.h"

namespace {

// Registers console key notifications and handles them in one shared callback. RegisterBreakKeys
// hooks the two key groups through the extended text input protocol and keeps the handles in
// gShellInfo.KeyNotifyHandles; BreakKeyNotify then signals the event or sets OutputHalted.
// UnregisterBreakKeys works from the stored handles and skips null ones, so it also suits a
// registration that an option skipped or an error cut short.
constexpr UINT32 LeftControl = 0x80000008;   // shift state valid, left Ctrl
constexpr UINT32 RightControl = 0x80000004;  // shift state valid, right Ctrl

struct BreakKey {
  CHAR16 Char;
  UINT32 ShiftState;
};
// In registration order; the first four unless "-nointerrupt", the rest unless
// "-noconsolein".
constexpr BreakKey InterruptKeys[] = {{u'c', LeftControl}, {u'c', RightControl}, {0x03, LeftControl}, {0x03, RightControl}};
constexpr BreakKey HaltKeys[] = {{u's', LeftControl}, {u's', RightControl}, {0x13, LeftControl}, {0x13, RightControl}};

// The match is exact: with both Ctrl keys down the state is 0x8000000C, which equals neither
// value.
bool IsControlState(UINT32 State) { return State == LeftControl || State == RightControl; }

EFI_STATUS EFIAPI BreakKeyNotify(EFI_KEY_DATA *KeyData) {
  if (KeyData == nullptr) return EFI_SUCCESS;
  CHAR16 c = KeyData->Key.UnicodeChar;
  // The letter needs a Ctrl state beside it, while 0x03 already is the control character and
  // counts whatever the shift state.
  if ((c == u'c' && IsControlState(KeyData->KeyState.KeyShiftState)) || c == 0x03) {
    EFI_EVENT event = gShellProtocolInstance.ExecutionBreak;
    return event == nullptr ? EFI_UNSUPPORTED : gBS->SignalEvent(event);
  }
  if (c == u's' && IsControlState(KeyData->KeyState.KeyShiftState)) gShellInfo.OutputHalted = TRUE;
  return EFI_SUCCESS;
}

EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *FindTextInputEx() {
  VOID *interface = nullptr;
  if (EFI_ERROR(gBS->HandleProtocol(gST->ConsoleInHandle, &gEfiSimpleTextInputExProtocolGuid, &interface)))
    return nullptr;
  return static_cast<EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *>(interface);
}

template <UINTN N>
EFI_STATUS RegisterKeys(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *Input, const BreakKey (&Keys)[N], UINTN FirstSlot) {
  for (UINTN i = 0; i < N; ++i) {
    EFI_KEY_DATA key{};
    key.Key.UnicodeChar = Keys[i].Char;
    key.KeyState.KeyShiftState = Keys[i].ShiftState;
    // FirstSlot keeps the groups apart: the interrupt keys fill slots 0 to 3 and the halt keys 4
    // to 7, so the array needs at least eight entries.
    EFI_STATUS status = Input->RegisterKeyNotify(Input, &key, BreakKeyNotify, &gShellInfo.KeyNotifyHandles[FirstSlot + i]);
    if (EFI_ERROR(status)) return status;
  }
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS RegisterBreakKeys() {
  if (!HasStartOption(StartOption::NoInterrupt)) {
    EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *input = FindTextInputEx();
    if (input == nullptr) {
      PrintShellString(ShellToken::NoTextInputEx);
    } else {
      // Without the event the callback has nothing to signal. Returning here also leaves the halt
      // keys unregistered.
      if (gShellProtocolInstance.ExecutionBreak == nullptr) return EFI_UNSUPPORTED;
      EFI_STATUS status = RegisterKeys(input, InterruptKeys, 0);
      if (EFI_ERROR(status)) return status;
    }
  }
  if (!HasStartOption(StartOption::NoConsoleIn)) {
    EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *input = FindTextInputEx();
    if (input == nullptr) {
      PrintShellString(ShellToken::NoTextInputEx);
    } else {
      EFI_STATUS status = RegisterKeys(input, HaltKeys, 4);
      if (EFI_ERROR(status)) return status;
    }
  }
  return EFI_SUCCESS;
}

VOID UnregisterBreakKeys() {
  EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *input = FindTextInputEx();
  for (EFI_HANDLE &handle : gShellInfo.KeyNotifyHandles) {
    if (handle != nullptr && input != nullptr) input->UnregisterKeyNotify(input, handle);
    handle = nullptr;
  }
}
