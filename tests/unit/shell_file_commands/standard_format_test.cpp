// Columns of standard-format records as parse reads them, and values escaped as ls writes
// them, so that every value comes back as it was.
#include <gtest/gtest.h>

#include "base/globals.h"
#include "host/core.h"
#include "standard_format.h"

namespace {

// Gives each test its own core and points the globals at it, since the column and escape results
// are pool memory that is released through gBS.
class StandardFormatColumns : public ::testing::Test {
 protected:
  StandardFormatColumns() {
    gImageHandle = core_.PlatformImageHandle();
    gST = core_.SystemTable();
    gBS = gST->BootServices;
  }
  // The body runs before core_ is destroyed, so the globals are cleared while their tables still
  // exist.
  ~StandardFormatColumns() override {
    gImageHandle = nullptr;
    gST = nullptr;
    gBS = nullptr;
  }

  // The column, or a word for what the lookup says instead.
  static std::u16string Column(const char16_t *Line, UINT64 Index) {
    CHAR16 *value = nullptr;
    // The value is read and freed only for Found; the other outcomes return first, with words in
    // angle brackets that no expected column value uses.
    switch (ReadStandardFormatColumn(Line, Index, &value)) {
      case ColumnLookup::OneTooFew: return u"<one too few>";
      case ColumnLookup::Missing: return u"<missing>";
      case ColumnLookup::NoMemory: return u"<no memory>";
      case ColumnLookup::Found: break;
    }
    std::u16string text = value;
    gBS->FreePool(value);
    return text;
  }

  host::Core core_;
};

struct ColumnCase {
  const char *title;
  const char16_t *line;
  UINT64 index;
  const char16_t *expected;
};

// Columns count from 1, the table name included: the Date record has four, so index 5 is one too
// few and index 6 is missing. Keeping the two apart matters because the lookup reports them
// differently.
const ColumnCase ColumnCases[] = {
    {"the table name", u"Date,\"04\",\"08\",\"2026\"", 1, u"Date"},
    {"a column", u"Date,\"04\",\"08\",\"2026\"", 3, u"08"},
    {"the last column", u"Date,\"04\",\"08\",\"2026\"", 4, u"2026"},
    {"one past the last", u"Date,\"04\",\"08\",\"2026\"", 5, u"<one too few>"},
    {"further out", u"Date,\"04\",\"08\",\"2026\"", 6, u"<missing>"},
    {"column 0", u"Date,\"04\"", 0, u"<missing>"},
    {"escaped quote and caret", u"F,\"a^\"b^^c\",\"next\"", 2, u"a\"b^c"},
    {"an escaped quote does not end a column", u"F,\"a^\",\"b\",\"c\"", 3, u"c"},
    {"a comma inside the quotes does not end it", u"F,\"x,\",\"y\"", 2, u"x,"},
    {"a caret that escapes nothing stays", u"F,\"^a\"", 2, u"^a"},
    {"leading blanks before the quote", u"F,  \"v\"", 2, u"v"},
    {"an empty column", u"F,\"\",\"z\"", 2, u""},
};

TEST_F(StandardFormatColumns, AreFoundBetweenTheirQuotesWithEscapesResolved) {
  for (const ColumnCase &c : ColumnCases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(Column(c.line, c.index), c.expected);
  }
}

TEST_F(StandardFormatColumns, EscapedValuesReadBackUnchanged) {
  // The values include carets and quotes in awkward places: in "ends with ^" an unescaped caret
  // would escape the closing quote of its column.
  for (const char16_t *value : {u"plain", u"q\"uote", u"car^et", u"^\"^\"", u"ends with ^", u"50%N"}) {
    CHAR16 *escaped = EscapeStandardFormatValue(value);
    ASSERT_NE(escaped, nullptr);
    std::u16string line = u"T,\"" + std::u16string(escaped) + u"\",\"after\"";
    gBS->FreePool(escaped);
    EXPECT_EQ(Column(line.c_str(), 2), value);
    // Reading the next column as well shows that the escaped value ended at its own quote and did
    // not run on into the rest of the line.
    EXPECT_EQ(Column(line.c_str(), 3), u"after");
  }
}

TEST_F(StandardFormatColumns, RecordsBelongToATableByTheirWholeFirstColumn) {
  EXPECT_TRUE(IsRecordOfTable(u"FileInfo,\"x\"", u"FileInfo"));
  // A shared beginning is not enough and case counts, so "File" and "fileinfo" both fail to claim
  // a FileInfo record.
  EXPECT_FALSE(IsRecordOfTable(u"FileInfo,\"x\"", u"File"));
  EXPECT_FALSE(IsRecordOfTable(u"FileInfo,\"x\"", u"fileinfo"));
  EXPECT_TRUE(IsTableStartLine(u"ShellCommand,\"ls\""));
  EXPECT_FALSE(IsTableStartLine(u"ShellCommands,\"ls\""));
}

}  // namespace
