// A test machine that boots the Shell with the probe commands loaded (testcmd, probe),
// and helpers to read what it showed and the variables it wrote.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "efi_test/shell_guids.h"
#include "host/test_machine.h"

namespace shell_test {

inline constexpr EFI_GUID ShellVariableGuid = efi_test::kShellVariableGuid;
inline constexpr EFI_GUID ShellAliasGuid = efi_test::kShellAliasGuid;

struct ShellRun {
  host::BootOutcome outcome;
  std::string transcript;
  std::vector<std::string> lines;  // the transcript's lines
};

class ShellMachine {
 public:
  ShellMachine();
  host::TestMachine &machine() { return machine_; }

  // Boots the shell with Arguments after typing Keys (key-script notation). A run that
  // ends at the prompt ends waiting for keys.
  ShellRun Run(const std::vector<std::string> &arguments, const std::string &keys = "");

  // A shell variable as text (UCS-2 data to UTF-8), or nothing.
  std::optional<std::string> ShellVariable(const std::u16string &name, uint32_t *attributes = nullptr);
  std::optional<std::string> AliasVariable(const std::u16string &name, uint32_t *attributes = nullptr);
  // Writes a shell variable (the value without a NUL) or an alias (with its NUL).
  void SetShellVariable(const std::u16string &name, const std::u16string &value, uint32_t attributes);
  void SetAlias(const std::u16string &name, const std::u16string &command, uint32_t attributes);

 private:
  host::TestMachine machine_;
};

// Whether some line of the run equals Line exactly.
bool HasLine(const ShellRun &run, const std::string &line);
// The lines of the run that start with Prefix.
std::vector<std::string> LinesStartingWith(const ShellRun &run, const std::string &prefix);

}  // namespace shell_test
