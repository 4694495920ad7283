// The hosted platform's console: one text device with Simple Text Input, Simple Text
// Input Ex and Simple Text Output, which becomes the system table's ConIn, ConOut and
// StdErr. One screen model (a grid of characters and attributes, the cursor) with one
// of two back ends:
//  - terminal: the Linux terminal in raw mode with ANSI colours, for people;
//  - headless: the grid alone plus a transcript and a key script, for tests and CI.
//
// Usage (after creating the core):
//   host::ConsoleOptions options;            // headless 80x25 by default
//   options.transcript_sink = [](std::string_view text) { fwrite(...stdout...); };
//   auto console = host::Console::Create(core, options, &error);
//   console->LoadKeyScript(script_text, &error);
//   ... boot images ...; read console->ScreenLines(), console->Transcript()
// Destroy the console before the core.
//
// Text modes: 0 is 80x25, 1 is 80x50, then 100x31 and 128x40 where the machine's size
// (columns x rows) holds them, then the machine's size when that is at least 80x25 and
// none of these; the console starts in the mode of the machine's size when that is mode
// 2 or later, else in mode 0. The terminal back end offers only the modes that fit the
// terminal (mode 0 always).
//
// Key scripts (headless) use the notation of host/console/key-scripts.md, which
// tools/run-firmware reads too.
//
// A Simple Pointer on the console's handle: headless when the options ask for one (key
// scripts move it with {mouse}); on the terminal once the terminal answers that it
// reports a mouse. On the terminal a change of the window's size changes the text mode
// as a mode change would: the modes are worked out again for the new size (mode 2
// becomes the window's size), the current mode is the one of that size (mode 0 when the
// window is smaller than 80x25) and the screen is cleared.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "efi/protocol/device_path.h"
#include "efi/protocol/simple_text_input.h"
#include "host/core.h"

namespace host {

enum class ConsoleBackend { kHeadless, kTerminal };

struct ConsoleOptions {
  ConsoleBackend backend = ConsoleBackend::kHeadless;
  uint32_t columns = 80;  // the machine's screen size
  uint32_t rows = 25;
  // Headless: receives the transcript as lines end (each with its "\n"), and the
  // unfinished last line when the console is destroyed.
  std::function<void(std::string_view)> transcript_sink;
  // Headless: how long a {wait "text"} waits, in milliseconds of the core's clock.
  uint64_t wait_limit_ms = 60000;
  // Headless: the console has a Simple Pointer.
  bool pointer = false;
};

class Console {
 public:
  // Nullptr with *error set when installing fails or the terminal is taken.
  static std::unique_ptr<Console> Create(Core &core, const ConsoleOptions &options, std::string *error);
  // Uninstalls the device, takes it out of the system table, restores the terminal.
  ~Console();
  Console(const Console &) = delete;
  Console &operator=(const Console &) = delete;

  // The console device's handle (ConsoleInHandle, ConsoleOutHandle and
  // StandardErrorHandle) and its device path, for the ConIn/ConOut/ErrOut variables.
  EFI_HANDLE Handle() const;
  const EFI_DEVICE_PATH_PROTOCOL *DevicePath() const;

  // The grid's rows as UTF-8 text without trailing blanks; a cell's attribute.
  std::vector<std::string> ScreenLines() const;
  uint8_t AttributeAt(uint32_t column, uint32_t row) const;
  // Headless: everything shown so far, as plain text (UTF-8) in the order shown: CR,
  // LF and CR LF end lines, a backspace takes back a character, a cursor move, clear
  // or mode change ends the current line; text that scrolled away is kept.
  std::string Transcript() const;

  // A key arrives now: it is queued and its key notifications run.
  void PushKey(const EFI_KEY_DATA &key);
  // The pointer (when there is one) moves by counts (50 a cell) with the buttons given.
  void MovePointer(int32_t dx, int32_t dy, bool left, bool right);
  // Headless: parses a key script (key-scripts.md) and queues its steps after any
  // earlier ones. False with "line N: problem" when malformed (nothing queued).
  bool LoadKeyScript(std::string_view script, std::string *error);
  // Every step of the scripts has been played (or a wait gave up).
  bool ScriptUsedUp() const;
  // Why the script ended early, or "".
  std::string ScriptError() const;

  struct Impl;

 private:
  explicit Console(Impl *impl);
  Impl *impl_;
};

}  // namespace host
