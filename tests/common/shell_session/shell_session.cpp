/*
 * Boots the shell with keys queued in advance and picks a command's printed lines out of the
 * transcript. RunShellSession gathers the raw results, and OutputOf finds prompts through
 * IsPromptLine to mark where an output starts and ends. TextOf and DataOf convert between text and
 * the bytes of shell variables.
 */
#include "efi_test/shell_session.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

namespace efi_test {

namespace {

// A path must be empty or end in a backslash: "FS0:\> " and "FS0:\efi\> " match, "FS0:\efi> " does
// not. The match includes the closing space, so what follows it is exactly the typed text.
const std::regex kPrompt(R"(^(Shell|[A-Za-z][A-Za-z0-9]*:\\([^>]*\\)?)> )");

}  // namespace

const std::vector<std::string> kQuietStart = {"-nostartup", "-nomap", "-noversion"};

host::TestMachineOptions QuickMachineOptions() {
  host::TestMachineOptions options;
  options.idle_limit_ms = 100;
  return options;
}

ShellSession RunShellSession(host::TestMachine &Machine, const std::string &Keys,
                             const std::vector<std::string> &Arguments) {
  ShellSession session;
  EXPECT_TRUE(Machine.TypeKeys(Keys)) << Machine.error();
  session.outcome = Machine.Boot(SHELL_IMAGE, Arguments);
  // This is the machine's whole transcript, so after a second boot it also holds the first one's
  // lines.
  session.transcript = Machine.Transcript();
  session.lines = SplitLines(session.transcript);
  session.screen = Machine.Screen();
  return session;
}

Lines SplitLines(const std::string &Text) {
  Lines lines;
  std::istringstream in(Text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool IsPromptLine(const std::string &Line, size_t *Length) {
  std::smatch prompt;
  if (!std::regex_search(Line, prompt, kPrompt)) return false;
  if (Length != nullptr) *Length = static_cast<size_t>(prompt.length());
  return true;
}

Lines OutputOf(const Lines &Transcript, const std::string &Typed, int Occurrence) {
  Lines output;
  int seen = 0;
  for (size_t i = 0; i < Transcript.size(); ++i) {
    size_t prompt = 0;
    if (!IsPromptLine(Transcript[i], &prompt) || Transcript[i].substr(prompt) != Typed) continue;
    // Only prompts with exactly this typed text are counted, so Occurrence 2 means the second time
    // the same command was entered.
    if (++seen != Occurrence) continue;
    // The output ends before the next prompt, or with the transcript if none follows.
    for (size_t j = i + 1; j < Transcript.size() && !IsPromptLine(Transcript[j]); ++j) output.push_back(Transcript[j]);
    return output;
  }
  std::string all;
  for (const std::string &line : Transcript) all += line + "\n";
  ADD_FAILURE() << "no prompt line for \"" << Typed << "\" in:\n" << all;
  return output;
}

// Bytes 41 00 become 'A'. An odd last byte is dropped.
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

}  // namespace efi_test
