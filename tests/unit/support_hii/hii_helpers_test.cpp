// Publishing string packages and reading strings in the platform's language, over the
// hosted HII database with packages from the string-package generator.
#include <cstring>
#include <optional>
#include <string>

#include "GermanStrings.h"
#include "GreetingStrings.h"
#include "base/pool.h"
#include "efi/global_variable.h"
#include "host/hii.h"
#include "hosted_tables.h"
#include "support/hii.h"

namespace {

// Publishes generated string packages in a hosted HII database and reads their languages and texts
// back through the support helpers. SetUp installs the database first, then LocateHiiServices
// finds it and fills the globals gHiiDatabase and gHiiString that the helpers work with. What a
// lookup returns depends on the requested language, the PlatformLang variable and the order of
// languages in the list, and the tests vary these.
constexpr EFI_GUID kListGuid = EFI_GUID_INIT(0x4d9a1b7e, 0x3c62, 0x4f18, 0xa0, 0x5d, 0x6e, 0x2b, 0x91, 0xc8, 0x07, 0x3f);
constexpr UINT32 kPlatformLangAttributes =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
// Ends the variable argument lists. It is a typed pointer because a plain 0 would be passed as an
// int, which may be narrower than the pointer that is read.
const CHAR8 *const kEnd = nullptr;

class HiiHelpersTest : public HostedTablesTest {
 protected:
  void SetUp() override {
    hii_ = host::InstallHii(core_);
    ASSERT_NE(hii_, nullptr);
    ASSERT_EQ(LocateHiiServices(), EFI_SUCCESS);
  }
  void TearDown() override {
    // The globals point to services that go away with hii_, so they are cleared before the fixture
    // is destroyed and cannot leak into a later test.
    gHiiDatabase = nullptr;
    gHiiString = nullptr;
  }

  // Writes the variable's bytes as given (no terminator is added).
  void SetPlatformLang(const std::string &bytes) {
    ASSERT_EQ(gRT->SetVariable(u"PlatformLang", &gEfiGlobalVariableGuid, kPlatformLangAttributes, bytes.size(),
                               bytes.data()),
              EFI_SUCCESS);
  }

  // Takes over the pool text: copies it, frees it and returns the copy. Null becomes nullopt,
  // which keeps "no string" apart from an empty one.
  static std::optional<std::u16string> Text(CHAR16 *text) {
    if (!text) return std::nullopt;
    std::u16string result = text;
    FreePool(text);
    return result;
  }
  static std::optional<std::string> Ascii(CHAR8 *text) {
    if (!text) return std::nullopt;
    std::string result = text;
    FreePool(text);
    return result;
  }

  EFI_HII_HANDLE Publish() { return PublishPackageList(&GreetingStringsGuid, nullptr, GreetingStrings, kEnd); }

  std::unique_ptr<host::Hii> hii_;
};

TEST_F(HiiHelpersTest, PublishedPackagesOfferTheirLanguages) {
  EFI_HII_HANDLE handle = Publish();
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(Ascii(ListPackageLanguages(handle)), "en-US;fr-FR");
}

TEST_F(HiiHelpersTest, SeveralPackagesMakeOneList) {
  EFI_HII_HANDLE handle = PublishPackageList(&kListGuid, nullptr, GreetingStrings, GermanStrings, kEnd);
  ASSERT_NE(handle, nullptr);
  // The languages follow the order of the package arguments, so German comes last.
  EXPECT_EQ(Ascii(ListPackageLanguages(handle)), "en-US;fr-FR;de-DE");
  EXPECT_EQ(Text(LookupHiiText(handle, 1, "de-DE")), u"Hallo");
}

TEST_F(HiiHelpersTest, NothingToPublishRegistersNothing) {
  const UINT8 empty[] = {0x04, 0x00, 0x00, 0x00};
  EXPECT_EQ(PublishPackageList(&kListGuid, nullptr, empty, kEnd), nullptr);
  EXPECT_EQ(PublishPackageList(&kListGuid, nullptr, kEnd), nullptr);
  // Asks the database itself: a null handle alone would not show whether an empty list had been
  // left behind.
  UINTN size = 0;
  EXPECT_EQ(gHiiDatabase->ListPackageLists(gHiiDatabase, EFI_HII_PACKAGE_TYPE_ALL, nullptr, &size, nullptr),
            EFI_NOT_FOUND);
}

TEST_F(HiiHelpersTest, WithdrawGivesTheDatabaseAnswer) {
  EFI_HII_HANDLE handle = Publish();
  EXPECT_EQ(WithdrawPackageList(handle), EFI_SUCCESS);
  // The handle is stale after the first call, and the database's own error comes through
  // unchanged.
  EXPECT_EQ(WithdrawPackageList(handle), EFI_NOT_FOUND);
  EXPECT_EQ(ListPackageLanguages(handle), nullptr);
}

struct LookupCase {
  const char *name;
  std::optional<std::string> platform_lang;  // the variable's bytes; nullopt: unset
  const char *requested;
  std::u16string expected;
};

// Joins the HII fixture with the parameter interface, as TestWithParam would bring in a second
// test base class.
class LookupHiiTextTest : public HiiHelpersTest, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(LookupHiiTextTest, ReadsTheBestLanguage) {
  const LookupCase &c = GetParam();
  // Written only when the case gives bytes, so nullopt leaves the variable alone.
  if (c.platform_lang) SetPlatformLang(*c.platform_lang);
  EFI_HII_HANDLE handle = Publish();
  EXPECT_EQ(Text(LookupHiiText(handle, 4, c.requested)), c.expected);
}

// The length argument decides about the terminator: std::string("fr-FR", 6) keeps the NUL, while
// std::string("fr-FR") has 5 bytes and none, and both have to work. In the last case "fr-fr" does
// not match "fr-FR", as case counts; cut at its dash it becomes "fr", which is a prefix of "fr-FR"
// and gives "Quatre".
const LookupCase kLookups[] = {
    {"UnsetGivesTheFirstLanguage", std::nullopt, nullptr, u"Four"},
    {"PlatformFrench", std::string("fr-FR", 6), nullptr, u"Quatre"},
    {"PlatformPrefix", std::string("fr", 3), nullptr, u"Quatre"},
    {"PlatformUnknownGivesTheFirst", std::string("de-DE", 6), nullptr, u"Four"},
    {"PlatformWithoutTerminator", std::string("fr-FR"), nullptr, u"Quatre"},
    {"RequestedWins", std::string("en-US", 6), "fr-FR", u"Quatre"},
    {"RequestedUnknownFallsToPlatform", std::string("fr-FR", 6), "de-DE", u"Quatre"},
    {"RequestedLowerCaseIsShortened", std::nullopt, "fr-fr", u"Quatre"},
};

INSTANTIATE_TEST_SUITE_P(Languages, LookupHiiTextTest, ::testing::ValuesIn(kLookups),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(HiiHelpersTest, MissingStringsAndListsGiveNull) {
  EFI_HII_HANDLE handle = Publish();
  EXPECT_EQ(LookupHiiText(handle, 2, nullptr), nullptr);  // a gap
  EXPECT_EQ(LookupHiiText(handle, 9, nullptr), nullptr);
  // A handle the database never gave out.
  EXPECT_EQ(LookupHiiText(reinterpret_cast<EFI_HII_HANDLE>(0x10), 1, nullptr), nullptr);
}

TEST_F(HiiHelpersTest, ChoosePlatformLanguagePrefersRequestThenPlatformThenFirst) {
  EXPECT_EQ(Ascii(ChoosePlatformLanguage("en;fr", nullptr)), "en");
  SetPlatformLang(std::string("fr-FR", 6));
  // "fr-FR" is longer than both entries, so it is cut to "fr" before it matches.
  EXPECT_EQ(Ascii(ChoosePlatformLanguage("en;fr", nullptr)), "fr");
  // The request is shortened to "en" and matched before the platform's "fr-FR" gets a turn.
  EXPECT_EQ(Ascii(ChoosePlatformLanguage("en;fr", "en-GB")), "en");
  EXPECT_EQ(Ascii(ChoosePlatformLanguage(nullptr, "en")), std::nullopt);
}

TEST(HiiServicesTest, WithoutTheServicesTheHelpersGiveNull) {
  // A core of its own with no HII installed. Without the fixture, gBS is set by hand, and it is
  // cleared at the end because core is destroyed when the test returns.
  host::Core core;
  gBS = core.BootServices();
  EXPECT_EQ(LocateHiiServices(), EFI_NOT_FOUND);
  EXPECT_EQ(gHiiDatabase, nullptr);
  EXPECT_EQ(PublishPackageList(&kListGuid, nullptr, GreetingStrings, kEnd), nullptr);
  EXPECT_EQ(ListPackageLanguages(reinterpret_cast<EFI_HII_HANDLE>(0x10)), nullptr);
  gBS = nullptr;
}

}  // namespace
