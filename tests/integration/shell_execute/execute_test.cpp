// The Shell protocol's Execute, called by an image the shell started: in a nested copy of
// the shell by default, in the calling shell with "-nonest" while "nonesting" reads "True".
#include <gtest/gtest.h>

#include "shell_volume.h"

namespace {

using shell_volume::HasLine;
using shell_volume::kQuietStart;
using shell_volume::Session;
using shell_volume::Shows;
using shell_volume::ShellVolume;

// The banner a nested shell shows; the shell under test starts without one.
constexpr char kBanner[] = "UEFI Interactive Shell v2.2";
// "probe state" shows whether the shell it runs in is the root shell.
constexpr char kInRootShell[] = "batch=0 root=1";
constexpr char kInNestedShell[] = "batch=0 root=0";

std::vector<std::string> NoNest() {
  std::vector<std::string> arguments = kQuietStart;
  arguments.push_back("-nonest");
  return arguments;
}

size_t Count(const Session &session, const std::string &line) {
  return static_cast<size_t>(std::count(session.lines.begin(), session.lines.end(), line));
}

TEST(Execute, RunsTheLineInANestedShell) {
  ShellVolume volume(true);
  Session session = volume.Run({"fs0:", "child execute probe state"});
  EXPECT_TRUE(Shows(session, kBanner)) << session.transcript;
  EXPECT_TRUE(Shows(session, kInNestedShell));
  EXPECT_TRUE(HasLine(session, "execute=Success code=0x0"));
}

TEST(Execute, TheNestedShellsExitStatusIsTheStatusCode) {
  ShellVolume volume(true);
  // probe fails with status 2; the nested shell ends with it as its exit code.
  Session session = volume.Run({"fs0:", "child execute probe nonsense"});
  EXPECT_TRUE(HasLine(session, "probe: what?")) << session.transcript;
  EXPECT_TRUE(HasLine(session, "execute=Success code=0x8000000000000002"));
}

TEST(Execute, ANestedShellNeedsAParentImage) {
  ShellVolume volume(true);
  Session session = volume.Run({"fs0:", "child executeorphan probe state"});
  EXPECT_TRUE(HasLine(session, "execute=Invalid Parameter code=0x0")) << session.transcript;
  EXPECT_FALSE(Shows(session, kBanner));
}

TEST(Execute, WithoutNoNestTheVariableAloneChangesNothing) {
  ShellVolume volume(true);
  Session session = volume.Run({"fs0:", "probe setenv nonesting True v", "child execute probe state"});
  EXPECT_TRUE(Shows(session, kInNestedShell)) << session.transcript;
}

TEST(Execute, WithNoNestTheLineRunsInThisShell) {
  ShellVolume volume(true);
  Session session = volume.Run({"fs0:", "child execute probe state", "probe setenv nonesting true v",
                                "child execute probe state"},
                               NoNest());
  EXPECT_EQ(Count(session, "batch=0 root=1 pagebreak=1,0 version=2.2"), 2) << session.transcript;
  EXPECT_FALSE(Shows(session, kBanner));
  EXPECT_FALSE(Shows(session, kInNestedShell));
  EXPECT_EQ(Count(session, "execute=Success code=0x0"), 2);
}

TEST(Execute, InThisShellTheStatusCodeIsTheCommandsStatus) {
  ShellVolume volume(true);
  Session session = volume.Run({"fs0:", "child execute child return 6", "child execute testcmd 3"}, NoNest());
  EXPECT_TRUE(HasLine(session, "execute=Success code=0x6")) << session.transcript;
  EXPECT_TRUE(HasLine(session, "execute=Success code=0x8000000000000003"));
}

TEST(Execute, WithNoNestButNonestingFalseTheShellNestsAgain) {
  ShellVolume volume(true);
  Session session = volume.Run({"fs0:", "probe setenv nonesting False v", "child execute probe state"}, NoNest());
  EXPECT_TRUE(Shows(session, kBanner)) << session.transcript;
  EXPECT_TRUE(Shows(session, kInNestedShell));
  EXPECT_FALSE(Shows(session, kInRootShell));
}

TEST(Execute, AnEnvironmentLastsForTheCallOnly) {
  ShellVolume volume(true);
  Session session = volume.Run({"fs0:", "probe setenv kept here v", "child executeenv greet=hi probe getenv greet",
                                "child executeenv greet=hi probe getenv kept", "probe getenv greet",
                                "probe getenv kept"},
                               NoNest());
  // While the line runs the variables are exactly those given.
  EXPECT_TRUE(HasLine(session, "value=<hi>")) << session.transcript;
  // Afterwards they are as they were before.
  EXPECT_EQ(Count(session, "value=null"), 2);
  EXPECT_TRUE(HasLine(session, "value=<here>"));
}

TEST(Execute, ANestedShellGetsTheEnvironmentToo) {
  ShellVolume volume(true);
  Session session = volume.Run({"fs0:", "child executeenv greet=hi probe getenv greet", "probe getenv greet"});
  EXPECT_TRUE(HasLine(session, "value=<hi>")) << session.transcript;
  EXPECT_TRUE(HasLine(session, "value=null"));
}

}  // namespace
