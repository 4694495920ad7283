// The statements of if: comparisons of items and the condition functions.
#include <string>
#include <vector>

#include "../../../shell/commands/script/if_condition.h"
#include "../../../shell/commands/script/script_commands.h"
#include "script_fixture.h"

namespace {

class IfConditionTest : public ScriptFixture {
 protected:
  // EFI_SUCCESS with the value, or the error; the messages go to printed.
  EFI_STATUS Evaluate(const std::vector<std::u16string> &words, ConditionFlags flags, BOOLEAN *value) {
    std::vector<const CHAR16 *> argv;
    for (const std::u16string &word : words) argv.push_back(word.c_str());
    return EvaluateStatement(argv.data(), argv.size(), flags, value);
  }
  bool Holds(const std::vector<std::u16string> &words, ConditionFlags flags = {FALSE, FALSE}) {
    BOOLEAN value = FALSE;
    EXPECT_EQ(Evaluate(words, flags, &value), EFI_SUCCESS) << Text(words);
    return value == TRUE;
  }
  static std::string Text(const std::vector<std::u16string> &words) {
    std::string text;
    for (const std::u16string &word : words) text += std::string(word.begin(), word.end()) + " ";
    return text;
  }
};

constexpr ConditionFlags Plain{FALSE, FALSE};
constexpr ConditionFlags Caseless{TRUE, FALSE};
constexpr ConditionFlags Strings{FALSE, TRUE};

struct ComparisonCase {
  std::u16string first, op, second;
  ConditionFlags flags;
  bool holds;
};

TEST_F(IfConditionTest, Comparisons) {
  const ComparisonCase cases[] = {
      // Texts differing in case.
      {u"Abc", u"==", u"aBC", Caseless, true},
      {u"Abc", u"eq", u"aBC", Caseless, true},
      {u"Abc", u"ne", u"aBC", Caseless, false},
      {u"Abc", u"==", u"aBC", Plain, false},
      // 10 and 9: numbers unless /s makes them texts.
      {u"10", u"gt", u"9", Plain, true},
      {u"10", u"gt", u"9", Strings, false},
      {u"10", u"lt", u"9", Strings, true},
      // -1 is below 1 as a signed value and the largest as an unsigned one.
      {u"-1", u"lt", u"1", Plain, true},
      {u"-1", u"ult", u"1", Plain, false},
      {u"-1", u"ugt", u"1", Plain, true},
      {u"-1", u"ule", u"0xFFFFFFFFFFFFFFFF", Plain, true},
      // Decimal and hexadecimal numbers compare by value.
      {u"16", u"eq", u"0x10", Plain, true},
      {u"16", u"==", u"0x10", Strings, false},
      {u"5", u"ge", u"5", Plain, true},
      {u"5", u"le", u"4", Plain, false},
      {u"4", u"uge", u"5", Plain, false},
      {u"4", u"ule", u"5", Plain, true},
      {u"7", u"ne", u"7", Plain, false},
      // Words that only look hexadecimal are texts.
      {u"bad", u"==", u"BAD", Plain, false},
      {u"bad", u"==", u"BAD", Caseless, true},
      {u"beef", u"gt", u"abc", Plain, true},
      // Text order is the order of the code units.
      {u"a", u"lt", u"b", Plain, true},
      {u"B", u"lt", u"a", Plain, true},
      {u"B", u"lt", u"a", Caseless, false},
      {u"", u"==", u"", Plain, true},
      // Operators compare without regard to case.
      {u"1", u"GT", u"0", Plain, true},
      // The error-code functions, as first or second item.
      {u"efierror(5)", u"==", u"0x8000000000000005", Plain, true},
      {u"0xA000000000000005", u"==", u"pierror(5)", Plain, true},
      {u"oemerror(5)", u"eq", u"0xC000000000000005", Plain, true},
      {u"EFIERROR(0x0E)", u"==", u"9223372036854775822", Plain, true},
      {u"efierror(5)", u"ugt", u"0x7FFFFFFFFFFFFFFF", Plain, true},
  };
  for (const ComparisonCase &c : cases) {
    EXPECT_EQ(Holds({c.first, c.op, c.second}, c.flags), c.holds) << Text({c.first, c.op, c.second});
  }
  EXPECT_TRUE(printed.empty());
}

TEST_F(IfConditionTest, NotTurnsTheStatementAround) {
  EXPECT_FALSE(Holds({u"not", u"a", u"==", u"a"}));
  EXPECT_TRUE(Holds({u"NOT", u"a", u"==", u"b"}));
  // A word that merely begins with "not" is an item.
  EXPECT_TRUE(Holds({u"notes", u"==", u"notes"}));
}

TEST_F(IfConditionTest, IsInt) {
  EXPECT_TRUE(Holds({u"isint(42)"}));
  EXPECT_TRUE(Holds({u"isint(0x2A)"}));
  EXPECT_TRUE(Holds({u"isint(-3)"}));
  EXPECT_FALSE(Holds({u"isint(abc)"}));
  EXPECT_FALSE(Holds({u"isint(18446744073709551616)"}));  // 2 to the power 64
  EXPECT_TRUE(Holds({u"not", u"isint(x)"}));
  // A word that only begins with the name is an item of a comparison.
  EXPECT_TRUE(Holds({u"isinteger", u"==", u"isinteger"}));
}

TEST_F(IfConditionTest, ExistAndAvailable) {
  files = {u"fs0:\\startup.nsh", u"fs0:\\tools\\app.efi"};
  EXPECT_TRUE(Holds({u"exist(fs0:\\startup.nsh)"}));
  EXPECT_TRUE(Holds({u"exists(fs0:\\startup.nsh)"}));
  EXPECT_TRUE(Holds({u"exist", u"fs0:\\startup.nsh"}));
  EXPECT_TRUE(Holds({u"EXISTS", u"*"}));
  EXPECT_FALSE(Holds({u"exist", u"fs0:\\missing"}));
  EXPECT_TRUE(Holds({u"not", u"exist", u"fs0:\\missing"}));
  EXPECT_TRUE(Holds({u"available(fs0:\\startup.nsh)"}));
  EXPECT_TRUE(Holds({u"available(app.efi)"}));  // found along "path"
  EXPECT_FALSE(Holds({u"available(other.efi)"}));
  EXPECT_TRUE(printed.empty());
}

TEST_F(IfConditionTest, Profile) {
  profilesSet = true;
  profiles = u";Driver1;Debug1;network1;";
  EXPECT_TRUE(Holds({u"profile(Debug1)"}));
  EXPECT_TRUE(Holds({u"profile(network1)"}));
  EXPECT_FALSE(Holds({u"profile(Debug)"}));
  // The name is found wherever it stands between two ';'.
  profiles = u";Debug1;Debug;";
  EXPECT_TRUE(Holds({u"profile(Debug)"}));
  // Without "profiles" no profile is listed.
  profilesSet = false;
  EXPECT_FALSE(Holds({u"profile(Debug1)"}));
}

struct MalformedCase {
  std::vector<std::u16string> words;
  std::vector<UINTN> messages;
};

TEST_F(IfConditionTest, MalformedStatementsPrintEachMessage) {
  const MalformedCase cases[] = {
      {{u"isint"}, {ScriptToken::SyntaxAnalyzing}},
      {{u"isint(5"}, {ScriptToken::SyntaxAnalyzing}},
      {{u"exist", u"a", u"b"}, {ScriptToken::SyntaxAnalyzing}},
      {{u"exist"}, {ScriptToken::SyntaxAnalyzing}},
      {{u"available(x"}, {ScriptToken::SyntaxAnalyzing}},
      {{u"profile"}, {ScriptToken::SyntaxAnalyzing}},
      {{u"a", u"=="}, {ScriptToken::SyntaxAnalyzing}},
      {{u"a", u"==", u"b", u"c"}, {ScriptToken::SyntaxAfter}},
      {{u"a", u"is", u"b"}, {ScriptToken::NoBinaryOperator}},
      {{u"a", u"===", u"b"}, {ScriptToken::NoBinaryOperator}},
      {{u"efierror(x)", u"==", u"1"}, {ScriptToken::SyntaxAnalyzing}},
      {{u"1", u"==", u"pierror"}, {ScriptToken::SyntaxAnalyzing}},
      // Every malformed part of one statement is reported.
      {{u"a", u"is", u"b", u"c"}, {ScriptToken::SyntaxAfter, ScriptToken::NoBinaryOperator}},
      {{u"oemerror(z)", u"is", u"efierror()"},
       {ScriptToken::SyntaxAnalyzing, ScriptToken::NoBinaryOperator, ScriptToken::SyntaxAnalyzing}},
      {{u"not"}, {ScriptToken::SyntaxAnalyzing}},
  };
  for (const MalformedCase &c : cases) {
    printed.clear();
    BOOLEAN value = FALSE;
    EXPECT_EQ(Evaluate(c.words, Plain, &value), EFI_INVALID_PARAMETER) << Text(c.words);
    EXPECT_EQ(printed, c.messages) << Text(c.words);
  }
}

TEST_F(IfConditionTest, LeadingKeywordIsAPrefixTest) {
  const CHAR16 *text = u"NOTE  x";
  EXPECT_TRUE(MatchLeadingKeyword(&text, u"not"));
  EXPECT_EQ(std::u16string(text), u"E  x");
  const CHAR16 *open = u"(  5)";
  EXPECT_TRUE(MatchLeadingKeyword(&open, u"("));
  EXPECT_EQ(std::u16string(open), u"5)");
  const CHAR16 *other = u"no";
  EXPECT_FALSE(MatchLeadingKeyword(&other, u"not"));
  EXPECT_EQ(std::u16string(other), u"no");
}

}  // namespace
