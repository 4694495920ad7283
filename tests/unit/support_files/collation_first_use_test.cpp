// CompareTextCaseless before the platform's Unicode Collation is installed, and after.
// A program of its own: the collation, once found, is kept for the program's life.
#include "host/unicode_collation.h"
#include "hosted_tables.h"
#include "support/collation.h"

namespace {

int Sign(INTN value) { return value < 0 ? -1 : value > 0 ? 1 : 0; }

int Compare(const CHAR16 *a, const CHAR16 *b) { return Sign(CompareTextCaseless(&a, &b)); }

class CollationFirstUseTest : public HostedTablesTest {};

TEST_F(CollationFirstUseTest, ComparesFoldingAToZUntilTheCollationIsThere) {
  EXPECT_EQ(Compare(u"Shell", u"sHELL"), 0);
  EXPECT_EQ(Compare(u"abc", u"ABD"), -1);
  EXPECT_NE(Compare(u"caf\u00c9", u"caf\u00e9"), 0);  // only A-Z and a-z fold
  host::UnicodeCollation collation(gBS);
  EXPECT_EQ(Compare(u"caf\u00c9", u"caf\u00e9"), 0);
}

}  // namespace
