// Pipes at the prompt: the left command's output is the right command's input, through a
// memory file that is UCS-2 (with its mark) or, after "| a", 8-bit.
#include <gtest/gtest.h>

#include "efi_test/case_names.h"
#include "shell_volume.h"

namespace {

using shell_volume::HasLine;
using shell_volume::HexBytes;
using shell_volume::MarkedWide;
using shell_volume::Session;
using shell_volume::Shows;
using shell_volume::ShellVolume;

constexpr char kInvalidPipe[] = "Invalid use of pipe (|).";

// HasLine compares whole lines, so the echoed command at the prompt does not count as "hello";
// only text that leaked past the pipe would. The child reads 16 bytes: FF FE, then 68 00 for "h"
// and so on to 0D 00 0A 00.
TEST(Pipe, TheRightSideReadsWhatTheLeftSideWrote) {
  ShellVolume volume;
  Session session = volume.Run({"fs0:", "echo hello | child in"});
  EXPECT_TRUE(HasLine(session, "in=" + HexBytes(MarkedWide("hello\r\n")))) << session.transcript;
  EXPECT_FALSE(HasLine(session, "hello"));
}

TEST(Pipe, AnAAfterTheBarMakesThePipe8Bit) {
  ShellVolume volume;
  Session session = volume.Run({"fs0:", "echo hello | a child in", "echo hello |a child in"});
  // Both spellings, with and without a blank before the "a", must give the same seven bytes, 68 65
  // 6C 6C 6F 0D 0A, with no mark, hence the count of 2.
  EXPECT_EQ(std::count(session.lines.begin(), session.lines.end(), "in=" + HexBytes("hello\r\n")), 2)
      << session.transcript;
}

TEST(Pipe, PipesChain) {
  ShellVolume volume;
  // The middle command reads the first one's output and writes its own.
  Session session = volume.Run({"fs0:", "echo unread | child out middle | child in"});
  EXPECT_TRUE(HasLine(session, "in=" + HexBytes(MarkedWide("middle\r\n")))) << session.transcript;
}

TEST(Pipe, ABarBetweenQuotesOrAfterACaretDoesNotSplit) {
  ShellVolume volume;
  // The bar reaches the output as text, while the quotes and the caret are used up by the shell.
  Session session = volume.Run({"fs0:", "echo \"a|b\" | child in", "echo c^|d"});
  EXPECT_TRUE(HasLine(session, "in=" + HexBytes(MarkedWide("a|b\r\n")))) << session.transcript;
  EXPECT_TRUE(HasLine(session, "c|d"));
}

TEST(Pipe, TheRightSideMayRedirectItsOutput) {
  ShellVolume volume;
  // The redirection belongs to the last side alone. With ">a" the file gets the child's line as
  // 8-bit text, though the bytes that line describes are still UCS-2 with the mark.
  Session session = volume.Run({"fs0:", "echo hello | child in >a seen.txt"});
  EXPECT_EQ(volume.File("seen.txt"), "in=" + HexBytes(MarkedWide("hello\r\n")) + "\r\n") << session.transcript;
}

TEST(Pipe, TheLeftSideCannotRedirectItsOutput) {
  ShellVolume volume;
  // The left side's output already goes to the pipe, so a second target is refused before either
  // side runs: no left.txt, and no "in=" from the child.
  Session session = volume.Run({"fs0:", "echo hello > left.txt | child in"});
  EXPECT_TRUE(HasLine(session, "Unable to redirect file.")) << session.transcript;
  EXPECT_FALSE(volume.File("left.txt").has_value());
  EXPECT_FALSE(Shows(session, "in="));
}

struct EmptySideCase {
  const char *line;
};

class EmptyPipeSide : public ::testing::TestWithParam<EmptySideCase> {};

TEST_P(EmptyPipeSide, IsAnInvalidUseOfThePipe) {
  ShellVolume volume;
  // The line after the refused one shows that the shell goes on reading commands.
  Session session = volume.Run({"fs0:", GetParam().line, "echo after"});
  EXPECT_TRUE(HasLine(session, kInvalidPipe)) << session.transcript;
  EXPECT_FALSE(HasLine(session, "left"));
  EXPECT_TRUE(HasLine(session, "after"));
}

// In the third line the "a" is taken as the 8-bit sign, which leaves no command to its right; in
// the fourth the side between the two bars is empty.
INSTANTIATE_TEST_SUITE_P(Lines, EmptyPipeSide,
                         ::testing::Values(EmptySideCase{"| echo left"}, EmptySideCase{"echo left |"},
                                           EmptySideCase{"echo left | a"}, EmptySideCase{"echo left | | child in"}),
                         efi_test::NameBy<&EmptySideCase::line>);

TEST(Pipe, ALeftCommandThatIsNotFoundStopsTheLine) {
  ShellVolume volume;
  Session session = volume.Run({"fs0:", "nosuch | child in", "echo %lasterror%"});
  EXPECT_TRUE(HasLine(session, "'nosuch' is not recognized as an internal or external command, operable program, or "
                               "script file."))
      << session.transcript;
  EXPECT_FALSE(Shows(session, "in="));
  // 0xE is 14, the code of EFI_NOT_FOUND without its error bit.
  EXPECT_TRUE(HasLine(session, "0xE"));
}

}  // namespace
