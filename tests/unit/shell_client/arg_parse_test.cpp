// Argument vectors parsed against flag tables: the entries made, the queries, the errors,
// and the "-?" and "-b" flags that every command line accepts.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/pool.h"
#include "efi_test/boot_services_test.h"
#include "shell/arg_parse.h"
#include "shell/client_library.h"

namespace {

// A row with a null name ends each table. The prefixed kind lets "-aHS" match the row "-a".
const ArgSpec LsFlags[] = {{u"-sfo", ArgSwitch}, {u"-a", ArgPrefixed}, {nullptr, ArgTableEnd}};
const ArgSpec AliasFlags[] = {{u"-v", ArgSwitch}, {u"-d", ArgValue}, {nullptr, ArgTableEnd}};
const ArgSpec TimezoneFlags[] = {{u"-s", ArgSignedTime}, {u"-l", ArgSwitch}, {nullptr, ArgTableEnd}};
const ArgSpec BcfgFlags[] = {{u"-opt", ArgValueList}, {u"-v", ArgSwitch}, {nullptr, ArgTableEnd}};
// The positional kind is used on a named row here to show that such a row acts as a plain flag and
// takes no value.
const ArgSpec PairFlags[] = {{u"-t", ArgTwoValues}, {u"-p", ArgPositional}, {nullptr, ArgTableEnd}};

// An entry as the list holds it, walked from the head (the newest first).
struct Entry {
  std::optional<std::u16string> name;  // none for a positional entry
  // This is the kind given in the table row that matched, or the positional kind for an item
  // without a flag.
  ArgKind kind;
  std::optional<std::u16string> value;
  // Positional entries are numbered from 0 in command-line order. Flags and their values use up no
  // number; a flag holds FlagPosition instead.
  UINT64 position;
  // Comparing every field lets a whole vector of entries be checked at once, order included.
  bool operator==(const Entry &) const = default;
};

Entry Flag(std::u16string Name, ArgKind Kind, std::optional<std::u16string> Value = std::nullopt) {
  return Entry{std::move(Name), Kind, std::move(Value), FlagPosition};
}
Entry Positional(std::u16string Value, UINT64 Position) {
  return Entry{std::nullopt, ArgPositional, std::move(Value), Position};
}

// One argument vector with its expected outcome. A successful row lists its entries; a failing row
// names the item that caused the failure and has no entries.
struct ParseCase {
  const char *title;
  const ArgSpec *table;
  // An item may be null, and the parser must then skip it without using up a position.
  std::vector<const char16_t *> argv;
  bool signedNumbers;
  EFI_STATUS status;
  std::optional<std::u16string> problem;
  std::vector<Entry> entries;
};

// Entries are listed newest first, so the command name, position 0, comes last. In "bcfg -opt 1 2
// -V 3" the list takes 1 and 2, "-V" ends it, and 3 becomes position 1. A flag entry keeps the
// spelling that was typed, not the one in its row. A caret is removed only where the rest would
// read as a flag: "^-y" gives "-y", but "^ab" stays whole.
std::vector<ParseCase> ParseCases() {
  return {
      {"both spellings of a flag give two entries", LsFlags, {u"ls", u"-sfo", u"-SFO"}, false, EFI_SUCCESS,
       std::nullopt, {Flag(u"-SFO", ArgSwitch), Flag(u"-sfo", ArgSwitch), Positional(u"ls", 0)}},
      {"an item without a row is an unknown flag", LsFlags, {u"ls", u"-x"}, false, EFI_VOLUME_CORRUPTED, u"-x", {}},
      {"-B is not -b", LsFlags, {u"ls", u"-B"}, false, EFI_VOLUME_CORRUPTED, u"-B", {}},
      {"-? and -b are switches everywhere", LsFlags, {u"ls", u"-?", u"-b"}, false, EFI_SUCCESS, std::nullopt,
       {Flag(u"-b", ArgSwitch), Flag(u"-?", ArgSwitch), Positional(u"ls", 0)}},
      {"a lone slash is a flag", LsFlags, {u"ls", u"/"}, false, EFI_VOLUME_CORRUPTED, u"/", {}},
      {"a caret makes a flag text positional", LsFlags, {u"ls", u"^/x", u"^-y", u"^ab"}, false, EFI_SUCCESS,
       std::nullopt, {Positional(u"^ab", 3), Positional(u"-y", 2), Positional(u"/x", 1), Positional(u"ls", 0)}},
      {"signed numbers are positional when allowed", LsFlags, {u"x", u"-5", u"-0x1F", u"+7"}, true, EFI_SUCCESS,
       std::nullopt, {Positional(u"+7", 3), Positional(u"-0x1F", 2), Positional(u"-5", 1), Positional(u"x", 0)}},
      {"signed numbers are flags otherwise", LsFlags, {u"x", u"-5"}, false, EFI_VOLUME_CORRUPTED, u"-5", {}},
      {"a signed time value may hold colons", TimezoneFlags, {u"timezone", u"-s", u"-05:30"}, true, EFI_SUCCESS,
       std::nullopt, {Flag(u"-s", ArgSignedTime, u"-05:30"), Positional(u"timezone", 0)}},
      {"a positional item may not", TimezoneFlags, {u"timezone", u"-05:30"}, true, EFI_VOLUME_CORRUPTED, u"-05:30",
       {}},
      {"a value list takes every item up to the next flag", BcfgFlags, {u"bcfg", u"-opt", u"1", u"2", u"3"}, false,
       EFI_SUCCESS, std::nullopt, {Flag(u"-opt", ArgValueList, u"1 2 3"), Positional(u"bcfg", 0)}},
      {"a value list ends at an item that matches a row", BcfgFlags,
       {u"bcfg", u"-opt", u"1", u"2", u"-V", u"3"}, false, EFI_SUCCESS, std::nullopt,
       {Positional(u"3", 1), Flag(u"-V", ArgSwitch), Flag(u"-opt", ArgValueList, u"1 2"), Positional(u"bcfg", 0)}},
      {"an unknown flag inside a value list fails", BcfgFlags, {u"bcfg", u"-opt", u"1", u"-z"}, false,
       EFI_VOLUME_CORRUPTED, u"-z", {}},
      {"a prefixed flag keeps the item as its name", LsFlags, {u"ls", u"-aHS"}, false, EFI_SUCCESS, std::nullopt,
       {Flag(u"-aHS", ArgPrefixed), Positional(u"ls", 0)}},
      {"a value flag at the end has no value", AliasFlags, {u"alias", u"-d"}, false, EFI_SUCCESS, std::nullopt,
       {Flag(u"-d", ArgValue), Positional(u"alias", 0)}},
      {"a flag where a value is expected starts a new flag", AliasFlags, {u"alias", u"-d", u"-v", u"x"}, false,
       EFI_SUCCESS, std::nullopt,
       {Positional(u"x", 1), Flag(u"-v", ArgSwitch), Flag(u"-d", ArgValue), Positional(u"alias", 0)}},
      {"-? where a value is expected", AliasFlags, {u"alias", u"-d", u"-?"}, false, EFI_SUCCESS, std::nullopt,
       {Flag(u"-?", ArgSwitch), Flag(u"-d", ArgValue), Positional(u"alias", 0)}},
      {"two values are joined by one blank", PairFlags, {u"cmd", u"-t", u"a", u"b", u"c"}, false, EFI_SUCCESS,
       std::nullopt, {Positional(u"c", 1), Flag(u"-t", ArgTwoValues, u"a b"), Positional(u"cmd", 0)}},
      {"a positional-kind row is a flag without a value", PairFlags, {u"cmd", u"-P", u"v"}, false, EFI_SUCCESS,
       std::nullopt, {Positional(u"v", 1), Flag(u"-P", ArgPositional), Positional(u"cmd", 0)}},
      {"null items are skipped", AliasFlags, {u"alias", nullptr, u"a"}, false, EFI_SUCCESS, std::nullopt,
       {Positional(u"a", 1), Positional(u"alias", 0)}},
  };
}

std::vector<Entry> EntriesOf(LIST_ENTRY *List) {
  std::vector<Entry> entries;
  for (ParsedArg &arg : ParsedArgList(List)) {
    Entry e{std::nullopt, arg.Kind, std::nullopt, arg.Position};
    // Null pointers stay as absent values, so a flag without a value can be told from one with an
    // empty value.
    if (arg.Name) e.name = arg.Name;
    if (arg.Value) e.value = arg.Value;
    entries.push_back(e);
  }
  return entries;
}

class ArgParse : public efitest::BootServicesTest {
 protected:
  void SetUp() override {
    BootServicesTest::SetUp();
    // Tests start with no shell bound, and those that need one set it themselves.
    gClient = ClientBinding{};
    shell_ = {};
    // The protocol field is a plain function pointer, so the lambda can capture nothing and the
    // counter has to be static.
    shell_.EnablePageBreak = [] { ++pageBreaks_; };
    // A static counter outlives the fixture, so it is reset for each test.
    pageBreaks_ = 0;
  }
  void TearDown() override {
    // The binding may point to shell_ or to a local of the test body, so it must not outlast the
    // test.
    gClient = ClientBinding{};
    BootServicesTest::TearDown();
  }

  EFI_STATUS Parse(const ArgSpec *Table, std::vector<const char16_t *> Argv, BOOLEAN Signed, LIST_ENTRY **List,
                   CHAR16 **Problem) {
    // This pointer array is gone when the call returns, so the entries must not refer to it. The
    // casts only fit the parameter type; the texts are literals and must not be written to.
    std::vector<CHAR16 *> argv;
    for (const char16_t *item : Argv) argv.push_back(const_cast<CHAR16 *>(item));
    return ParseArgList(Table, List, Problem, argv.data(), argv.size(), Signed);
  }

  EFI_SHELL_PROTOCOL shell_;
  static int pageBreaks_;
};
int ArgParse::pageBreaks_ = 0;

TEST_F(ArgParse, GivesTheEntriesOfEachVector) {
  for (const ParseCase &c : ParseCases()) {
    // The title tells which row failed, since all rows run inside one test.
    SCOPED_TRACE(c.title);
    LIST_ENTRY *list = nullptr;
    CHAR16 *problem = nullptr;
    EXPECT_EQ(Parse(c.table, c.argv, c.signedNumbers, &list, &problem), c.status);
    if (c.problem) {
      ASSERT_NE(problem, nullptr);
      EXPECT_EQ(std::u16string(problem), *c.problem);
    } else {
      // A successful parse must not report a problem item.
      EXPECT_EQ(problem, nullptr);
    }
    if (c.status == EFI_SUCCESS) {
      ASSERT_NE(list, nullptr);
      EXPECT_EQ(EntriesOf(list), c.entries);
    } else {
      // A failed parse hands out no list, even when earlier items were good, as in "ls -x".
      EXPECT_EQ(list, nullptr);
    }
    // Each row frees its own results. The list is null on failing rows and the problem text on
    // successful ones, so both calls also run on null.
    FreeParsedArgs(list);
    FreePool(problem);
  }
}

TEST_F(ArgParse, QueriesFindTheNewestMatchingEntry) {
  LIST_ENTRY *list = nullptr;
  // The problem output may be null when the caller does not want the text.
  ASSERT_EQ(Parse(AliasFlags, {u"alias", u"-d", u"a", u"-D", u"b", u"name"}, FALSE, &list, nullptr), EFI_SUCCESS);
  EXPECT_TRUE(HasOption(list, u"-d"));
  EXPECT_TRUE(HasOption(list, u"-D"));
  EXPECT_FALSE(HasOption(list, u"-v"));
  // Names match in either case, and the search starts at the newest entry, so "-D b" hides the
  // earlier "-d a".
  EXPECT_EQ(std::u16string(GetOptionValue(list, u"-d")), u"b");
  // Only "alias" and "name" count, as "a" and "b" were taken as flag values.
  EXPECT_EQ(CountPositionalArgs(list), 2u);
  EXPECT_EQ(std::u16string(GetPositionalArg(list, 0)), u"alias");
  EXPECT_EQ(std::u16string(GetPositionalArg(list, 1)), u"name");
  EXPECT_EQ(GetPositionalArg(list, 2), nullptr);
  // Positional entries never match a flag.
  EXPECT_FALSE(HasOption(list, u"name"));
  FreeParsedArgs(list);
}

TEST_F(ArgParse, PrefixedFlagsGiveTheirGluedText) {
  struct Case {
    const char16_t *item;
    const char16_t *asked;
    const char16_t *value;  // null: no match
  };
  // The value is what follows the asked text inside the item, so asking "-aHS" for "-aH" gives "S"
  // although the table has no such row. A bare "-a" gives an empty text, not null.
  const Case cases[] = {
      {u"-aHS", u"-a", u"HS"}, {u"-AHS", u"-a", u"HS"}, {u"-a", u"-a", u""}, {u"-aHS", u"-aH", u"S"},
  };
  for (const Case &c : cases) {
    LIST_ENTRY *list = nullptr;
    ASSERT_EQ(Parse(LsFlags, {u"ls", c.item}, FALSE, &list, nullptr), EFI_SUCCESS);
    EXPECT_TRUE(HasOption(list, c.asked));
    EXPECT_EQ(std::u16string(GetOptionValue(list, c.asked)), std::u16string(c.value));
    FreeParsedArgs(list);
  }
}

TEST_F(ArgParse, AValueFlagWithoutValueReadsAsNull) {
  LIST_ENTRY *list = nullptr;
  ASSERT_EQ(Parse(AliasFlags, {u"alias", u"-d"}, FALSE, &list, nullptr), EFI_SUCCESS);
  EXPECT_TRUE(HasOption(list, u"-d"));
  // The flag is present but its value is null, so a caller has to test the pointer before reading
  // it.
  EXPECT_EQ(GetOptionValue(list, u"-d"), nullptr);
  FreeParsedArgs(list);
}

TEST_F(ArgParse, DashBTurnsThePageBreakOn) {
  gClient.Shell = &shell_;
  LIST_ENTRY *list = nullptr;
  // A line without "-b" leaves the page break alone, which gives the baseline for the second
  // parse.
  ASSERT_EQ(Parse(EmptyArgTable, {u"cmd", u"x"}, FALSE, &list, nullptr), EFI_SUCCESS);
  FreeParsedArgs(list);
  EXPECT_EQ(pageBreaks_, 0);
  ASSERT_EQ(Parse(EmptyArgTable, {u"cmd", u"-b", u"x"}, FALSE, &list, nullptr), EFI_SUCCESS);
  FreeParsedArgs(list);
  // The parse itself turns the page break on; no query for "-b" is needed.
  EXPECT_EQ(pageBreaks_, 1);
}

TEST_F(ArgParse, EveryCommandLineAcceptsHelpAndPageBreak) {
  const ArgSpec *tables[] = {EmptyArgTable, LsFlags, AliasFlags, TimezoneFlags, BcfgFlags, PairFlags};
  for (const ArgSpec *table : tables) {
    LIST_ENTRY *list = nullptr;
    // No shell is bound in this test, so "-b" must also parse when there is nothing to switch page
    // breaks on.
    ASSERT_EQ(Parse(table, {u"cmd", u"-?", u"-b"}, FALSE, &list, nullptr), EFI_SUCCESS);
    EXPECT_TRUE(HasOption(list, u"-?"));
    EXPECT_TRUE(HasOption(list, u"-b"));
    FreeParsedArgs(list);
  }
}

TEST_F(ArgParse, ReadsTheBoundArgumentVector) {
  CHAR16 *argv[] = {const_cast<CHAR16 *>(u"echo"), const_cast<CHAR16 *>(u"hi")};
  EFI_SHELL_PARAMETERS_PROTOCOL parameters{argv, 2, nullptr, nullptr, nullptr};
  // ParseCommandArgs takes its items from the bound parameters, not from arguments of its own.
  gClient.ShellParameters = &parameters;
  LIST_ENTRY *list = nullptr;
  ASSERT_EQ(ParseCommandArgs(EmptyArgTable, &list, nullptr, FALSE), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(GetPositionalArg(list, 1)), u"hi");
  FreeParsedArgs(list);

  parameters.Argc = 0;
  // The made-up pointer shows that the call itself stores null. It must never be followed.
  list = reinterpret_cast<LIST_ENTRY *>(1);
  ASSERT_EQ(ParseCommandArgs(EmptyArgTable, &list, nullptr, FALSE), EFI_SUCCESS);
  EXPECT_EQ(list, nullptr);
}

// An empty argument vector parses successfully to a null list, so the queries and the free call
// must accept one.
TEST_F(ArgParse, QueriesOfANullListFindNothing) {
  EXPECT_EQ(CountPositionalArgs(nullptr), 0u);
  EXPECT_EQ(GetPositionalArg(nullptr, 0), nullptr);
  EXPECT_EQ(GetOptionValue(nullptr, u"-d"), nullptr);
  EXPECT_FALSE(HasOption(nullptr, u"-d"));
  FreeParsedArgs(nullptr);
}

// The second argument lets signed numbers pass as ordinary items, and the third lets them hold
// colons as well. So "-05:30" is a flag with TRUE, FALSE but not with TRUE, TRUE.
TEST(LooksLikeFlag, FollowsTheLeadingCharacter) {
  EXPECT_TRUE(LooksLikeFlag(u"-x", FALSE, FALSE));
  EXPECT_TRUE(LooksLikeFlag(u"+a", FALSE, FALSE));
  EXPECT_TRUE(LooksLikeFlag(u"/b", TRUE, FALSE));
  EXPECT_TRUE(LooksLikeFlag(u"/5", TRUE, FALSE));  // '/' always makes a flag
  EXPECT_FALSE(LooksLikeFlag(u"-5", TRUE, FALSE));
  EXPECT_TRUE(LooksLikeFlag(u"-5", FALSE, FALSE));
  EXPECT_FALSE(LooksLikeFlag(u"-05:30", TRUE, TRUE));
  EXPECT_TRUE(LooksLikeFlag(u"-05:30", TRUE, FALSE));
  EXPECT_FALSE(LooksLikeFlag(u"abc", FALSE, FALSE));
  EXPECT_FALSE(LooksLikeFlag(nullptr, FALSE, FALSE));
}

}  // namespace
