// The Shell protocol as an outside image sees it (through the probe command): the
// environment, alias, directory, state and device-name members.
#include <gtest/gtest.h>

#include "shell_machine.h"

namespace shell_test {
namespace {

// The probe prints these as numbers: 2 for Volatile and 3 for NonVolatile, as the "attributes="
// lines in the table show.
constexpr uint32_t Volatile = EFI_VARIABLE_BOOTSERVICE_ACCESS;
constexpr uint32_t NonVolatile = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;

struct ProtocolCase {
  const char *name;
  // The lines of a row run in one boot, so a later line sees what an earlier one changed. Each
  // ends with its own newline, since the test adds none.
  std::string lines;                // probe lines typed at the prompt
  std::vector<std::string> shown;   // in this order
};
void PrintTo(const ProtocolCase &c, std::ostream *os) { *os << c.name; }

// The words "v" and "nv" choose the volatility, "keep" and "replace" whether an existing alias may
// be changed, and "-" stands for no value. Traced for "mine": the first setalias succeeds, the
// second with "keep" is denied and getalias still gives testcmd, then "replace" succeeds and
// getalias gives probe. A row need not list every line it causes: the failed-write rows name the
// first status and then the value read back, which must still be "small" with attributes 3.
const ProtocolCase ProtocolCases[] = {
    {"SetEnvThenGetEnv", "probe setenv color blue v\nprobe getenv color\n",
     {"status=Success", "value=<blue>", "attributes=2"}},
    {"NonVolatileAttributes", "probe setenv keep yes nv\nprobe getenv keep\n", {"status=Success", "attributes=3"}},
    {"EmptyValueDeletes", "probe setenv color blue v\nprobe setenv color - v\nprobe getenv color\n",
     {"status=Success", "status=Success", "value=null"}},
    {"NamesAreCaseSensitive", "probe setenv Color blue v\nprobe getenv color\n", {"value=null"}},
    {"ReadOnlyNamesAreRefusedInAnyCase",
     "probe setenv CWD x v\nprobe setenv LASTERROR x v\nprobe setenv profiles x v\nprobe setenv uefiversion x v\n"
     "probe setenv uefishellversion x v\nprobe setenv uefishellsupport x v\n",
     {"status=Invalid Parameter", "status=Invalid Parameter", "status=Invalid Parameter", "status=Invalid Parameter",
      "status=Invalid Parameter", "status=Invalid Parameter"}},
    {"NonestingRefusedWithoutNonest", "probe setenv nonesting True v\n", {"status=Invalid Parameter"}},
    {"VariableSeenOnTheNextLine", "probe setenv word bird v\ntestcmd 0 %word%\n", {"argv[2]=<bird>"}},
    {"ChangingVolatility", "probe setenv flip one nv\nprobe setenv flip two v\nprobe getenv flip\n",
     {"status=Success", "status=Success", "value=<two>", "attributes=2"}},
    {"FailedWriteKeepsTheOldValue", "probe setenv big small nv\nprobe setenvlong big 20000 nv\nprobe getenv big\n",
     {"status=Success", "value=<small>", "attributes=3"}},
    {"FailedWriteAcrossVolatilityKeepsTheOldValue",
     "probe setenv big small nv\nprobe setenvlong big 20000 v\nprobe getenv big\n",
     {"status=Success", "value=<small>", "attributes=3"}},
    {"SetAliasThenUse", "probe setalias testcmd t2 keep v\nt2 0 z\n", {"status=Success", "argv[2]=<z>"}},
    {"GetAliasFoldsTheName", "probe setalias testcmd Mine keep nv\nprobe getalias MINE\n",
     {"status=Success", "alias=<testcmd>", "volatile=0"}},
    {"BuiltinAliasIsProtected", "probe setalias ls dir replace v\nprobe setalias x cat replace v\n",
     {"status=Access Denied", "status=Access Denied"}},
    {"BuiltinCommandNameIsProtected", "probe setalias rm - replace v\n", {"status=Access Denied"}},
    {"ExistingAliasKeptUnlessReplaced",
     "probe setalias testcmd mine keep v\nprobe setalias probe mine keep v\nprobe getalias mine\n"
     "probe setalias probe mine replace v\nprobe getalias mine\n",
     {"status=Success", "status=Access Denied", "alias=<testcmd>", "status=Success", "alias=<probe>"}},
    {"NoAliasOfAnAliasUnlessReplaced", "probe setalias dir mydir keep v\nprobe setalias dir mydir replace v\n",
     {"status=Access Denied", "status=Success"}},
    {"DeleteAlias", "probe setalias testcmd gone keep v\nprobe setalias gone - keep v\nprobe setalias gone - replace v\n"
     "probe getalias gone\n",
     {"status=Success", "status=Access Denied", "status=Success", "alias=null"}},
    {"DeleteMissingAlias", "probe setalias nothere - keep v\n", {"status=Not Found"}},
    {"EmptyCommandIsRefused", "probe setalias \"\" x keep v\n", {"status=Invalid Parameter"}},
    {"AliasList", "probe setalias testcmd zz keep v\nprobe getalias -\n", {"status=Success"}},
    {"State", "probe state\n", {"batch=0 root=1 pagebreak=1,0 version=2.2"}},
    {"CurrentDirectoryOnceAMappingIsChosen", "probe curdir\nprobe curdir\n",
     {"curdir=null", "setcurdir=Success", "curdir=<FS0:>", "setcurdir=Success"}},
    {"DeviceNameFromTheManagingDriver", "probe controllername\n", {"status=Success <Probe Controller>"}},
    {"DeviceNameByPath", "probe devicename\n", {"none=Invalid Parameter path=Success <VenHw(3F6A1C52-8D0E-4B7A-9C41-2E856B17D093)>"}},
};

// No state is shared through the fixture. Each row builds its own machine, so an alias or variable
// from one cannot reach another.
class ShellProtocol : public ::testing::TestWithParam<ProtocolCase> {};

TEST_P(ShellProtocol, MembersAnswerAsSpecified) {
  const ProtocolCase &c = GetParam();
  ShellMachine shell;
  ShellRun run = shell.Run({"-nostartup", "-nomap"}, c.lines);
  // The cursor only moves forward, so repeated expectations need separate output lines. The row of
  // read-only names must find "status=Invalid Parameter" six times, once for each setenv, and a
  // single refusal cannot stand for the others.
  size_t next = 0;
  for (const std::string &line : c.shown) {
    bool found = false;
    for (; next < run.lines.size() && !found; ++next) found = run.lines[next] == line;
    EXPECT_TRUE(found) << line << "\n" << run.transcript;
  }
}

INSTANTIATE_TEST_SUITE_P(Shell, ShellProtocol, ::testing::ValuesIn(ProtocolCases),
                         [](const ::testing::TestParamInfo<ProtocolCase> &info) { return info.param.name; });

// The probe writes through the protocol, and the test then reads the machine's variable store
// directly. This shows that the values are real firmware variables and not just kept by the shell.
TEST(ShellProtocolVariables, AreTheFirmwaresVariables) {
  ShellMachine shell;
  shell.Run({"-nostartup", "-nomap"}, "probe setenv keep yes nv\nprobe setalias testcmd Mine keep nv\n");
  uint32_t attributes = 0;
  // Comparing the optional with text is fine when the variable is missing: an empty optional
  // equals no string, so the check fails without reading a value.
  EXPECT_EQ(shell.ShellVariable(u"keep", &attributes), "yes");
  EXPECT_EQ(attributes, NonVolatile);
  // The alias was set as "Mine" but is stored under the lower-case name, which is how a lookup in
  // any case can find it. Environment names keep their case.
  EXPECT_EQ(shell.AliasVariable(u"mine", &attributes), "testcmd");
  EXPECT_EQ(attributes, NonVolatile);
}

TEST(ShellProtocolVariables, EnvironmentNamesListTheCache) {
  ShellMachine shell;
  // Written before the boot, so the list has to include a variable the shell did not create, next
  // to "uefiversion", which this test never sets.
  shell.SetShellVariable(u"first", u"1", Volatile);
  ShellRun run = shell.Run({"-nostartup", "-nomap"}, "probe envnames\n");
  std::vector<std::string> lists = LinesStartingWith(run, "[");
  // The whole list is expected on one line. The ASSERT also guards the reads of lists[0] below.
  ASSERT_EQ(lists.size(), 1u) << run.transcript;
  // The brackets are part of the search, so a longer name that merely contains "first" would not
  // match.
  EXPECT_NE(lists[0].find("[first]"), std::string::npos) << lists[0];
  EXPECT_NE(lists[0].find("[uefiversion]"), std::string::npos) << lists[0];
}

TEST(ShellProtocolVariables, AliasListEndsEachNameWithASemicolon) {
  ShellMachine shell;
  ShellRun run = shell.Run({"-nostartup", "-nomap"}, "probe getalias -\n");
  std::vector<std::string> lists = LinesStartingWith(run, "alias=<");
  ASSERT_EQ(lists.size(), 1u) << run.transcript;
  EXPECT_NE(lists[0].find("dir;"), std::string::npos) << lists[0];
  // The last two characters are the semicolon after the final name and the ">" with which the
  // probe closes its value. The prefix already matched, so the line is long enough for the
  // subtraction.
  EXPECT_EQ(lists[0].substr(lists[0].size() - 2), ";>") << lists[0];
}

}  // namespace
}  // namespace shell_test
