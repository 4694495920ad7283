// The command-line processor's text routines: parameters, splitting, trimming, escaped
// searches, replacement and the pipe test.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "efi_test/case_names.h"
#include "base/pool.h"
#include "core_fixture.h"
#include "shell/command_line.h"

namespace {

// Runs tables of command lines through the text routines and compares what comes back. The
// parameter tests follow a walker pointer through the line, the split tests receive an argument
// vector they must free, and the search tests compare pointers into the searched text. Suites that
// take parameters or split lines build on the hosted shell core; the others need no fixture state.
// A row's input text also goes to NameBy for the name of its case.
struct ParameterCase {
  std::u16string line;
  BOOLEAN strip_quotes;
  EFI_STATUS status;
  std::u16string parameter;
  std::optional<std::u16string> rest;  // where the walker stands after it; nullopt: null
};

// GoogleTest finds this by argument-dependent lookup when it prints a case. Each UTF-16 unit is
// narrowed to a char, which is enough for the ASCII lines used here.
void PrintTo(const ParameterCase &c, std::ostream *os) { *os << std::string(c.line.begin(), c.line.end()); }

// WithParamInterface adds the parameter without a second ::testing::Test base, which TestWithParam
// would bring in beside the one from ShellCoreTest.
class NextParameterTest : public ShellCoreTest, public ::testing::WithParamInterface<ParameterCase> {};

TEST_P(NextParameterTest, TakesOneParameter) {
  const ParameterCase &c = GetParam();
  const CHAR16 *walker = c.line.c_str();
  CHAR16 buffer[64] = {};
  EXPECT_EQ(NextParameter(&walker, buffer, sizeof(buffer), c.strip_quotes), c.status);
  if (c.status == EFI_SUCCESS) EXPECT_EQ(std::u16string(buffer), c.parameter);
  // A null walker is a result of its own: an unclosed quote at the start of the line gives it,
  // while a line of blanks leaves the walker where it was.
  if (c.rest) {
    ASSERT_NE(walker, nullptr);
    EXPECT_EQ(std::u16string(walker), *c.rest);
  } else {
    EXPECT_EQ(walker, nullptr);
  }
}

// The walker stops on the blank that ends a parameter and does not skip it: "  ab cd" gives "ab"
// and leaves " cd". Quotes inside a word join its pieces, so a"b c"d becomes "ab cd". With
// strip_quotes FALSE the quotes stay in the result.
INSTANTIATE_TEST_SUITE_P(
    Table, NextParameterTest,
    ::testing::Values(
        ParameterCase{u"  ab cd", TRUE, EFI_SUCCESS, u"ab", u" cd"},
        ParameterCase{u"\"a b\" c", TRUE, EFI_SUCCESS, u"a b", u" c"},
        ParameterCase{u"\"a b\" c", FALSE, EFI_SUCCESS, u"\"a b\"", u" c"},
        ParameterCase{u"a\"b c\"d e", TRUE, EFI_SUCCESS, u"ab cd", u" e"},
        // A caret makes the next character ordinary and goes itself.
        ParameterCase{u"a^ b c", TRUE, EFI_SUCCESS, u"a b", u" c"},
        ParameterCase{u"^\"a b", TRUE, EFI_SUCCESS, u"\"a", u" b"},
        ParameterCase{u"x^^y", TRUE, EFI_SUCCESS, u"x^y", u""},
        ParameterCase{u"\"q^\" r\"", TRUE, EFI_SUCCESS, u"q\" r", u""},
        // A quote never closed, and nothing left.
        ParameterCase{u"a \"open", TRUE, EFI_SUCCESS, u"a", u" \"open"},
        ParameterCase{u"\"open", TRUE, EFI_NOT_FOUND, u"", std::nullopt},
        ParameterCase{u"   ", TRUE, EFI_INVALID_PARAMETER, u"", u"   "}),
                         efi_test::NameBy<&ParameterCase::line>);

TEST_F(ShellCoreTest, NextParameterRefusesAParameterLongerThanItsBuffer) {
  const CHAR16 *line = u"abcdef";
  const CHAR16 *walker = line;
  // Four characters are 8 bytes, too few for the six letters and a terminator. The z filling
  // proves that the routine itself empties the buffer, and the unmoved walker lets a caller try
  // again with a larger one.
  CHAR16 buffer[4] = {u'z', u'z', u'z', u'z'};
  EXPECT_EQ(NextParameter(&walker, buffer, sizeof(buffer), TRUE), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(buffer[0], u'\0');
  EXPECT_EQ(walker, line);
}

// There is no status field because each row succeeds, even the one with the unclosed quote.
struct SplitCase {
  std::u16string line;
  std::vector<std::u16string> argv;
};

class SplitCommandLineTest : public ShellCoreTest, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(SplitCommandLineTest, GivesExactlyTheParameters) {
  CHAR16 **argv = nullptr;
  // No row has 99 parameters, so a count left unwritten shows up.
  UINTN argc = 99;
  ASSERT_EQ(SplitCommandLine(GetParam().line.c_str(), TRUE, &argv, &argc), EFI_SUCCESS);
  std::vector<std::u16string> got;
  for (UINTN i = 0; i < argc; ++i) got.emplace_back(argv[i]);
  EXPECT_EQ(got, GetParam().argv);
  // No parameters means a null vector, not an allocated empty one.
  EXPECT_EQ(argv == nullptr, argc == 0);
  FreeArgumentVector(argv, argc);
}

// A pair of quotes with nothing between them is a parameter too: cmd "" x gives three entries, the
// middle one empty.
INSTANTIATE_TEST_SUITE_P(Table, SplitCommandLineTest,
                         ::testing::Values(SplitCase{u"", {}}, SplitCase{u"   ", {}},
                                           SplitCase{u"  cmd \"a b\"  c ", {u"cmd", u"a b", u"c"}},
                                           SplitCase{u"cmd \"\" x", {u"cmd", u"", u"x"}},
                                           // The count stops at a quote that is never closed.
                                           SplitCase{u"cmd a \"open b", {u"cmd", u"a"}}),
                         efi_test::NameBy<&SplitCase::line>);

TEST_F(ShellCoreTest, SplitCommandLineOfNullIsEmpty) {
  // Both outputs start with wrong values to show that a null line still sets them. The pointer
  // made from 1 is compared, not followed.
  CHAR16 **argv = reinterpret_cast<CHAR16 **>(1);
  UINTN argc = 5;
  EXPECT_EQ(SplitCommandLine(nullptr, TRUE, &argv, &argc), EFI_SUCCESS);
  EXPECT_EQ(argv, nullptr);
  EXPECT_EQ(argc, 0u);
}

TEST(TrimBlanks, RemovesBlanksAndTabsAtBothEnds) {
  std::u16string text = u" \t a b \t";
  // Trimming happens in the caller's buffer, so the text must be writable. The string object keeps
  // its old size, hence the comparison through c_str(), which ends at the new terminator.
  TrimBlanks(text.data());
  EXPECT_EQ(std::u16string(text.c_str()), u"a b");
  std::u16string blanks = u"  \t ";
  TrimBlanks(blanks.data());
  EXPECT_EQ(std::u16string(blanks.c_str()), u"");
}

// The caret at index 1 hides the bar at index 2, so the search ends at index 4. Without a match
// the result points at the terminator, even when the text ends in the escape itself; FindUnescaped
// returns null instead.
TEST(FindFirstOf, SkipsTheCharacterAfterAnEscape) {
  const CHAR16 *text = u"a^|b|c";
  EXPECT_EQ(FindFirstOf(text, u"|", u'^'), text + 4);
  const CHAR16 *none = u"abc^";
  EXPECT_EQ(FindFirstOf(none, u"|", u'^'), none + 4);
}

TEST(FindUnescaped, PassesOverAnOccurrenceAfterACaret) {
  const CHAR16 *text = u"^ab ab";
  EXPECT_EQ(FindUnescaped(text, u"ab"), text + 4);
  const CHAR16 *start = u"ab";
  // A match at the very start has no character before it that could be a caret.
  EXPECT_EQ(FindUnescaped(start, u"ab"), start);
  EXPECT_EQ(FindUnescaped(u"^ab", u"ab"), nullptr);
}

// dest_characters includes room for the terminator; the test turns it into the byte count the
// routine takes.
struct ReplaceCase {
  std::u16string source;
  std::u16string search;
  std::u16string replace;
  BOOLEAN skip_escaped;
  UINTN dest_characters;
  EFI_STATUS status;
  std::u16string result;
};

void PrintTo(const ReplaceCase &c, std::ostream *os) { *os << std::string(c.source.begin(), c.source.end()); }

class CopyReplacingTest : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(CopyReplacingTest, ReplacesEveryOccurrence) {
  const ReplaceCase &c = GetParam();
  std::vector<CHAR16> dest(c.dest_characters, u'z');
  EXPECT_EQ(CopyReplacing(c.source.c_str(), dest.data(), dest.size() * sizeof(CHAR16), c.search.c_str(),
                          c.replace.c_str(), c.skip_escaped),
            c.status);
  // A refused call need not have written a terminator, so the z-filled buffer is not read as text
  // then.
  if (c.status != EFI_INVALID_PARAMETER) EXPECT_EQ(std::u16string(dest.data()), c.result);
}

// In the row that does not fit, "ab" takes 2 of the 5 characters, and XYZ with a terminator would
// need 4 more. An escaped match is copied together with its caret when skip_escaped is TRUE;
// otherwise it is replaced and the caret stays, giving "^Y".
INSTANTIATE_TEST_SUITE_P(
    Table, CopyReplacingTest,
    ::testing::Values(ReplaceCase{u"a%x%b%x%", u"%x%", u"YY", TRUE, 32, EFI_SUCCESS, u"aYYbYY"},
                      ReplaceCase{u"^%x% %x%", u"%x%", u"Y", TRUE, 32, EFI_SUCCESS, u"^%x% Y"},
                      ReplaceCase{u"^%x%", u"%x%", u"Y", FALSE, 32, EFI_SUCCESS, u"^Y"},
                      ReplaceCase{u"%x%", u"%x%", u"", TRUE, 32, EFI_SUCCESS, u""},
                      // The text before the replacement that did not fit stays, terminated.
                      ReplaceCase{u"abcdef", u"c", u"XYZ", TRUE, 5, EFI_BUFFER_TOO_SMALL, u"ab"},
                      ReplaceCase{u"", u"c", u"X", TRUE, 8, EFI_INVALID_PARAMETER, u""},
                      ReplaceCase{u"abc", u"", u"X", TRUE, 8, EFI_INVALID_PARAMETER, u""}),
                         efi_test::NameBy<&ReplaceCase::source>);

struct PipeCase {
  std::u16string line;
  bool pipe;
};

class ContainsPipeTest : public ::testing::TestWithParam<PipeCase> {};

TEST_P(ContainsPipeTest, FindsABarOutsideQuotes) {
  // Comparing with FALSE turns the BOOLEAN into a bool, so any nonzero answer counts as found.
  EXPECT_EQ(ContainsPipe(GetParam().line.c_str()) != FALSE, GetParam().pipe)
      << std::string(GetParam().line.begin(), GetParam().line.end());
}

INSTANTIATE_TEST_SUITE_P(Table, ContainsPipeTest,
                         ::testing::Values(PipeCase{u"a | b", true}, PipeCase{u"a ^| b", false},
                                           PipeCase{u"\"a|b\"", false}, PipeCase{u"\"x\" | y", true},
                                           // After a quote that is never closed, a bar counts.
                                           PipeCase{u"\"a|b", true},
                                           // An escaped quote opens nothing.
                                           PipeCase{u"^\"a|b\"", true}, PipeCase{u"abc", false}),
                         efi_test::NameBy<&PipeCase::line>);

}  // namespace
