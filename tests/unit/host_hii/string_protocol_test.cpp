// The HII String protocol: GetString's sizes and statuses, NewString, SetString and the
// language lists.
#include <cstring>

#include "hii_fixture.h"

namespace {

// Drives the HII String protocol against a small list with three English and two French strings,
// registered afresh before each test. The uneven counts matter: id 3 exists only in English, which
// separates a missing translation from an id that exists nowhere, and the next free id is 4 for
// both languages. Tests either call the protocol directly to see sizes and statuses, or change
// strings and read them back through the fixture helpers. The later tests register a second list
// under another GUID when they need other packages.
class StringProtocolTest : public HiiTest {
 protected:
  // en-US and fr-FR; string 3 only in English.
  void SetUp() override {
    handle_ = Register(PackageList(kListA, {StringPackage("en-US", Join({Ucs2(u"Hello"), Ucs2(u"Bye"), Ucs2(u"Only"), End()})),
                                            StringPackage("fr-FR", Join({Ucs2(u"Bonjour"), Ucs2(u"Salut"), End()}))}));
    // A fatal failure in SetUp keeps googletest from running the test body, so tests can use the
    // handle unchecked.
    ASSERT_NE(handle_, nullptr);
  }
  // Googletest builds a new fixture object per test, so a handle does not carry over from one test
  // to the next.
  EFI_HII_HANDLE handle_ = nullptr;
};

TEST_F(StringProtocolTest, SizeQueryReportsTheBytesWithTheTerminator) {
  char16_t buffer[16];
  UINTN size = 0;
  EXPECT_EQ(str()->GetString(str(), "en-US", handle_, 1, buffer, &size, nullptr), EFI_BUFFER_TOO_SMALL);
  // Sizes are in bytes, not characters: (5 + 1) * 2 = 12.
  EXPECT_EQ(size, 12u);  // "Hello" and NUL
  // One byte short, to fix the boundary: 11 must fail and 12 must do.
  size = 11;
  EXPECT_EQ(str()->GetString(str(), "en-US", handle_, 1, buffer, &size, nullptr), EFI_BUFFER_TOO_SMALL);
  size = 12;
  EXPECT_EQ(str()->GetString(str(), "en-US", handle_, 1, buffer, &size, nullptr), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(buffer), u"Hello");
}

struct StatusCase {
  const char *name;
  const char *language;
  EFI_STRING_ID id;
  // False swaps the registered handle for a made-up one, since a table built before the tests run
  // cannot hold the real handle.
  bool known_handle;
  EFI_STATUS expected;
};

// Inherits the two-language list of StringProtocolTest and adds only the parameter, so the table's
// ids and languages refer to that list.
class GetStringStatusTest : public StringProtocolTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(GetStringStatusTest, AnswersAsTheProtocolAsks) {
  const StatusCase &c = GetParam();
  char16_t buffer[16];
  // Large enough for the longest string here, "Bonjour" at 16 bytes, so a size error cannot hide
  // the status under test.
  UINTN size = sizeof buffer;
  EFI_HII_HANDLE handle = c.known_handle ? handle_ : reinterpret_cast<EFI_HII_HANDLE>(0x1234);
  EXPECT_EQ(str()->GetString(str(), c.language, handle, c.id, buffer, &size, nullptr), c.expected);
}

// The id is judged before the language. Id 3 exists in English, so asking for it in French is
// EFI_INVALID_LANGUAGE; id 9 exists nowhere, so it is EFI_NOT_FOUND even for a language with no
// package. Language tags match regardless of case but only as a whole.
const StatusCase kStatusCases[] = {
    {"Found", "fr-FR", 2, true, EFI_SUCCESS},
    {"LanguageCaseIgnored", "FR-fr", 2, true, EFI_SUCCESS},
    {"IdInAnotherLanguageOnly", "fr-FR", 3, true, EFI_INVALID_LANGUAGE},
    {"LanguageWithoutPackage", "de-DE", 1, true, EFI_INVALID_LANGUAGE},
    {"IdNowhere", "en-US", 9, true, EFI_NOT_FOUND},
    {"IdNowhereUnknownLanguage", "de-DE", 9, true, EFI_NOT_FOUND},
    {"UnknownHandle", "en-US", 1, false, EFI_NOT_FOUND},
    {"NoLanguage", nullptr, 1, true, EFI_INVALID_PARAMETER},
    {"PrefixIsNotTheLanguage", "en", 1, true, EFI_INVALID_LANGUAGE},
};

INSTANTIATE_TEST_SUITE_P(Statuses, GetStringStatusTest, ::testing::ValuesIn(kStatusCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(StringProtocolTest, GetLanguagesListsEachPackageLanguage) {
  char buffer[32];
  UINTN size = 0;
  EXPECT_EQ(str()->GetLanguages(str(), handle_, buffer, &size), EFI_BUFFER_TOO_SMALL);
  // Language lists are 8-bit text: 11 characters and the NUL make 12 bytes. The failed call stores
  // this size, and the next call passes it back unchanged.
  EXPECT_EQ(size, sizeof("en-US;fr-FR"));
  EXPECT_EQ(str()->GetLanguages(str(), handle_, buffer, &size), EFI_SUCCESS);
  EXPECT_STREQ(buffer, "en-US;fr-FR");
  EXPECT_EQ(str()->GetLanguages(str(), handle_, nullptr, nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(StringProtocolTest, AListWithoutStringsHasNoLanguages) {
  // Registered under a second GUID, because the list from SetUp is still in the database.
  EFI_HII_HANDLE forms = Register(PackageList(kListB, {Package(EFI_HII_PACKAGE_FORMS, {0x0E, 0x02})}));
  char buffer[8];
  UINTN size = sizeof buffer;
  EXPECT_EQ(str()->GetLanguages(str(), forms, buffer, &size), EFI_NOT_FOUND);
}

TEST_F(StringProtocolTest, NewStringTakesTheNextIdInEveryLanguage) {
  EFI_STRING_ID id = 0;
  // The language name may be null here because fr-FR already has a package.
  ASSERT_EQ(str()->NewString(str(), handle_, &id, "fr-FR", nullptr, u"Nouveau", nullptr), EFI_SUCCESS);
  EXPECT_EQ(id, 4);  // after the highest id of any language
  EXPECT_EQ(Get(handle_, "fr-FR", 4), u"Nouveau");
  EXPECT_EQ(Get(handle_, "en-US", 4), u"Nouveau");  // reserved there, same text until set
  // Works because NewString reserved id 4 in English too; SetString does not create ids.
  ASSERT_EQ(str()->SetString(str(), handle_, 4, "en-US", u"New", nullptr), EFI_SUCCESS);
  EXPECT_EQ(Get(handle_, "en-US", 4), u"New");
  EXPECT_EQ(Get(handle_, "fr-FR", 4), u"Nouveau");
}

TEST_F(StringProtocolTest, NewStringInANewLanguageAddsItsPackage) {
  EFI_STRING_ID id = 0;
  // de-DE has no package yet, so its display name is passed along. The new string takes id 4 and
  // the name takes the next one, 5.
  ASSERT_EQ(str()->NewString(str(), handle_, &id, "de-DE", u"Deutsch", u"Hallo", nullptr), EFI_SUCCESS);
  EXPECT_EQ(id, 4);
  // The new package goes after the existing ones.
  EXPECT_EQ(Languages(handle_), "en-US;fr-FR;de-DE");
  EXPECT_EQ(Get(handle_, "de-DE", 4), u"Hallo");
  EXPECT_EQ(Get(handle_, "de-DE", 5), u"Deutsch");  // the language's name
  EXPECT_EQ(Get(handle_, "en-US", 4), u"Hallo");
}

TEST_F(StringProtocolTest, SetStringChangesOnlyExistingStrings) {
  EXPECT_EQ(str()->SetString(str(), handle_, 2, "fr-FR", u"Au revoir", nullptr), EFI_SUCCESS);
  EXPECT_EQ(Get(handle_, "fr-FR", 2), u"Au revoir");
  EXPECT_EQ(Get(handle_, "en-US", 2), u"Bye");
  // Id 3 exists only in English. Unlike GetString, SetString answers EFI_NOT_FOUND both for this
  // and for a language without a package.
  EXPECT_EQ(str()->SetString(str(), handle_, 3, "fr-FR", u"x", nullptr), EFI_NOT_FOUND);
  EXPECT_EQ(str()->SetString(str(), handle_, 1, "de-DE", u"x", nullptr), EFI_NOT_FOUND);
  EXPECT_EQ(str()->SetString(str(), handle_, 1, "en-US", nullptr, nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(StringProtocolTest, ChangedStringsAreExportedInBlockForm) {
  ASSERT_EQ(str()->SetString(str(), handle_, 2, "fr-FR", u"Ciao", nullptr), EFI_SUCCESS);
  Bytes exported = Export(handle_);
  // "Ciao" is one character shorter than "Salut", so the export matches only if the package length
  // shrinks by two bytes along with the text.
  const Bytes expected_french = StringPackage("fr-FR", Join({Ucs2(u"Bonjour"), Ucs2(u"Ciao"), End()}));
  const Bytes expected_english = StringPackage("en-US", Join({Ucs2(u"Hello"), Ucs2(u"Bye"), Ucs2(u"Only"), End()}));
  // The untouched English package must come out as it went in, and still first.
  EXPECT_EQ(exported, PackageList(kListA, {expected_english, expected_french}));
}

TEST_F(StringProtocolTest, SecondaryLanguagesFollowThePrimary) {
  // One package can name several languages separated by semicolons: the first is the primary, the
  // rest are secondary.
  EFI_HII_HANDLE handle = Register(PackageList(kListB, {StringPackage("en-US;en-GB;en-AU", Join({Ucs2(u"x"), End()}))}));
  char buffer[32];
  UINTN size = sizeof buffer;
  EXPECT_EQ(str()->GetSecondaryLanguages(str(), handle, "en-US", buffer, &size), EFI_SUCCESS);
  EXPECT_STREQ(buffer, "en-GB;en-AU");
  // The size is both input and output; the call before left the length of its result in it.
  size = sizeof buffer;
  EXPECT_EQ(str()->GetSecondaryLanguages(str(), handle, "fr-FR", buffer, &size), EFI_INVALID_LANGUAGE);
  EXPECT_EQ(Languages(handle), "en-US");
}

TEST_F(StringProtocolTest, FontInformationComesFromTheFontBlock) {
  // The string block refers to the font by its number 7. The font block takes no string id, so
  // "bold" is 1 and "plain" is 2.
  EFI_HII_HANDLE handle =
      Register(PackageList(kListB, {StringPackage("en-US", Join({FontBlock(7, 19, 0x2, u"mono"), Ucs2Font(7, u"bold"),
                                                                  Ucs2(u"plain"), End()}))}));
  char16_t buffer[16];
  UINTN size = sizeof buffer;
  EFI_FONT_INFO *info = nullptr;
  ASSERT_EQ(str()->GetString(str(), "en-US", handle, 1, buffer, &size, &info), EFI_SUCCESS);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->FontSize, 19);
  EXPECT_EQ(info->FontStyle, 0x2u);
  EXPECT_EQ(std::u16string(info->FontName), u"mono");
  // The font information is allocated for the caller, who has to free it.
  bs()->FreePool(info);
  size = sizeof buffer;
  ASSERT_EQ(str()->GetString(str(), "en-US", handle, 2, buffer, &size, &info), EFI_SUCCESS);
  // FreePool left the old pointer in the variable, so null here shows that GetString stored it
  // itself for a string without a font.
  EXPECT_EQ(info, nullptr);
}

}  // namespace
