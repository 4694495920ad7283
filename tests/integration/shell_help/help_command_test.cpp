// help at the prompt: the command list, a command's page, "-?", sections, aliases,
// patterns, the special characters, ".man" files and the errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "help_session.h"

namespace {

using Lines = std::vector<std::string>;

// The lambda takes unsigned char because tolower is undefined for negative values, which a plain
// char above 0x7F may have.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

TEST(HelpCommandTest, TheListHasOneLinePerCommandSortedAndTheUsageAtTheEnd) {
  HelpSession session = RunShell("help");
  Lines output = OutputOf(session, "help");
  // Guards the indexing from the end below. The list closes with an empty line and the usage line,
  // which the loop further down leaves out.
  ASSERT_GE(output.size(), 4u);
  EXPECT_EQ(output[output.size() - 2], "");
  EXPECT_EQ(output.back(), "Help usage:help [cmd|pattern|special] [-usage] [-verbose] [-section name][-b]");

  // A sample of the list and not all of it, so other commands may come and go without touching
  // this test.
  const Lines expected = {
      "cls           - Clears the console output and optionally changes the background and foreground color.",
      "getmtc        - Gets the MTC from BootServices and displays it.",
      "help          - Displays the UEFI Shell command list or verbose command help.",
      "pause         - Pauses a script and waits for an operator to press a key.",
      "type          - Sends the contents of a file to the standard output device.",
      "ver           - Displays UEFI Firmware version information.",
  };
  for (const std::string &line : expected) {
    EXPECT_NE(std::find(output.begin(), output.end(), line), output.end()) << line;
  }
  // Every list line is a name padded to 14 columns, "- " and a text; the names come in
  // caseless order.
  std::vector<std::string> names;
  // Adding 2 to i, where size() - 2 could wrap around for a short output, stops the loop before
  // the two closing lines: with 10 lines it covers 0 to 7.
  for (size_t i = 0; i + 2 < output.size(); ++i) {
    const std::string &line = output[i];
    // Must stop the test on a short line, because substr(14, 2) throws when the line has fewer
    // than 14 characters.
    ASSERT_GE(line.size(), 16u) << line;
    EXPECT_EQ(line.substr(14, 2), "- ") << line;
    // Folded to one case before the order is checked, since a plain comparison puts capitals ahead
    // of small letters.
    names.push_back(Lower(line.substr(0, line.find(' '))));
  }
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_NE(std::find(names.begin(), names.end(), "help"), names.end());
}

TEST(HelpCommandTest, ACommandsPageHasItsDefaultSectionsAndQuestionMarkShowsTheSame) {
  HelpSession session = RunShell("help type\ntype -?\nhelp -?\nhelp help");
  Lines page = OutputOf(session, "help type");
  ASSERT_GE(page.size(), 3u);
  EXPECT_EQ(page[0], "Sends the contents of a file to the standard output device.");
  EXPECT_EQ(page[1], "TYPE [-a|-u] file [file...]");
  for (const std::string &line : page) {
    // rfind with position 0 matches only at the start of the line, so this says that no section or
    // title macro reaches the output, while the same letters inside a text would be allowed.
    EXPECT_NE(line.rfind(".SH", 0), 0u) << line;
    EXPECT_NE(line.rfind(".TH", 0), 0u) << line;
  }
  EXPECT_EQ(OutputOf(session, "type -?"), page);
  // help -? alone shows help's own page.
  Lines own = OutputOf(session, "help help");
  // Needed before own[0], and it also keeps the comparison below from passing on two empty
  // outputs.
  ASSERT_FALSE(own.empty());
  EXPECT_EQ(own[0], "Displays the UEFI Shell command list or verbose command help.");
  EXPECT_EQ(OutputOf(session, "help -?"), own);
}

TEST(HelpCommandTest, UsageAndSectionChooseTheLinesShown) {
  HelpSession session = RunShell("help type -usage\nhelp type -section NAME\nhelp help -section SYNOPSIS");
  // The extra parentheses keep the macro from splitting the list at its comma; a list of one line
  // needs none.
  EXPECT_EQ(OutputOf(session, "help type -usage"),
            (Lines{"Sends the contents of a file to the standard output device.", "TYPE [-a|-u] file [file...]"}));
  EXPECT_EQ(OutputOf(session, "help type -section NAME"),
            Lines{"Sends the contents of a file to the standard output device."});
  EXPECT_EQ(OutputOf(session, "help help -section SYNOPSIS"),
            Lines{"HELP [cmd | pattern | special] [-usage] [-verbose] [-section sectionname][-b]"});
}

TEST(HelpCommandTest, AnAliasShowsTheHelpOfItsCommand) {
  // cat is a built-in alias of type.
  HelpSession session = RunShell("help type\nhelp cat");
  Lines page = OutputOf(session, "help type");
  // Without this, two commands that both printed nothing would count as equal.
  ASSERT_FALSE(page.empty());
  EXPECT_EQ(OutputOf(session, "help cat"), page);
}

TEST(HelpCommandTest, APatternShowsEveryCommandItMatchesInOrder) {
  // The plain list of the same session supplies the expected texts, so a new command beginning
  // with t needs no change here.
  HelpSession session = RunShell("help\nhelp t* -section NAME");
  // The NAME texts of the listed commands that begin with t, in the list's order.
  Lines expected;
  for (const std::string &line : OutputOf(session, "help")) {
    // The text starts at column 16, after the padded name and "- ". The size check comes first so
    // that line[0] and substr stay in range; the empty line and the usage line fail the test and
    // drop out.
    if (line.size() > 16 && line[0] == 't' && line.substr(14, 2) == "- ") expected.push_back(line.substr(16));
  }
  // At least two matches are needed to show that the pattern does not stop at the first command.
  ASSERT_GE(expected.size(), 2u);
  EXPECT_EQ(expected.back(), "Sends the contents of a file to the standard output device.");
  EXPECT_EQ(OutputOf(session, "help t* -section NAME"), expected);
}

TEST(HelpCommandTest, AnUnknownNameIsReportedWithStatus14) {
  // 0xE is 14, EFI_NOT_FOUND.
  HelpSession session = RunShell("help nosuch\necho %lasterror%");
  EXPECT_EQ(OutputOf(session, "help nosuch"), Lines{"No help could be found for command 'nosuch'."});
  EXPECT_EQ(OutputOf(session, "echo %lasterror%"), Lines{"0xE"});
}

TEST(HelpCommandTest, SpecialListsTheCommandLinesCharacters) {
  HelpSession session = RunShell("help special");
  // Compared line by line and to the last character, so the space that ends the row of dashes
  // counts as well.
  EXPECT_EQ(OutputOf(session, "help special"),
            (Lines{
                "Character    Description",
                "---------    ---------------------------------------------- ",
                "<newline>    Ends a command line.",
                "<space>      Ends an argument, if it is not in a quotation.",
                "#            Starts a comment.",
                ">            Used for output redirection.",
                "<            Used for input redirection.",
                "|            Used for pipe command support.",
                "%            Used to delimit a variable or an argument.",
                "\"            Used to delimit a quotation.",
                "^            Prevents the next character from being",
                "             interpreted as having special meaning.",
                "             Can be used inside quoted strings.",
                "*, ?, [, ]   Wildcards to specify multiple similar file names.",
            }));
}

TEST(HelpCommandTest, FlagsThatDoNotGoTogetherAndExtraArgumentsAreRefused) {
  // Three refusals of different sorts: flags that exclude each other, a second name, and a flag
  // that help does not know. The echo after each one reads its status before the next line can
  // change it.
  HelpSession session = RunShell(
      "help -usage -section NAME -v\necho %lasterror%\nhelp type ver\necho %lasterror%\nhelp -x\necho %lasterror%");
  EXPECT_EQ(OutputOf(session, "help -usage -section NAME -v"), Lines{"help: Parameters conflict"});
  EXPECT_EQ(OutputOf(session, "help type ver"), Lines{"help: Too many arguments"});
  EXPECT_EQ(OutputOf(session, "help -x"), Lines{"help: Unknown flag - '-x'"});
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(OutputOf(session, "echo %lasterror%", i), Lines{"0x2"}) << i;
}

// Each test gets a new fixture and so a machine of its own. The pages are written before the shell
// starts, and the keys begin with "fs0:" to make the volume that holds them current.
class ManFileTest : public ::testing::Test {
 protected:
  ManFileTest() {
    host::TestMachineOptions options;
    options.idle_limit_ms = 100;
    machine_ = std::make_unique<host::TestMachine>(options);
  }
  std::unique_ptr<host::TestMachine> machine_;
};

TEST_F(ManFileTest, ACommandWithoutRegistrationTakesItsPageFromItsManFile) {
  // The page runs from the first .TH to the next one. The text before the title, the # line and
  // the second page must not appear in any of the three outputs.
  machine_->WriteFile(0, "widget.man",
                      "Lines before the title are passed over.\n"
                      ".TH widget 0 \"Turns widgets.\"\n"
                      ".SH NAME\n"
                      "widget - turns widgets.\n"
                      "# a comment\n"
                      ".SH SYNOPSIS\n"
                      "WIDGET [-x]\n"
                      ".SH NOTES\n"
                      "not a default section\n"
                      ".TH other 0 \"Another page.\"\n"
                      ".SH NAME\n"
                      "other - another.\n");
  HelpSession session = RunShell(*machine_, "fs0:\nhelp widget\nhelp widget -section NAME\nhelp widget -v");
  EXPECT_EQ(OutputOf(session, "help widget"), (Lines{"widget - turns widgets.", "WIDGET [-x]"}));
  EXPECT_EQ(OutputOf(session, "help widget -section NAME"), Lines{"widget - turns widgets."});
  // -v adds the NOTES section, which the plain command leaves out. The order is that of the file.
  EXPECT_EQ(OutputOf(session, "help widget -v"),
            (Lines{"widget - turns widgets.", "WIDGET [-x]", "not a default section"}));
}

TEST_F(ManFileTest, AManFileWithAByteOrderMarkIsReadAsUcs2) {
  // The lines end in CR LF, and the expected output shows that no CR may stay on the text.
  std::string text = ".TH gizmo 0 \"Gizmos.\"\r\n.SH NAME\r\ngizmo - makes gizmos.\r\n";
  // FF FE is the byte order mark of little-endian text. The loop below then writes each ASCII
  // character as its code and a zero byte, so 'g' becomes 67 00.
  std::string ucs2 = "\xFF\xFE";
  for (char c : text) {
    ucs2 += c;
    ucs2 += '\0';
  }
  machine_->WriteFile(0, "gizmo.man", ucs2);
  HelpSession session = RunShell(*machine_, "fs0:\nhelp gizmo");
  EXPECT_EQ(OutputOf(session, "help gizmo"), Lines{"gizmo - makes gizmos."});
}

TEST_F(ManFileTest, OnlyTheFirstPageCountsAndItsTitleMustNameTheWholeCommand) {
  // The first title names a shorter command, or another one: nothing is shown, even when a
  // later page would match.
  machine_->WriteFile(0, "widgetpro.man", ".TH widget 0 \"Turns widgets.\"\n.SH NAME\nwidget - turns widgets.\n");
  // The matching title is on the second page, which tells a reader that stops after the first page
  // from one that searches the whole file.
  machine_->WriteFile(0, "gadget.man",
                      ".TH other 0 \"Another.\"\n.SH NAME\nother.\n.TH gadget 0 \"Gadgets.\"\n.SH NAME\ngadget.\n");
  HelpSession session = RunShell(*machine_, "fs0:\nhelp widgetpro\nhelp gadget");
  EXPECT_EQ(OutputOf(session, "help widgetpro"), Lines{"No help could be found for command 'widgetpro'."});
  EXPECT_EQ(OutputOf(session, "help gadget"), Lines{"No help could be found for command 'gadget'."});
}

}  // namespace
