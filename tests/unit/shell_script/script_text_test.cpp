// Preparing a stored line: comments, the script's arguments.
#include <string>
#include <vector>

#include "../../../shell/core/script/script_text.h"
#include "base/string.h"
#include "script_fixture.h"

namespace {

struct CommentCase {
  std::u16string line;
  std::u16string kept;
};

class ScriptTextTest : public ScriptFixture {};

TEST_F(ScriptTextTest, CommentsEndTheLineUnlessEscaped) {
  const CommentCase cases[] = {
      {u"echo a # note", u"echo a "},
      {u"# whole line", u""},
      {u"echo a^#b # note", u"echo a^#b "},  // "^#" stays for the processor
      {u"echo ^:label", u"echo :label"},     // the caret of "^:" goes
      {u"echo 100%", u"echo 100%"},
      {u"echo a#b#c", u"echo a"},
  };
  for (const CommentCase &c : cases) {
    std::u16string text = c.line;
    StripScriptComment(text.data());
    EXPECT_EQ(std::u16string(text.c_str()), c.kept) << std::string(c.line.begin(), c.line.end());
  }
}

struct ArgumentCase {
  std::vector<std::u16string> argv;
  std::u16string line;
  std::u16string expected;
};

TEST_F(ScriptTextTest, PercentDigitsBecomeTheArguments) {
  const ArgumentCase cases[] = {
      // Two arguments: %1 and %2 are theirs, %3 to %9 an empty quoted argument.
      {{u"test.nsh", u"one", u"two"}, u"echo %0 %1 %2 %3 %9", u"echo test.nsh one two \"\" \"\""},
      // Arguments keep their quotes.
      {{u"t.nsh", u"\"a b\""}, u"echo %1", u"echo \"a b\""},
      // Replacement goes from the highest argument down: %10 is argument 1 and a '0'.
      {{u"t.nsh", u"x"}, u"echo %10", u"echo x0"},
      // More than ten arguments: only %0 to %9 are replaced.
      {{u"t", u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9", u"10", u"11"}, u"%9 %1", u"9 1"},
      // No arguments at all (the startup script): %0 stays, %1 is empty.
      {{}, u"echo %0 %1", u"echo %0 \"\""},
      // Text without a percent sign and digit is left alone.
      {{u"t", u"x"}, u"echo %% %a 5%", u"echo %% %a 5%"},
  };
  for (const ArgumentCase &c : cases) {
    std::vector<CHAR16 *> argv;
    for (const std::u16string &arg : c.argv) argv.push_back(const_cast<CHAR16 *>(arg.c_str()));
    std::vector<CHAR16> text(ScriptWorkBufferSize / sizeof(CHAR16));
    std::vector<CHAR16> work(ScriptWorkBufferSize / sizeof(CHAR16));
    StrCpy(text.data(), text.size(), c.line.c_str());
    EXPECT_EQ(SubstituteScriptArguments(text.data(), work.data(), ScriptWorkBufferSize,
                                        argv.empty() ? nullptr : argv.data(), argv.size()),
              EFI_SUCCESS);
    EXPECT_EQ(std::u16string(text.data()), c.expected) << std::string(c.line.begin(), c.line.end());
  }
}

TEST_F(ScriptTextTest, ShiftedSlotReadsAsMissing) {
  CHAR16 name[] = u"t.nsh";
  CHAR16 *argv[10] = {name, nullptr};  // Argc 2, the second slot emptied
  std::vector<CHAR16> text(ScriptWorkBufferSize / sizeof(CHAR16));
  std::vector<CHAR16> work(ScriptWorkBufferSize / sizeof(CHAR16));
  StrCpy(text.data(), text.size(), u"echo %1");
  EXPECT_EQ(SubstituteScriptArguments(text.data(), work.data(), ScriptWorkBufferSize, argv, 2), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(text.data()), u"echo \"\"");
}

TEST_F(ScriptTextTest, ResultThatDoesNotFitIsRefused) {
  // 16000 bytes hold 7999 characters and the NUL; %1 x 2000 with a 4-character argument
  // needs 8000 characters.
  std::u16string line;
  for (int i = 0; i < 2000; ++i) line += u"%1";
  std::u16string arg = u"abcd";
  CHAR16 name[] = u"t";
  CHAR16 *argv[] = {name, arg.data()};
  std::vector<CHAR16> text(ScriptWorkBufferSize / sizeof(CHAR16));
  std::vector<CHAR16> work(ScriptWorkBufferSize / sizeof(CHAR16));
  StrCpy(text.data(), text.size(), line.c_str());
  EXPECT_EQ(SubstituteScriptArguments(text.data(), work.data(), ScriptWorkBufferSize, argv, 2), EFI_BUFFER_TOO_SMALL);

  // One character less fits exactly.
  line.resize(line.size() - 2);
  line += u"abc";
  StrCpy(text.data(), text.size(), line.c_str());
  EXPECT_EQ(SubstituteScriptArguments(text.data(), work.data(), ScriptWorkBufferSize, argv, 2), EFI_SUCCESS);
  EXPECT_EQ(StrLen(text.data()), 7999u);
}

}  // namespace
