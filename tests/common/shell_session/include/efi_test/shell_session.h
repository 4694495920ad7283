// The shell on a headless test machine: keys typed at the prompt, the session over once
// the shell waits for keys that do not come, and what each command printed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "efi_test/shell_guids.h"
#include "host/test_machine.h"

namespace efi_test {

using Lines = std::vector<std::string>;

// No startup script, no "map", no banner.
extern const std::vector<std::string> kQuietStart;

struct ShellSession {
  host::BootOutcome outcome;
  std::string transcript;
  Lines lines;   // the transcript's lines
  Lines screen;  // the screen at the end
};

// A quick headless machine: the session ends 100 ms after the shell last waited for keys.
host::TestMachineOptions QuickMachineOptions();

// Types Keys (host/console.h notation; each line followed by Enter) and boots the shell
// with Arguments.
ShellSession RunShellSession(host::TestMachine &Machine, const std::string &Keys,
                             const std::vector<std::string> &Arguments = kQuietStart);

Lines SplitLines(const std::string &Text);

// A prompt line: "Shell> " or a current directory's prompt such as "FS0:\dir\> ". *Length
// receives the prompt's length.
bool IsPromptLine(const std::string &Line, size_t *Length = nullptr);

// The lines a command printed: after the Occurrence-th prompt line (from 1) at which
// Typed was entered, up to the next prompt. Fails the test when there is none.
Lines OutputOf(const Lines &Transcript, const std::string &Typed, int Occurrence = 1);
// Read from the session's transcript (which a test may have cut).
inline Lines OutputOf(const ShellSession &Session, const std::string &Typed, int Occurrence = 1) {
  return OutputOf(SplitLines(Session.transcript), Typed, Occurrence);
}

// UCS-2 (little-endian) data as text, and text as such data (without a NUL).
std::u16string TextOf(const std::vector<uint8_t> &Data);
std::vector<uint8_t> DataOf(const std::u16string &Text);

}  // namespace efi_test
