// startup.nsh: the countdown before it, Escape to skip it, any other key to start it at
// once, and the error status of its lines.
#include <gtest/gtest.h>

#include "script_session.h"

namespace {

// Leaves out the "-nostartup" that RunScripts passes by default, which would keep startup.nsh from
// running.
const std::vector<std::string> WithStartup = {"-noversion", "-nomap"};

std::string Countdown(int Seconds) {
  return "Press ESC in " + std::to_string(Seconds) + " seconds to skip startup.nsh or any other key to continue.";
}

// No key is typed, so the countdown has to run to its end and each number from 5 to 1 must appear.
TEST(StartupScript, RunsAfterTheCountdown) {
  ScriptRun run = RunScripts({{"startup.nsh", "@echo -off\necho started\n"}}, "", WithStartup);
  for (int seconds = 5; seconds >= 1; --seconds) {
    EXPECT_NE(run.transcript.find(Countdown(seconds)), std::string::npos) << run.transcript;
  }
  // The newlines on both sides make this match a whole output line, not part of another text.
  EXPECT_NE(run.transcript.find("\nstarted\n"), std::string::npos) << run.transcript;
}

TEST(StartupScript, EscapeSkipsIt) {
  ScriptRun run = RunScripts({{"startup.nsh", "@echo -off\necho started\n"}}, "{esc}{noenter}", WithStartup);
  EXPECT_NE(run.transcript.find(Countdown(5)), std::string::npos) << run.transcript;
  // Without the 4, Escape must have taken effect within the first step of the countdown and not at
  // its end.
  EXPECT_EQ(run.transcript.find(Countdown(4)), std::string::npos) << run.transcript;
  EXPECT_EQ(run.transcript.find("started"), std::string::npos) << run.transcript;
  EXPECT_TRUE(run.outcome.ended_waiting_for_keys);
}

// {noenter} leaves x as the only key, so no Enter can be what starts the script or reach the
// prompt afterwards.
TEST(StartupScript, AnyOtherKeyStartsItAtOnce) {
  ScriptRun run = RunScripts({{"startup.nsh", "@echo -off\necho started\n"}}, "x{noenter}", WithStartup);
  EXPECT_EQ(run.transcript.find(Countdown(4)), std::string::npos) << run.transcript;
  EXPECT_NE(run.transcript.find("\nstarted\n"), std::string::npos) << run.transcript;
}

TEST(StartupScript, ItsErrorsNameTheLine) {
  ScriptRun run = RunScripts({{"startup.nsh", "@echo -off\necho one\n\ngoto missing\necho two\n"}}, "x{noenter}",
                             WithStartup);
  EXPECT_NE(run.transcript.find("one\nNo matching ':missing' for 'Goto' statement found. Line: 4\n"
                                "Script Error Status: Aborted (line number 4)\n"),
            std::string::npos)
      << run.transcript;
  EXPECT_EQ(run.transcript.find("two"), std::string::npos) << run.transcript;
}

// An exit in startup.nsh ends the whole shell, so no prompt follows to wait for keys.
TEST(StartupScript, ExitInItEndsTheShell) {
  ScriptRun run = RunScripts({{"startup.nsh", "@echo -off\nexit 6\n"}}, "x{noenter}", WithStartup);
  EXPECT_FALSE(run.outcome.ended_waiting_for_keys);
  EXPECT_EQ(run.outcome.status, 6u);
}

}  // namespace
