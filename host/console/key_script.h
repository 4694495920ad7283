// The key script notation of the headless console (documented in host/console.h) and
// its parser.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "efi/protocol/simple_text_input.h"

namespace host::console {

struct ScriptStep {
  enum class Kind { kKey, kPause, kWait, kPointer };
  Kind kind = Kind::kKey;
  EFI_KEY_DATA key{};        // kKey
  int32_t dx = 0, dy = 0;    // kPointer: counts
  bool left = false, right = false;
  uint64_t pause_ms = 0;     // kPause
  std::string text;          // kWait: UTF-8
  int line = 0;              // of the script, from 1
};

// False with "line N: problem" in *error when the script is malformed; *steps is then
// unchanged.
bool ParseKeyScript(std::string_view script, std::vector<ScriptStep> *steps, std::string *error);

// Key data as the console delivers it: a character (shift state valid, no modifiers),
// a scan code, or a control character with the left Ctrl pressed.
EFI_KEY_DATA CharacterKey(char16_t c);
EFI_KEY_DATA ScanKey(uint16_t scan_code);
EFI_KEY_DATA ControlKey(char16_t control_character);

}  // namespace host::console
