#include "help_session.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

constexpr char kPrompt[] = "Shell> ";

bool IsPromptLine(const std::string &Line) { return Line.rfind(kPrompt, 0) == 0 || Line.rfind("FS0:\\> ", 0) == 0; }

}  // namespace

HelpSession RunShell(host::TestMachine &Machine, const std::string &Keys) {
  HelpSession session;
  EXPECT_TRUE(Machine.TypeKeys(Keys)) << Machine.error();
  session.outcome = Machine.Boot(SHELL_IMAGE, {"-nostartup", "-nomap", "-noversion"});
  std::istringstream in(Machine.Transcript());
  for (std::string line; std::getline(in, line);) session.lines.push_back(line);
  session.screen = Machine.Screen();
  return session;
}

HelpSession RunShell(const std::string &Keys) {
  host::TestMachineOptions options;
  options.idle_limit_ms = 100;
  host::TestMachine machine(options);
  EXPECT_TRUE(machine.ok()) << machine.error();
  return RunShell(machine, Keys);
}

std::vector<std::string> OutputOf(const HelpSession &Session, const std::string &Typed, size_t Occurrence) {
  std::vector<std::string> output;
  for (size_t i = 0; i < Session.lines.size(); ++i) {
    const std::string &line = Session.lines[i];
    if (!IsPromptLine(line) || line.substr(line.find("> ") + 2) != Typed) continue;
    if (Occurrence-- > 0) continue;
    for (size_t j = i + 1; j < Session.lines.size() && !IsPromptLine(Session.lines[j]); ++j)
      output.push_back(Session.lines[j]);
    return output;
  }
  std::string all;
  for (const std::string &line : Session.lines) all += line + "\n";
  ADD_FAILURE() << "no prompt line for \"" << Typed << "\" in:\n" << all;
  return output;
}
