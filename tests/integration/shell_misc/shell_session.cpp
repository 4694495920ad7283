/*
 * Boots the shell with typed keys and picks the output of single commands out of what it printed.
 * RunShell queues the keys before Boot, which runs the session, and fetches transcript and screen
 * afterwards. OutputOf cuts the transcript at rows beginning with kPrompt; the two byte helpers
 * convert UTF-16 text to and from data with the low byte first.
 */
#include "shell_session.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

constexpr char kPrompt[] = "Shell> ";

std::vector<std::string> Lines(const std::string &Text) {
  std::vector<std::string> lines;
  std::istringstream in(Text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

SessionResult RunShell(host::TestMachine &Machine, const std::string &Keys) {
  SessionResult result;
  EXPECT_TRUE(Machine.TypeKeys(Keys)) << Machine.error();
  result.outcome = Machine.Boot(SHELL_IMAGE, {"-nostartup", "-nomap", "-noversion"});
  result.transcript = Machine.Transcript();
  result.screen = Machine.Screen();
  return result;
}

SessionResult RunShell(const std::string &Keys) {
  host::TestMachineOptions options;
  options.idle_limit_ms = 100;
  host::TestMachine machine(options);
  EXPECT_TRUE(machine.ok()) << machine.error();
  return RunShell(machine, Keys);
}

// Costs a boot of its own; the mapping counts as present when neither refusal appears.
bool HasMapping(host::TestMachine &Machine) {
  SessionResult probe = RunShell(Machine, "fs0:");
  return probe.transcript.find("is not a valid mapping") == std::string::npos &&
         probe.transcript.find("is not recognized") == std::string::npos;
}

// Returns the rows after the first exact match, up to the next prompt. Rows with another prompt,
// such as FS0:\>, are neither found nor taken as an end.
std::vector<std::string> OutputOf(const SessionResult &Result, const std::string &Typed) {
  std::vector<std::string> lines = Lines(Result.transcript);
  std::vector<std::string> output;
  const std::string promptLine = kPrompt + Typed;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] != promptLine) continue;
    for (size_t j = i + 1; j < lines.size() && lines[j].rfind(kPrompt, 0) != 0; ++j) output.push_back(lines[j]);
    return output;
  }
  ADD_FAILURE() << "no prompt line \"" << promptLine << "\" in:\n" << Result.transcript;
  return output;
}

// An odd last byte is dropped: three bytes give one character.
std::u16string TextOf(const std::vector<uint8_t> &Data) {
  std::u16string text;
  for (size_t i = 0; i + 1 < Data.size(); i += 2) text.push_back(static_cast<char16_t>(Data[i] | (Data[i + 1] << 8)));
  return text;
}

std::vector<uint8_t> DataOf(const std::u16string &Text) {
  std::vector<uint8_t> data;
  for (char16_t c : Text) {
    data.push_back(static_cast<uint8_t>(c & 0xFF));
    data.push_back(static_cast<uint8_t>(c >> 8));
  }
  return data;
}
