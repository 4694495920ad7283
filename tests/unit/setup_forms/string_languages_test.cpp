// Strings set in every language of a package list.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "FormStrings.h"
#include "base/pool.h"
#include "forms/form_text.h"
#include "forms_fixture.h"

namespace {

// Publishes a package list with English and French strings for each test, changes strings through
// SetStringInAllLanguages and reads them back per language. Text copies and frees each result,
// with nullopt for a failed lookup.
class StringLanguagesTest : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    handle_ = PublishPackageList(&FormStringsGuid, nullptr, FormStrings, static_cast<const CHAR8 *>(nullptr));
    ASSERT_NE(handle_, nullptr);
  }
  std::optional<std::u16string> Text(EFI_STRING_ID id, const char *language) {
    CHAR16 *text = LookupHiiText(handle_, id, language);
    if (!text) return std::nullopt;
    std::u16string result = text;
    FreePool(text);
    return result;
  }
  EFI_HII_HANDLE handle_ = nullptr;
};

TEST_F(StringLanguagesTest, SetsTheStringInEveryLanguage) {
  // The id that was set is returned, so 0 is free to mean failure.
  EXPECT_EQ(SetStringInAllLanguages(handle_, 2, u"New text"), 2);
  EXPECT_EQ(Text(2, "en-US"), u"New text");
  EXPECT_EQ(Text(2, "fr-FR"), u"New text");
  // The neighbouring string must keep its own translation.
  EXPECT_EQ(Text(1, "fr-FR"), u"Configuration de test");
}

TEST_F(StringLanguagesTest, IdZeroCreatesOneStringForAllLanguages) {
  const EFI_STRING_ID id = SetStringInAllLanguages(handle_, 0, u"Created");
  ASSERT_NE(id, 0);
  // Ids 1 and 2 are taken, so a new string must not reuse them.
  EXPECT_NE(id, 1);
  EXPECT_NE(id, 2);
  EXPECT_EQ(Text(id, "en-US"), u"Created");
  EXPECT_EQ(Text(id, "fr-FR"), u"Created");
}

TEST_F(StringLanguagesTest, UnknownStringOrListGivesZero) {
  // An unknown id is not created; just id 0 asks for that.
  EXPECT_EQ(SetStringInAllLanguages(handle_, 99, u"x"), 0);
  EXPECT_EQ(SetStringInAllLanguages(reinterpret_cast<EFI_HII_HANDLE>(0x1234), 1, u"x"), 0);
}

}  // namespace
