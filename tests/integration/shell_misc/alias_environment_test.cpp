// alias at the prompt (show, define, delete, volatile or kept) and environment variables
// kept in UEFI variables, volatile or across a restart of the machine.
#include <gtest/gtest.h>

#include <algorithm>

#include "shell_session.h"

namespace {

using Lines = std::vector<std::string>;

// Both sets are compared for equality with what the shell stored, so an added runtime access bit
// would be a failure.
constexpr uint32_t kVolatile = EFI_VARIABLE_BOOTSERVICE_ACCESS;
constexpr uint32_t kNonVolatile = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_NON_VOLATILE;

host::TestMachineOptions QuickMachine() {
  host::TestMachineOptions options;
  options.idle_limit_ms = 100;
  return options;
}

TEST(Alias, DefinesShowsRunsAndDeletes) {
  host::TestMachine machine(QuickMachine());
  ASSERT_TRUE(machine.ok()) << machine.error();
  // "alias sayhi" is typed twice, before and after the deletion. OutputOf without a number gives
  // the first; the message of the second is looked for in the transcript.
  SessionResult result = RunShell(machine,
                                  "alias sayhi \"echo hi there\"\n"
                                  "alias sayhi\n"
                                  "sayhi\n"
                                  "alias -d sayhi\n"
                                  "alias sayhi\n"
                                  "echo %lasterror%");
  EXPECT_EQ(OutputOf(result, "alias sayhi \"echo hi there\""), Lines{});
  // "%1c %10s:%s": no '*' for a kept alias, the name right-aligned in ten columns.
  std::vector<std::string> shown = OutputOf(result, "alias sayhi");
  ASSERT_FALSE(shown.empty());
  // A space for the missing mark, the separating space and five columns of padding before the five
  // letters make seven spaces.
  EXPECT_EQ(shown[0], "       sayhi:echo hi there");
  EXPECT_EQ(OutputOf(result, "sayhi"), Lines{"hi there"});
  EXPECT_EQ(OutputOf(result, "alias -d sayhi"), Lines{});
  EXPECT_NE(result.transcript.find("alias: Invalid argument - 'sayhi'"), std::string::npos) << result.transcript;
  EXPECT_EQ(OutputOf(result, "echo %lasterror%"), Lines{"0x2"});
  // The deletion must reach the firmware's store; otherwise a later shell could find the alias
  // again.
  EXPECT_FALSE(machine.Variable(u"sayhi", kShellAliasGuid).has_value());
}

TEST(Alias, StoresVolatileAndKeptAliasesAsVariables) {
  host::TestMachine machine(QuickMachine());
  ASSERT_TRUE(machine.ok()) << machine.error();
  // One alias is typed with a capital letter and kept, the other is volatile, so that folding and
  // both attribute sets are covered by one session.
  SessionResult result = RunShell(machine, "alias Keep \"echo kept\"\nalias -v lose \"echo lost\"\nalias lose");
  EXPECT_EQ(OutputOf(result, "alias lose"), Lines{"*       lose:echo lost"});

  // Names are folded to lower case; the data is the command with its NUL.
  uint32_t attributes = 0;
  auto kept = machine.Variable(u"keep", kShellAliasGuid, &attributes);
  ASSERT_TRUE(kept.has_value());
  // The length is given because a constructor without it would stop at the NUL: nine characters
  // and the NUL make 10.
  EXPECT_EQ(TextOf(*kept), std::u16string(u"echo kept\0", 10));
  EXPECT_EQ(attributes, kNonVolatile);
  auto lost = machine.Variable(u"lose", kShellAliasGuid, &attributes);
  ASSERT_TRUE(lost.has_value());
  EXPECT_EQ(attributes, kVolatile);

  ASSERT_TRUE(machine.Restart()) << machine.error();
  // Shows the kept alias and also runs it, since the new session has to be able to use what it
  // finds in the store and not only list it.
  SessionResult after = RunShell(machine, "alias keep\nkeep\nalias lose");
  EXPECT_EQ(OutputOf(after, "alias keep"), Lines{"        keep:echo kept"});
  EXPECT_EQ(OutputOf(after, "keep"), Lines{"kept"});
  EXPECT_EQ(OutputOf(after, "alias lose"), Lines{"alias: Invalid argument - 'lose'"});
}

// A second definition replaces the first without an error. greet is itself an alias, so "alias
// other greet" is refused, and 0xF is EFI_ACCESS_DENIED.
TEST(Alias, RedefinesAnAliasButRefusesAnAliasOfAnAlias) {
  SessionResult result = RunShell("alias greet \"echo hello\"\nalias greet \"echo goodbye\"\ngreet\n"
                                  "alias other greet\necho %lasterror%");
  EXPECT_EQ(OutputOf(result, "alias greet \"echo goodbye\""), Lines{});
  EXPECT_EQ(OutputOf(result, "greet"), Lines{"goodbye"});
  EXPECT_EQ(OutputOf(result, "alias other greet"), Lines{"alias: Access denied."});
  EXPECT_EQ(OutputOf(result, "echo %lasterror%"), Lines{"0xF"});
}

// typed must be a single line, because the same text is used afterwards to find its output.
// lasterror is compared as echo prints it, in hexadecimal.
struct RefusalCase {
  const char *title;
  const char *typed;
  Lines output;
  const char *lasterror;
};

// Two statuses are told apart: 0xF for a built-in alias that may not be changed, and 0x2 for a
// wrong number of words or an unknown name.
const RefusalCase RefusalCases[] = {
    {"a built-in alias cannot be changed", "alias dir foo", {"alias: Access denied."}, "0xF"},
    {"three words are too many", "alias a b c", {"alias: Too many arguments"}, "0x2"},
    {"-d needs a name", "alias -d", {"alias: Too few arguments"}, "0x2"},
    {"-d takes no other words", "alias -d a b", {"alias: Too many arguments"}, "0x2"},
    {"-v needs a name and a command", "alias -v a", {"alias: Too few arguments"}, "0x2"},
    {"an unknown alias", "alias nosuch", {"alias: Invalid argument - 'nosuch'"}, "0x2"},
};

TEST(Alias, RefusesWhatItCannotDo) {
  for (const RefusalCase &c : RefusalCases) {
    SCOPED_TRACE(c.title);
    // A session for each row, so the status echoed comes from that row's command and not from an
    // earlier one.
    SessionResult result = RunShell(std::string(c.typed) + "\necho %lasterror%");
    EXPECT_EQ(OutputOf(result, c.typed), c.output) << result.transcript;
    EXPECT_EQ(OutputOf(result, "echo %lasterror%"), Lines{c.lasterror});
  }
}

TEST(Alias, ListsEveryAliasWithTheBuiltInOnesUnmarked) {
  SessionResult result = RunShell("alias -v zz \"echo z\"\nalias");
  Lines listed = OutputOf(result, "alias");
  // The eleven built-in aliases, the volatile one last (names in variable order).
  EXPECT_NE(std::find(listed.begin(), listed.end(), "         cat:type"), listed.end());
  EXPECT_NE(std::find(listed.begin(), listed.end(), "         dir:ls"), listed.end());
  EXPECT_NE(std::find(listed.begin(), listed.end(), "*         zz:echo z"), listed.end());
  // Eleven built-in aliases and zz. The count also catches entries that should not be there, and
  // it has to change when a built-in alias is added or removed.
  EXPECT_EQ(listed.size(), 12u) << result.transcript;
}

TEST(Environment, VariablesComeFromTheFirmwareAndNonVolatileOnesSurviveARestart) {
  host::TestMachine machine(QuickMachine());
  ASSERT_TRUE(machine.ok()) << machine.error();
  // Stored through the firmware and not with set, so the shell can only know these values by
  // reading the UEFI variables.
  ASSERT_EQ(machine.SetVariable(u"greet", kShellVariableGuid, kNonVolatile, DataOf(u"hello")), EFI_SUCCESS);
  ASSERT_EQ(machine.SetVariable(u"temp", kShellVariableGuid, kVolatile, DataOf(u"for now")), EFI_SUCCESS);
  // Names compare exactly: GREET is another variable.
  SessionResult result = RunShell(machine, "echo [%greet%] [%temp%] [%GREET%]");
  EXPECT_EQ(OutputOf(result, "echo [%greet%] [%temp%] [%GREET%]"), Lines{"[hello] [for now] []"});

  ASSERT_TRUE(machine.Restart()) << machine.error();
  SessionResult after = RunShell(machine, "echo [%greet%] [%temp%]");
  EXPECT_EQ(OutputOf(after, "echo [%greet%] [%temp%]"), Lines{"[hello] []"});
}

TEST(Environment, TheShellWritesItsReadOnlyVariablesVolatile) {
  host::TestMachine machine(QuickMachine());
  ASSERT_TRUE(machine.ok()) << machine.error();
  SessionResult result = RunShell(machine, "echo %uefishellversion% %uefishellsupport% %nonesting%");
  EXPECT_EQ(OutputOf(result, "echo %uefishellversion% %uefishellsupport% %nonesting%"), Lines{"2.2 3 False"});
  uint32_t attributes = 0;
  auto version = machine.Variable(u"uefishellversion", kShellVariableGuid, &attributes);
  ASSERT_TRUE(version.has_value());
  // This data has no NUL at its end, unlike that of an alias, where the expected text includes
  // one.
  EXPECT_EQ(TextOf(*version), u"2.2");
  EXPECT_EQ(attributes, kVolatile);
  ASSERT_TRUE(machine.Restart()) << machine.error();
  // Looked up without starting a shell after the restart, since a new shell would write the
  // variable again.
  EXPECT_FALSE(machine.Variable(u"uefishellversion", kShellVariableGuid).has_value());
}

}  // namespace
