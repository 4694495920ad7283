// The text editor's lines: how file bytes split into lines and line ends, how lines are
// written back (a line without its own end takes the one before it, CR LF at first), and
// a join that finds no pool leaving both lines as they were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editors/text_buffer.h"
#include "efi_test/boot_services_fake.h"

// Stand-in for the status bar: nothing here draws.
EFI_STATUS SetStatusText(const CHAR16 *) { return EFI_SUCCESS; }

namespace {

// Splits file bytes into lines, writes lines back as bytes and edits them in place, comparing
// plain copies of the text and line end. The lines hang in the global gFileBuffer, which the
// fixture resets and points at a list head of its own. Pool memory comes from a fake that counts
// live blocks and can be told to fail, so leaks and out-of-memory paths are tested too.
struct Line {
  std::u16string text;
  UINT32 end;
  bool operator==(const Line &) const = default;
};

class TextLines : public testing::Test {
 protected:
  // The fake goes in before a line can be allocated, and the list head is initialised as an empty
  // ring before gFileBuffer refers to it.
  TextLines() {
    efitest::BootServicesFake::Install();
    gFileBuffer = FileBuffer{};
    InitializeListHead(&head_);
    gFileBuffer.ListHead = &head_;
  }
  // The order matters: the lines go back to the fake, then its block count must be zero, and only
  // then is it removed.
  ~TextLines() override {
    FreeAllLines();
    EXPECT_EQ(efitest::BootServicesFake::LiveBlocks(), 0u);
    efitest::BootServicesFake::Remove();
  }
  std::vector<Line> Read() const {
    std::vector<Line> lines;
    // The length comes from Size, so the copy does not rely on a terminator.
    for (EditLine &line : Lines()) lines.push_back({std::u16string(line.Text, line.Size), line.End});
    return lines;
  }
  // Appends a line as a loaded file would have it, keeping LineCount and FirstLine in step with
  // the list. Use it while allocations succeed, as the new line is linked in at once.
  EditLine *Add(const std::u16string &Text, UINT32 End) {
    EditLine *line = NewLine(Text.data(), Text.size(), End);
    Lines().InsertTail(*line);
    ++gFileBuffer.LineCount;
    if (gFileBuffer.FirstLine == nullptr) gFileBuffer.FirstLine = line;
    return line;
  }
  std::string Written() {
    // Gathers the output across however many Write calls it arrives in.
    struct Collect : TextWriter {
      EFI_STATUS Write(const VOID *Data, UINTN Size) override {
        out.append(static_cast<const char *>(Data), Size);
        return EFI_SUCCESS;
      }
      std::string out;
    } collect;
    EXPECT_EQ(WriteTextLines(collect), EFI_SUCCESS);
    return collect.out;
  }
  LIST_ENTRY head_;
};

// The name becomes part of the test's name, so it must be unique and made of letters and digits.
// The bytes are a std::string because they may contain zeros.
struct SplitCase {
  const char *name;
  std::string bytes;
  std::vector<Line> lines;
  UINT32 type;
};

class Splits : public TextLines, public testing::WithParamInterface<SplitCase> {};

TEST_P(Splits, IntoLinesWithTheirEnds) {
  UINT32 type = 0;
  const std::string &bytes = GetParam().bytes;
  ASSERT_EQ(SplitTextIntoLines(reinterpret_cast<const UINT8 *>(bytes.data()), bytes.size(), &type), EFI_SUCCESS);
  EXPECT_EQ(type, GetParam().type);
  EXPECT_EQ(Read(), GetParam().lines);
  EXPECT_EQ(gFileBuffer.LineCount, GetParam().lines.size());
}

// CR LF is one end, so "a\r\n\nb" has an empty line between a and b. A file that finishes with a
// line end gets an empty last line, while an empty file has none. In the Ucs2 row the bytes 41 01
// make 0x0141, low byte first; its literal is split because \xFE would otherwise take the A as
// another hexadecimal digit.
INSTANTIATE_TEST_SUITE_P(
    Files, Splits,
    testing::Values(SplitCase{"NoEnd", "abc", {{u"abc", LineEndNone}}, FileTypeAscii},
                    SplitCase{"Lf", "abc\n", {{u"abc", LineEndLf}, {u"", LineEndNone}}, FileTypeAscii},
                    SplitCase{"CrLfLfNone", "a\r\n\nb", {{u"a", LineEndCrLf}, {u"", LineEndLf}, {u"b", LineEndNone}},
                              FileTypeAscii},
                    SplitCase{"LfCr", "a\n\r", {{u"a", LineEndLfCr}, {u"", LineEndNone}}, FileTypeAscii},
                    SplitCase{"CrLast", "a\r", {{u"a", LineEndCr}, {u"", LineEndNone}}, FileTypeAscii},
                    SplitCase{"OneByteFF", "\xFF", {{u"\u00FF", LineEndNone}}, FileTypeAscii},
                    SplitCase{"Empty", "", {}, FileTypeAscii},
                    SplitCase{"Ucs2", std::string("\xFF\xFE" "A\x01\n\0", 6), {{u"\u0141", LineEndLf}, {u"", LineEndNone}},
                              FileTypeUnicode}),
    [](const testing::TestParamInfo<SplitCase> &info) { return std::string(info.param.name); });

TEST_F(TextLines, OddUcs2FileIsRefused) {
  UINT32 type = 0;
  // After the two-byte mark a single byte remains, half a UCS-2 character, so no line is made.
  const UINT8 bytes[] = {0xFF, 0xFE, 0x61};
  EXPECT_EQ(SplitTextIntoLines(bytes, sizeof bytes, &type), EFI_LOAD_ERROR);
  EXPECT_TRUE(Read().empty());
}

TEST_F(TextLines, APoolFailureKeepsTheLinesReadSoFar) {
  UINT32 type = 0;
  const std::string bytes = "one\ntwo\nthree\n";
  // Two blocks a line (record and text): the third line's record fails.
  efitest::BootServicesFake::FailAllocationAfter(4);
  EXPECT_EQ(SplitTextIntoLines(reinterpret_cast<const UINT8 *>(bytes.data()), bytes.size(), &type),
            EFI_OUT_OF_RESOURCES);
  efitest::BootServicesFake::FailAllocationAfter(-1);
  EXPECT_EQ(Read(), (std::vector<Line>{{u"one", LineEndLf}, {u"two", LineEndLf}}));
}

// With no end before it, a gets CR LF. Then c takes the LF of b, d uses its own CR, and the LF
// stored with e is dropped.
TEST_F(TextLines, LinesWithoutAnEndTakeTheOneBefore) {
  gFileBuffer.FileType = FileTypeAscii;
  Add(u"a", LineEndNone);
  Add(u"b", LineEndLf);
  Add(u"c", LineEndNone);
  Add(u"d", LineEndCr);
  Add(u"e", LineEndLf);  // the last line gets no end
  EXPECT_EQ(Written(), "a\r\nb\nc\nd\re");
}

TEST_F(TextLines, Ucs2IsWrittenLowByteFirstAfterTheMark) {
  gFileBuffer.FileType = FileTypeUnicode;
  Add(u"\u0141", LineEndNone);
  Add(u"", LineEndNone);
  // Eight bytes: the mark, 41 01 for the letter, then CR and LF at two bytes each. The empty last
  // line adds nothing.
  EXPECT_EQ(Written(), std::string("\xFF\xFE" "A\x01\r\0\n\0", 8));
}

TEST_F(TextLines, ALineLongerThanTheWriteBlockIsWrittenWhole) {
  gFileBuffer.FileType = FileTypeUnicode;
  const std::u16string big(0x180000, u'x');  // 3 MiB of UCS-2
  Add(big, LineEndLf);
  Add(u"y", LineEndNone);
  const std::string out = Written();
  // Two bytes of mark, the long text, two for its LF and two for the y.
  ASSERT_EQ(out.size(), 2 + big.size() * 2 + 2 + 2);
  EXPECT_EQ(out.substr(out.size() - 4), std::string("\n\0y\0", 4));
}

TEST_F(TextLines, AJoinWithoutPoolLeavesBothLines) {
  EditLine *first = Add(u"ab", LineEndLf);
  EditLine *second = Add(u"cd", LineEndNone);
  efitest::BootServicesFake::FailAllocations(true);
  EXPECT_EQ(JoinWithNextLine(first, second), EFI_OUT_OF_RESOURCES);
  efitest::BootServicesFake::FailAllocations(false);
  EXPECT_EQ(Read(), (std::vector<Line>{{u"ab", LineEndLf}, {u"cd", LineEndNone}}));
  ASSERT_EQ(JoinWithNextLine(first, second), EFI_SUCCESS);
  // The join copies the text of the second line but leaves that line in the list, so the caller
  // unlinks it and then frees it. The joined line keeps the LF of the first.
  LineList::Remove(*second);
  FreeLine(second);
  EXPECT_EQ(Read(), (std::vector<Line>{{u"abcd", LineEndLf}}));
}

TEST_F(TextLines, DeleteCharAtMovesTheRestLeft) {
  EditLine *line = Add(u"abc", LineEndNone);
  // Positions count from 1, so 2 removes the b.
  DeleteCharAt(line, 2);
  EXPECT_EQ(Read(), (std::vector<Line>{{u"ac", LineEndNone}}));
  DeleteCharAt(line, 3);  // past the end: nothing
  EXPECT_EQ(line->Size, 2u);
}

}  // namespace
