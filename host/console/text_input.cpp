// Simple Text Input and Simple Text Input Ex over the key queue.
#include "console_impl.h"

namespace host::console {
namespace {

// Leads from the protocol pointer the firmware passes back to the console that owns it. Both input
// protocols of a console read the same queue, so a key taken through one is gone for the other.
Console::Impl &Owner(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *This) { return *RecordOf<TextInRecord>(This)->owner; }
Console::Impl &Owner(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *This) { return *RecordOf<TextInExRecord>(This)->owner; }

// A read that finds no key is a poll: time passes, as it does on a board.
EFI_STATUS NothingYet(Console::Impl &c) {
  c.core.Poll();
  return EFI_NOT_READY;
}

EFI_STATUS EFIAPI Reset(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *This, BOOLEAN) {
  // Drops the keys still queued; the extended verification flag makes no difference.
  Owner(This).input.Clear();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ReadKeyStroke(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *This, EFI_INPUT_KEY *key) {
  if (key == nullptr) return EFI_INVALID_PARAMETER;
  Console::Impl &c = Owner(This);
  // Polls the console before looking in the queue, so input that has come in since the last call
  // can be found by this read.
  c.Poll();
  // The queue holds full key data, but this protocol returns only the scan code and character;
  // shift and toggle state are dropped.
  EFI_KEY_DATA data;
  if (!c.input.Pop(&data)) return NothingYet(c);
  *key = data.Key;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ResetEx(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *This, BOOLEAN) {
  Owner(This).input.Clear();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ReadKeyStrokeEx(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *This, EFI_KEY_DATA *key) {
  if (key == nullptr) return EFI_INVALID_PARAMETER;
  Console::Impl &c = Owner(This);
  c.Poll();
  if (!c.input.Pop(key)) return NothingYet(c);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SetState(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *This, EFI_KEY_TOGGLE_STATE *state) {
  if (state == nullptr) return EFI_INVALID_PARAMETER;
  return Owner(This).input.SetToggleState(*state);
}

EFI_STATUS EFIAPI RegisterKeyNotify(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *This, EFI_KEY_DATA *key,
                                    EFI_KEY_NOTIFY_FUNCTION function, VOID **handle) {
  if (key == nullptr || function == nullptr || handle == nullptr) return EFI_INVALID_PARAMETER;
  // The queue decides the status and fills in the handle, which UnregisterKeyNotify later takes
  // back.
  return Owner(This).input.Register(*key, function, handle);
}

EFI_STATUS EFIAPI UnregisterKeyNotify(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *This, VOID *handle) {
  if (handle == nullptr) return EFI_INVALID_PARAMETER;
  return Owner(This).input.Unregister(handle);
}

}  // namespace

// Sets the functions only; the WaitForKey event is not touched here, and the same goes for
// WaitForKeyEx below.
void InitTextInput(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *p) {
  p->Reset = Reset;
  p->ReadKeyStroke = ReadKeyStroke;
}

void InitTextInputEx(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *p) {
  p->Reset = ResetEx;
  p->ReadKeyStrokeEx = ReadKeyStrokeEx;
  p->SetState = SetState;
  p->RegisterKeyNotify = RegisterKeyNotify;
  p->UnregisterKeyNotify = UnregisterKeyNotify;
}

}  // namespace host::console
