// A script file becomes line records: 8-bit or UCS-2 text, numbered lines, dropped
// comment and empty lines.
#include <string>
#include <utility>
#include <vector>

#include "../../../shell/core/script/script_reader.h"
#include "base/pool.h"
#include "script_fixture.h"

namespace {

using Lines = std::vector<std::pair<UINT64, std::u16string>>;

class ScriptReaderTest : public ScriptFixture {
 protected:
  // The record lives on the stack, and both list heads are set up before reading because an
  // uninitialised head has no valid links to append to. Each line is copied out, unlinked and then
  // freed, text before record, so the pool check at the end of the test finds nothing left over.
  Lines Read(const std::string &bytes) {
    ScriptRecord record{};
    InitializeListHead(&record.Lines);
    InitializeListHead(&record.Variables);
    EXPECT_EQ(ReadScriptLines(OpenMemoryFile(bytes), record), EFI_SUCCESS);
    Lines lines;
    for (ScriptLine &line : LinesOf(record)) {
      lines.emplace_back(line.LineNumber, line.Text);
      EXPECT_EQ(line.LoopState, nullptr);
      EXPECT_FALSE(line.Reset);
      ScriptLineList::Remove(line);
      FreePool(line.Text);
      FreePool(&line);
    }
    return lines;
  }

  // UCS-2 little-endian bytes with the byte-order mark.
  static std::string Ucs2(const std::u16string &text) {
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
      // The low byte goes first: U+00E9 is written as E9 00.
      bytes += static_cast<char>(c & 0xFF);
      bytes += static_cast<char>(c >> 8);
    }
    return bytes;
  }
};

TEST_F(ScriptReaderTest, EightBitLinesKeepTheirNumbers) {
  Lines expected = {{1, u"echo one"}, {3, u"  # blanks before the hash: kept"}, {4, u":label"}, {6, u"echo last"}};
  EXPECT_EQ(Read("echo one\r\n# comment\r\n  # blanks before the hash: kept\n:label\n\necho last"), expected);
}

TEST_F(ScriptReaderTest, Ucs2FileWithByteOrderMark) {
  Lines expected = {{1, u"echo \u00e9t\u00e9"}, {3, u"endfor"}};
  EXPECT_EQ(Read(Ucs2(u"echo \u00e9t\u00e9\r\n\r\nendfor\r\n")), expected);
}

TEST_F(ScriptReaderTest, EightBitBytesAreWidened) {
  Lines expected = {{1, u"echo \u00e9"}};
  EXPECT_EQ(Read("echo \xE9\n"), expected);
}

TEST_F(ScriptReaderTest, OnlyCommentsGiveNoLines) {
  EXPECT_EQ(Read("# one\n#two\n\n"), Lines{});
  EXPECT_EQ(Read(""), Lines{});
}

}  // namespace
