// The help command's name list: sorted without regard to case, equal names in the order
// they came.
#include <string>
#include <vector>

#include "help_command.h"
#include "efi_test/shell_hii_fixture.h"

namespace {

// Unpacks the list, which holds its names back to back, each with its own null, and is bounded by
// SizeInBytes alone. The offset counts bytes, hence the division before it is added to a CHAR16
// pointer.
std::vector<std::u16string> Names(const HelpNameList &list) {
  std::vector<std::u16string> names;
  for (UINTN offset = 0; offset < list.SizeInBytes;) {
    std::u16string name(list.Names + offset / sizeof(CHAR16));
    names.push_back(name);
    offset += (name.size() + 1) * sizeof(CHAR16);
  }
  return names;
}

class HelpNamesTest : public ShellHiiTest {};

TEST_F(HelpNamesTest, NamesAreKeptInCaselessOrder) {
  HelpNameList list{nullptr, 0};
  // "alias" comes before "ALIAS" in the input, so it must stay in front of it in the result,
  // although the two compare equal.
  for (const char16_t *name : {u"ver", u"Cls", u"alias", u"cd", u"help", u"ALIAS", u"type", u"cp"}) {
    ASSERT_EQ(InsertSortedName(&list, name), EFI_SUCCESS);
  }
  EXPECT_EQ(Names(list), (std::vector<std::u16string>{u"alias", u"ALIAS", u"cd", u"Cls", u"cp", u"help", u"type",
                                                      u"ver"}));
  // The names have 28 characters together, and the 8 nulls bring that to 36 CHAR16, or 72 bytes.
  EXPECT_EQ(list.SizeInBytes, (5 + 5 + 2 + 3 + 2 + 4 + 4 + 3 + 8) * sizeof(CHAR16));
  FreePool(list.Names);
}

TEST_F(HelpNamesTest, EmptyAndAbsentNamesAddNothing) {
  HelpNameList list{nullptr, 0};
  // A real name goes in first, so the two calls below show that an existing list is left unchanged
  // while they still report success.
  ASSERT_EQ(InsertSortedName(&list, u"ls"), EFI_SUCCESS);
  ASSERT_EQ(InsertSortedName(&list, u""), EFI_SUCCESS);
  ASSERT_EQ(InsertSortedName(&list, nullptr), EFI_SUCCESS);
  EXPECT_EQ(Names(list), std::vector<std::u16string>{u"ls"});
  EXPECT_EQ(list.SizeInBytes, 3 * sizeof(CHAR16));
  FreePool(list.Names);
}

TEST_F(HelpNamesTest, ANameAfterEveryOtherGoesAtTheEnd) {
  HelpNameList list{nullptr, 0};
  // The input is already sorted, so each name has to pass all those before it and land behind the
  // last null.
  for (const char16_t *name : {u"a", u"b", u"c", u"zz"}) ASSERT_EQ(InsertSortedName(&list, name), EFI_SUCCESS);
  EXPECT_EQ(Names(list), (std::vector<std::u16string>{u"a", u"b", u"c", u"zz"}));
  FreePool(list.Names);
}

}  // namespace
