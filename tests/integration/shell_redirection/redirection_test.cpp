// Redirection at the prompt, checked on the volume's folder and in the variables: every
// operator, the byte-order mark rule, appending, variables, NUL, input, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>

#include "efi_test/case_names.h"
#include "shell_volume.h"

namespace {

using shell_volume::HasLine;
using shell_volume::HexBytes;
using shell_volume::MarkedWide;
using shell_volume::Session;
using shell_volume::Shows;
using shell_volume::ShellVolume;
using shell_volume::Wide;

constexpr char kCannotRedirect[] = "Unable to redirect file.";
constexpr uint32_t kVolatile = 0x2;     // boot-service access
constexpr uint32_t kNonVolatile = 0x3;  // and non-volatile

// Shared by two suites: OutputToFile uses expected as commented here, AppendToFile as the file's
// bytes after its two echo lines.
struct OutputCase {
  const char *operator_text;
  std::string expected;  // the file's bytes after "echo hello" into it
};

class OutputToFile : public ::testing::TestWithParam<OutputCase> {};

TEST_P(OutputToFile, WritesTheTextWithOrWithoutTheMark) {
  ShellVolume volume;
  Session session = volume.Run({"fs0:", std::string("echo hello ") + GetParam().operator_text + " out.txt"});
  // File gives an optional, so a file that was never made differs from any expected text and fails
  // here too.
  EXPECT_EQ(volume.File("out.txt"), GetParam().expected) << session.transcript;
  EXPECT_FALSE(HasLine(session, "hello")) << session.transcript;
}

// A leading "1" names standard output outright, so each form with it must leave the same bytes as
// the form without it. The trailing "a" alone decides whether the mark is written.
INSTANTIATE_TEST_SUITE_P(Forms, OutputToFile,
                         ::testing::Values(OutputCase{">", MarkedWide("hello\r\n")},
                                           OutputCase{"1>", MarkedWide("hello\r\n")},
                                           OutputCase{">a", "hello\r\n"}, OutputCase{"1>a", "hello\r\n"},
                                           // Appending to a file that is not there yet makes it.
                                           OutputCase{">>", MarkedWide("hello\r\n")},
                                           OutputCase{"1>>", MarkedWide("hello\r\n")},
                                           OutputCase{">>a", "hello\r\n"}, OutputCase{"1>>a", "hello\r\n"}),
                         efi_test::NameBy<&OutputCase::operator_text>);

class AppendToFile : public ::testing::TestWithParam<OutputCase> {};

TEST_P(AppendToFile, GoesOnAtTheEndOfTheFile) {
  ShellVolume volume;
  const std::string op = GetParam().operator_text;
  // The first line must write the encoding that the operator under test appends, or the append
  // would be refused. For "1>>a" the last character is "a", so the file is started with ">a"; for
  // "1>>" it is started with ">".
  const bool ascii = op.back() == 'a';
  Session session = volume.Run({"fs0:", std::string("echo one ") + (ascii ? ">a" : ">") + " log.txt",
                                "echo two " + op + " log.txt"});
  // The mark may stand only at the front: a second one before "two" would make the bytes differ.
  EXPECT_EQ(volume.File("log.txt"), GetParam().expected) << session.transcript;
}

INSTANTIATE_TEST_SUITE_P(Forms, AppendToFile,
                         ::testing::Values(OutputCase{">>", MarkedWide("one\r\ntwo\r\n")},
                                           OutputCase{"1>>", MarkedWide("one\r\ntwo\r\n")},
                                           OutputCase{">>a", "one\r\ntwo\r\n"},
                                           OutputCase{"1>>a", "one\r\ntwo\r\n"}),
                         efi_test::NameBy<&OutputCase::operator_text>);

TEST(Redirection, OverwritingReplacesTheWholeFile) {
  ShellVolume volume;
  // The old text is longer than the five bytes of "new" with its CR LF, so writing over it without
  // cutting the file would leave a tail behind.
  volume.WriteFile("old.txt", "a much longer text than the new one");
  Session session = volume.Run({"fs0:", "echo new >a old.txt"});
  EXPECT_EQ(volume.File("old.txt"), "new\r\n") << session.transcript;
}

TEST(Redirection, AppendingKeepsTheEncodingOfTheFile) {
  ShellVolume volume;
  volume.WriteFile("narrow.txt", "8-bit\r\n");
  volume.WriteFile("wide.txt", MarkedWide("wide\r\n"));
  // The mark at the start of the file tells its encoding. narrow.txt has none, so the UCS-2 append
  // is refused; wide.txt has one, so the 8-bit append is. Mixing the two would leave a file that
  // reads correctly in neither encoding.
  Session session = volume.Run({"fs0:", "echo x >> narrow.txt", "echo y >>a wide.txt"});
  EXPECT_EQ(volume.File("narrow.txt"), "8-bit\r\n");
  EXPECT_EQ(volume.File("wide.txt"), MarkedWide("wide\r\n"));
  // Neither command ran: each is refused before it starts.
  EXPECT_FALSE(HasLine(session, "x"));
  EXPECT_FALSE(HasLine(session, "y"));
  EXPECT_EQ(std::count(session.lines.begin(), session.lines.end(), kCannotRedirect), 2) << session.transcript;
}

TEST(Redirection, AnEmptyFileTakesEitherAppend) {
  ShellVolume volume;
  volume.WriteFile("empty16.txt", "");
  volume.WriteFile("empty8.txt", "");
  // With no bytes in the file there is no encoding to clash with, so the operator chooses: ">>"
  // puts the mark first, ">>a" writes plain text.
  Session session = volume.Run({"fs0:", "echo x >> empty16.txt", "echo y >>a empty8.txt"});
  EXPECT_EQ(volume.File("empty16.txt"), MarkedWide("x\r\n")) << session.transcript;
  EXPECT_EQ(volume.File("empty8.txt"), "y\r\n") << session.transcript;
}

TEST(Redirection, StandardErrorGoesToItsOwnTarget) {
  ShellVolume volume;
  volume.WriteFile("old16.txt", MarkedWide("first\r\n"));
  // old16.txt already starts with the mark, so the append must add only the text; new16.txt does
  // not exist yet and must get one.
  Session session = volume.Run({"fs0:", "child err oops 2> e16.txt", "child err oops 2>a e8.txt",
                                "child err second 2>> old16.txt", "child err fresh 2>> new16.txt",
                                "child out visible 2> quiet.txt"});
  EXPECT_EQ(volume.File("e16.txt"), MarkedWide("oops\r\n")) << session.transcript;
  EXPECT_EQ(volume.File("e8.txt"), "oops\r\n");
  EXPECT_EQ(volume.File("old16.txt"), MarkedWide("first\r\nsecond\r\n"));
  // A new file that standard error appends to begins with the mark like any other.
  EXPECT_EQ(volume.File("new16.txt"), MarkedWide("fresh\r\n"));
  // Standard output stays on the console.
  EXPECT_TRUE(HasLine(session, "visible"));
  // The target is made even though nothing is written to standard error, so it holds the two bytes
  // of the mark and nothing else.
  EXPECT_EQ(volume.File("quiet.txt"), MarkedWide(""));
}

TEST(Redirection, OutputIntoAVariable) {
  ShellVolume volume;
  // Each variable is set by one line and appended to by the next, for standard output without and
  // with the "1" and for standard error. As the CR LF is dropped at the end of each redirection,
  // "hello" and then "more" join into "hellomore" with nothing between.
  Session session = volume.Run({"fs0:", "echo hello >v greeting", "echo more >>v greeting", "echo one 1>v first",
                                "echo two 1>>v first", "child err bad 2>v problem", "child err worse 2>>v problem"});
  uint32_t attributes = 0;
  // The variable loses the one CR LF its last line leaves when the redirection ends.
  EXPECT_EQ(volume.Variable(u"greeting", &attributes), "hellomore") << session.transcript;
  // The check is for equality, so a variable made non-volatile (0x3) would fail as well.
  EXPECT_EQ(attributes, kVolatile);
  EXPECT_EQ(volume.Variable(u"first"), "onetwo");
  EXPECT_EQ(volume.Variable(u"problem"), "badworse");
  EXPECT_FALSE(HasLine(session, "hello"));
}

TEST(Redirection, OverwritingAVariableStartsAfresh) {
  ShellVolume volume;
  // Each value is looked at from two sides: %value% and %gone% show what the shell believes during
  // the session, and Variable reads the machine's own store afterwards. "child return 0" prints
  // nothing, so ">v gone" ends with the earlier "old" removed.
  Session session = volume.Run({"fs0:", "echo old >v value", "echo new >v value", "echo [%value%]",
                                "echo old >v gone", "child return 0 >v gone", "echo [%gone%]"});
  EXPECT_EQ(volume.Variable(u"value"), "new") << session.transcript;
  EXPECT_TRUE(HasLine(session, "[new]"));
  // A command that writes nothing leaves no variable, and the shell's own view follows.
  EXPECT_FALSE(volume.Variable(u"gone").has_value());
  EXPECT_TRUE(HasLine(session, "[]"));
}

TEST(Redirection, ANonVolatileVariableIsNotATarget) {
  ShellVolume volume;
  volume.SetVariable(u"kept", "stored", kNonVolatile);
  // The value is set before the boot with attributes 0x3, and the refusal must leave both the
  // variable and its text in place. No "fs0:" is needed, as the target is not a file.
  Session session = volume.Run({"echo lost >v kept"});
  EXPECT_TRUE(HasLine(session, kCannotRedirect)) << session.transcript;
  EXPECT_EQ(volume.Variable(u"kept"), "stored");
}

TEST(Redirection, TheNulDeviceSwallowsOutput) {
  ShellVolume volume;
  // The device name is matched in either case, and after the overwriting and the appending
  // operators alike.
  Session session = volume.Run({"fs0:", "echo gone > NUL", "echo gone >> nul", "child err gone 2>> NUL",
                                "child err gone 2>a nul", "echo after"});
  EXPECT_FALSE(HasLine(session, "gone")) << session.transcript;
  EXPECT_FALSE(Shows(session, kCannotRedirect));
  EXPECT_TRUE(HasLine(session, "after"));
  // The name must not end up as an ordinary file on the current volume.
  EXPECT_FALSE(volume.File("NUL").has_value());
}

TEST(Redirection, InputFromAFileOrAVariable) {
  ShellVolume volume;
  volume.WriteFile("in16.txt", MarkedWide("hi"));
  volume.WriteFile("in8.txt", "hi");
  volume.SetVariable(u"source", "hi", kVolatile);
  Session session = volume.Run({"fs0:", "child in < in16.txt", "child in <a in8.txt", "child in <v source"});
  // The UCS-2 file comes as it is, mark included; the 8-bit one is widened.
  EXPECT_TRUE(HasLine(session, "in=" + HexBytes(MarkedWide("hi")))) << session.transcript;
  // Two of the three commands show 68 00 69 00: the 8-bit file after widening, and the variable,
  // which SetVariable stored as UCS-2 without a mark. The UCS-2 file shows FF FE in front and so
  // is not counted here.
  EXPECT_EQ(std::count(session.lines.begin(), session.lines.end(), "in=" + HexBytes(Wide("hi"))), 2)
      << session.transcript;
}

TEST(Redirection, AnInputThatCannotBeOpenedIsReportedAsSuch) {
  ShellVolume volume;
  // The same message covers both lines, and the status tells them apart: a missing file gives Not
  // Found, an unset variable Invalid Parameter.
  Session session = volume.Run({"fs0:", "child in < missing.txt", "child in <v nothing"});
  EXPECT_EQ(std::count(session.lines.begin(), session.lines.end(), kCannotRedirect), 2) << session.transcript;
  EXPECT_TRUE(HasLine(session, "Command Error Status: Not Found"));
  EXPECT_TRUE(HasLine(session, "Command Error Status: Invalid Parameter"));
  // A repeated operator also ends with Not Found, so the text of the message is what separates
  // that case from a missing input.
  EXPECT_FALSE(Shows(session, "Redundant"));
  EXPECT_FALSE(Shows(session, "in="));
}

TEST(Redirection, AnOperatorTwiceIsRedundant) {
  ShellVolume volume;
  // The same operator twice has a message of its own. Two different spellings of one target, such
  // as ">" with "1>", are refused as kCannotRedirect instead; see RefusedCases below in the Lines
  // suite.
  Session session = volume.Run({"fs0:", "echo a > x.txt > y.txt"});
  EXPECT_TRUE(HasLine(session, "Redundant redirection specified.")) << session.transcript;
  EXPECT_TRUE(HasLine(session, "Command Error Status: Not Found"));
  EXPECT_FALSE(volume.File("x.txt").has_value());
  EXPECT_FALSE(volume.File("y.txt").has_value());
}

struct RefusedCase {
  const char *line;
};

class RefusedRedirection : public ::testing::TestWithParam<RefusedCase> {};

// One set of checks serves the different refusals, so the lines keep to the word "text" and the
// names a.txt and b.txt. A new line should do the same, or the checks for absence would pass
// without testing it.
TEST_P(RefusedRedirection, RunsNothingAndOpensNothing) {
  ShellVolume volume;
  Session session = volume.Run({"fs0:", GetParam().line});
  EXPECT_TRUE(HasLine(session, kCannotRedirect)) << session.transcript;
  EXPECT_TRUE(HasLine(session, "Command Error Status: Invalid Parameter"));
  EXPECT_FALSE(HasLine(session, "text"));
  EXPECT_FALSE(volume.File("a.txt").has_value());
  EXPECT_FALSE(volume.File("b.txt").has_value());
}

// The third line names one file in two cases, which counts as the same target. The fourth is
// refused although "connect -r" is only an argument of echo there.
INSTANTIATE_TEST_SUITE_P(Lines, RefusedRedirection,
                         ::testing::Values(RefusedCase{"echo text > a.txt 1> b.txt"},  // two output targets
                                           RefusedCase{"echo text > a.txt >v b"},     // a file and a variable
                                           RefusedCase{"child out text > a.txt 2> A.TXT"},  // one file twice
                                           RefusedCase{"echo connect -r text > a.txt"},
                                           RefusedCase{"echo text > \"\""}),
                         efi_test::NameBy<&RefusedCase::line>);            // no name

TEST(Redirection, AnOperatorBetweenQuotesIsAnArgument) {
  ShellVolume volume;
  Session session = volume.Run({"fs0:", "echo \"a > b.txt\""});
  // The whole quoted text is printed, operator included, and no file is opened for it.
  EXPECT_TRUE(HasLine(session, "a > b.txt")) << session.transcript;
  EXPECT_FALSE(volume.File("b.txt").has_value());
}

TEST(Redirection, AQuotedTargetNameMayHoldBlanks) {
  ShellVolume volume;
  // The quotes hold the two words together and are not part of the file's name.
  Session session = volume.Run({"fs0:", "echo spaced >a \"two words.txt\""});
  EXPECT_EQ(volume.File("two words.txt"), "spaced\r\n") << session.transcript;
}

// A refused line did not run: a script must not take the status of the command before it
// (or a success) for it.
TEST(Redirection, LasterrorHoldsARefusal) {
  ShellVolume volume;
  // "child return 5" leaves a status of its own first. A refusal that did not set "lasterror"
  // would then show 0x5, while 0x2 is the code of EFI_INVALID_PARAMETER.
  Session session = volume.Run({"fs0:", "child return 5", "echo x > a.txt 1> b.txt", "echo %lasterror%"});
  EXPECT_TRUE(HasLine(session, "0x2")) << session.transcript;
  EXPECT_FALSE(HasLine(session, "0x5")) << session.transcript;
}

// The variables only the shell itself writes are refused as targets, as SetEnv refuses them.
TEST(Redirection, AVariableOnlyTheShellWritesIsNoTarget) {
  ShellVolume volume;
  // The two variables are printed before and after the attempts, so a change to either would show
  // in the "after" line. The three refused lines cover ">v", ">>v" and "2>v", which makes the
  // count of 3 at the end.
  Session session = volume.Run({"fs0:", "echo before %cwd% %uefishellversion%", "echo x >v cwd",
                                "echo %lasterror%", "echo y >>v uefishellversion", "echo z 2>v profiles",
                                "echo after %cwd% %uefishellversion%"});
  EXPECT_TRUE(HasLine(session, "before FS0: 2.2")) << session.transcript;
  EXPECT_TRUE(HasLine(session, "after FS0: 2.2")) << session.transcript;
  EXPECT_TRUE(HasLine(session, "0x2")) << session.transcript;
  EXPECT_FALSE(HasLine(session, "x")) << session.transcript;
  EXPECT_FALSE(HasLine(session, "y")) << session.transcript;
  // An unset variable counts as empty here; the check asks only that no "z" got in.
  EXPECT_EQ(volume.Variable(u"profiles").value_or("").find('z'), std::string::npos) << session.transcript;
  EXPECT_EQ(std::count(session.lines.begin(), session.lines.end(), kCannotRedirect), 3) << session.transcript;
}

}  // namespace
