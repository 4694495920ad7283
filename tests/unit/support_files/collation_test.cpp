// CompareTextCaseless through the platform's Unicode Collation.
#include "host/unicode_collation.h"
#include "hosted_tables.h"
#include "support/collation.h"
#include "support/sort.h"

namespace {

// The tests install a hosted Unicode Collation in gBS, then call CompareTextCaseless directly or
// hand it to a sort as its comparator. Like a sort comparator, it takes pointers to the elements,
// here string pointers, so Compare passes the addresses of its own parameters. Sign cuts the
// result to -1, 0 or 1.
int Sign(INTN value) { return value < 0 ? -1 : value > 0 ? 1 : 0; }

int Compare(const CHAR16 *a, const CHAR16 *b) { return Sign(CompareTextCaseless(&a, &b)); }

class CollationTest : public HostedTablesTest {};

TEST_F(CollationTest, UsesThePlatformCollation) {
  host::UnicodeCollation collation(gBS);
  EXPECT_EQ(Compare(u"Shell", u"sHELL"), 0);
  EXPECT_EQ(Compare(u"caf\u00c9", u"caf\u00e9"), 0);  // Latin-1 folds in the platform's table
  EXPECT_EQ(Compare(u"abc", u"ABD"), -1);
  EXPECT_EQ(Compare(u"b", u"A"), 1);
}

TEST_F(CollationTest, SortsTextsAsTheComparator) {
  host::UnicodeCollation collation(gBS);
  const CHAR16 *texts[] = {u"gamma", u"Beta", u"alpha", u"ALPHA2"};
  // Working space for one element, so it has the element type.
  const CHAR16 *scratch;
  SortByPartition(texts, 4, sizeof(const CHAR16 *), CompareTextCaseless, &scratch);
  EXPECT_EQ(std::u16string(texts[0]), u"alpha");
  EXPECT_EQ(std::u16string(texts[1]), u"ALPHA2");
  EXPECT_EQ(std::u16string(texts[2]), u"Beta");
  EXPECT_EQ(std::u16string(texts[3]), u"gamma");
}

}  // namespace
