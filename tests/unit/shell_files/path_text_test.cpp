// Shell path clean-up and walking up a path.
#include <gtest/gtest.h>

#include <string>

#include "efi_test/case_names.h"
#include "shell/path_text.h"

namespace {

// One row of the clean-up table: a path as typed and the text it must become.
struct NormalizeCase {
  std::u16string input;
  std::u16string expected;
};

class NormalizePathTest : public ::testing::TestWithParam<NormalizeCase> {};

TEST_P(NormalizePathTest, GivesTheCleanPath) {
  std::u16string text = GetParam().input;
  // The path is edited in place, so the test works on its own copy. The first row goes from
  // "fs0:/a/./b/../c//" to "fs0:\a\.\b\..\c\\", then loses "\.\" and "\b\..", and ends as
  // "fs0:\a\c\" once the doubled separator is joined.
  NormalizePath(text.data());
  // Going through c_str() measures the text up to its new null; the string object still has its
  // old length.
  EXPECT_EQ(std::u16string(text.c_str()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NormalizePathTest,
    ::testing::Values(
        // Slashes, "\.\", a trailing "\.", "\.." and doubled separators, in that order.
        NormalizeCase{u"fs0:/a/./b/../c//", u"fs0:\\a\\c\\"}, NormalizeCase{u"fs0:\\a\\.", u"fs0:\\a\\"},
        NormalizeCase{u"fs0:\\..", u"fs0:\\"}, NormalizeCase{u"fs0:\\a\\..", u"fs0:\\"},
        NormalizeCase{u"fs0:\\a\\b\\..\\..\\c", u"fs0:\\c"}, NormalizeCase{u"fs0:\\..\\x", u"fs0:\\x"},
        // A relative name loses the component with it, not only the "\..".
        NormalizeCase{u"a\\..\\b", u"b"}, NormalizeCase{u"x\\a\\..\\b", u"x\\b"},
        // "\.." glued to more text is a name, not a step up.
        NormalizeCase{u"fs0:\\a\\..b", u"fs0:\\a\\..b"}, NormalizeCase{u"\\", u"\\"}),
                         efi_test::NameBy<&NormalizeCase::input>);

// The cut flag is the expected return value; where it is false, the text must also stay as it was.
struct DropCase {
  std::u16string input;
  bool cut;
  std::u16string expected;
};

class DropLastPathComponentTest : public ::testing::TestWithParam<DropCase> {};

// A trailing separator belongs to the component before it, so "fs0:\efi\boot\" and "fs0:\efi\boot"
// both become "fs0:\efi\". At "fs0:\" or "fs0:" the answer is false, which lets a loop that walks
// upwards end.
TEST_P(DropLastPathComponentTest, WalksUpToTheRoot) {
  std::u16string text = GetParam().input;
  EXPECT_EQ(DropLastPathComponent(text.data()) != FALSE, GetParam().cut);
  EXPECT_EQ(std::u16string(text.c_str()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, DropLastPathComponentTest,
                         ::testing::Values(DropCase{u"fs0:\\efi\\boot\\", true, u"fs0:\\efi\\"},
                                           DropCase{u"fs0:\\efi\\boot", true, u"fs0:\\efi\\"},
                                           DropCase{u"fs0:efi", true, u"fs0:"},
                                           DropCase{u"fs0:\\", false, u"fs0:\\"},
                                           DropCase{u"fs0:", false, u"fs0:"}),
                         efi_test::NameBy<&DropCase::input>);

}  // namespace
