/*
 * Boots the shell on a hosted machine and turns what it leaves behind, console output and firmware
 * variables, into plain text that tests can compare. Run queues the keys first, boots, and splits
 * the new output into lines for HasLine and LinesStartingWith to search. Variables pass through
 * Bytes on the way in and Narrow on the way out. The machine lives as long as its ShellMachine, so
 * variables set before Run are there when the shell starts, and those it writes can be read
 * afterwards.
 */
#include "shell_machine.h"

#include <sstream>

namespace shell_test {

namespace {

host::TestMachineOptions Options() {
  host::TestMachineOptions options;
  options.drivers = {SHELL_PROBE_IMAGE};
  // A run that ends at the prompt ends this long (machine time) after its last output.
  options.idle_limit_ms = 500;
  return options;
}

// Joins byte pairs, low byte first, so 41 00 gives "A". Characters from 0x80 up become '?', and an
// odd last byte is ignored. With drop_nul the text ends at the first NUL.
std::string Narrow(const std::vector<uint8_t> &data, bool drop_nul) {
  std::string text;
  for (size_t i = 0; i + 1 < data.size(); i += 2) {
    char16_t c = static_cast<char16_t>(data[i] | data[i + 1] << 8);
    if (c == 0 && drop_nul) break;
    text += c < 0x80 ? static_cast<char>(c) : '?';
  }
  return text;
}

std::vector<uint8_t> Bytes(const std::u16string &text, bool with_nul) {
  std::vector<uint8_t> data;
  for (char16_t c : text) {
    data.push_back(static_cast<uint8_t>(c));
    data.push_back(static_cast<uint8_t>(c >> 8));
  }
  if (with_nul) data.insert(data.end(), {0, 0});
  return data;
}

}  // namespace

ShellMachine::ShellMachine() : machine_(Options()) {}

ShellRun ShellMachine::Run(const std::vector<std::string> &arguments, const std::string &keys) {
  ShellRun run;
  if (!keys.empty() && !machine_.TypeKeys(keys)) {
    // The reason goes into the transcript, which the tests print on failure. The shell is not
    // booted and the lines stay empty.
    run.transcript = "bad key script: " + machine_.error();
    return run;
  }
  // The machine's transcript keeps growing from boot to boot, so its earlier length is cut off to
  // leave this run's output.
  std::string before = machine_.Transcript();
  run.outcome = machine_.Boot(SHELL_IMAGE, arguments);
  run.transcript = machine_.Transcript().substr(before.size());
  std::stringstream in(run.transcript);
  for (std::string line; std::getline(in, line);) run.lines.push_back(line);
  return run;
}

std::optional<std::string> ShellMachine::ShellVariable(const std::u16string &name, uint32_t *attributes) {
  auto data = machine_.Variable(name, ShellVariableGuid, attributes);
  if (!data) return std::nullopt;
  return Narrow(*data, false);
}

std::optional<std::string> ShellMachine::AliasVariable(const std::u16string &name, uint32_t *attributes) {
  auto data = machine_.Variable(name, ShellAliasGuid, attributes);
  if (!data) return std::nullopt;
  return Narrow(*data, true);
}

void ShellMachine::SetShellVariable(const std::u16string &name, const std::u16string &value, uint32_t attributes) {
  machine_.SetVariable(name, ShellVariableGuid, attributes, Bytes(value, false));
}

void ShellMachine::SetAlias(const std::u16string &name, const std::u16string &command, uint32_t attributes) {
  machine_.SetVariable(name, ShellAliasGuid, attributes, Bytes(command, true));
}

bool HasLine(const ShellRun &run, const std::string &line) {
  for (const std::string &shown : run.lines) {
    if (shown == line) return true;
  }
  return false;
}

std::vector<std::string> LinesStartingWith(const ShellRun &run, const std::string &prefix) {
  std::vector<std::string> found;
  for (const std::string &shown : run.lines) {
    // Searching backwards from position 0 can match only at the start of the line.
    if (shown.rfind(prefix, 0) == 0) found.push_back(shown);
  }
  return found;
}

}  // namespace shell_test
