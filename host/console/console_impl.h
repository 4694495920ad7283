// The console device's private state, shared by the protocol members and the platform
// side.
#pragma once

#include <cstddef>
#include <memory>

#include "efi/protocol/device_path.h"
#include "efi/protocol/simple_text_input.h"
#include "efi/protocol/simple_text_output.h"
#include "host/console.h"
#include "key_input.h"
#include "pointer.h"
#include "screen.h"
#include "script_player.h"
#include "terminal.h"
#include "transcript.h"

namespace host {
namespace console {

// Each protocol record carries its owner; RecordOf finds the record from the
// protocol pointer a member function receives.
struct TextOutRecord {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL protocol;
  Console::Impl *owner;
};
struct TextInRecord {
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL protocol;
  Console::Impl *owner;
};
struct TextInExRecord {
  EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL protocol;
  Console::Impl *owner;
};
struct PointerRecord {
  EFI_SIMPLE_POINTER_PROTOCOL protocol;
  Console::Impl *owner;
  EFI_SIMPLE_POINTER_MODE mode;
};

template <class Record, class Protocol>
Record *RecordOf(Protocol *protocol) {
  static_assert(offsetof(Record, protocol) == 0);
  return reinterpret_cast<Record *>(protocol);
}

#pragma pack(push, 1)
struct ConsoleDevicePath {
  VENDOR_DEVICE_PATH vendor;
  EFI_DEVICE_PATH_PROTOCOL end;
};
#pragma pack(pop)
static_assert(sizeof(ConsoleDevicePath) == 24);

// Fill in the member functions (text_output.cpp, text_input.cpp).
void InitTextOutput(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *protocol);
void InitTextInput(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *protocol);
void InitTextInputEx(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *protocol);

// The Simple Pointer on the console's handle (pointer.cpp): installed once, its
// resolution following the text mode.
bool InstallPointer(Console::Impl &c);
void UpdatePointerMode(Console::Impl &c);
void RemovePointer(Console::Impl &c);

}  // namespace console

struct Console::Impl {
  Impl(Core &c, const ConsoleOptions &o) : core(c), options(o) {}

  // Takes keys from the terminal or the script (the core's poll hook).
  void Poll();
  void Deliver(const EFI_KEY_DATA &key);
  // The terminal's window changed its size: the modes and the screen follow.
  void Resized();
  // After the screen changed: the Mode record and the terminal follow.
  void Shown();

  Core &core;
  ConsoleOptions options;
  std::unique_ptr<console::Transcript> transcript;  // headless only
  std::unique_ptr<console::Screen> screen;
  console::KeyInput input;
  std::unique_ptr<console::Terminal> terminal;
  std::unique_ptr<console::ScriptPlayer> player;  // headless only

  console::TextOutRecord out{};
  console::TextInRecord in{};
  console::TextInExRecord in_ex{};
  console::PointerRecord pointer{};  // installed when the console has a pointer
  console::PointerState pointer_state;
  SIMPLE_TEXT_OUTPUT_MODE mode{};
  console::ConsoleDevicePath path{};
  EFI_HANDLE handle = nullptr;
  int poll_hook = 0;
  bool polling = false;
};

}  // namespace host
