// Runs the shell on a headless test machine: the lines given are typed at the prompt,
// and the session ends once the shell waits for keys that do not come.
#pragma once
#include <string>
#include <vector>

#include "efi/protocol/shell.h"
#include "host/test_machine.h"

// The shell's variable and alias GUIDs, as the firmware stores them.
inline constexpr EFI_GUID kShellVariableGuid =
    EFI_GUID_INIT(0x158def5a, 0xf656, 0x419c, 0xb0, 0x27, 0x7a, 0x31, 0x92, 0xc0, 0x79, 0xd2);
inline constexpr EFI_GUID kShellAliasGuid =
    EFI_GUID_INIT(0x0053d9d6, 0x2659, 0x4599, 0xa2, 0x6b, 0xef, 0x45, 0x36, 0xe6, 0x31, 0xa9);

struct SessionResult {
  host::BootOutcome outcome;
  std::string transcript;
  std::vector<std::string> screen;
};

// Types the key script (host/console.h notation; each line is followed by Enter) and boots
// the shell without banner, "map" or startup script.
SessionResult RunShell(host::TestMachine &Machine, const std::string &Keys);
SessionResult RunShell(const std::string &Keys);

// Whether the shell maps the machine's first volume as fs0: (file commands need it).
bool HasMapping(host::TestMachine &Machine);

// The lines a command printed: the transcript lines after the prompt line that ends with
// Typed, up to the next prompt.
std::vector<std::string> OutputOf(const SessionResult &Result, const std::string &Typed);

// UCS-2 text of a variable's data, and the data of a text (without a NUL).
std::u16string TextOf(const std::vector<uint8_t> &Data);
std::vector<uint8_t> DataOf(const std::u16string &Text);
