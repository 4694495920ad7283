// Reading text lines from files in both encodings, and growing strings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosted_shell_fixture.h"
#include "shell/client_files.h"
#include "shell/client_library.h"
#include "support/file.h"

namespace {

// A read-only file over bytes held by the test.
struct MemoryFile {
  EFI_FILE_PROTOCOL protocol{};  // first: This leads back to the record
  std::vector<UINT8> bytes;
  UINT64 position = 0;

  // Four callbacks are filled in and the rest of the protocol stays null, so the code under test
  // may only read, seek and ask for information through this file.
  explicit MemoryFile(std::vector<UINT8> content) : bytes(std::move(content)) {
    protocol.Revision = EFI_FILE_PROTOCOL_REVISION;
    protocol.Read = Read;
    protocol.GetPosition = GetPosition;
    protocol.SetPosition = SetPosition;
    protocol.GetInfo = GetInfo;
  }
  // The cast holds only while protocol is the first member, because a callback is handed nothing
  // but the address of that member.
  static MemoryFile *From(EFI_FILE_PROTOCOL *This) { return reinterpret_cast<MemoryFile *>(This); }
  static EFI_STATUS EFIAPI Read(EFI_FILE_PROTOCOL *This, UINTN *size, VOID *buffer) {
    MemoryFile *file = From(This);
    UINTN left = file->bytes.size() - file->position;
    // A read at the end gives zero bytes with EFI_SUCCESS, as UEFI files do, so the end of the
    // file shows in the size and not in the status.
    if (*size > left) *size = left;
    std::copy_n(file->bytes.begin() + file->position, *size, static_cast<UINT8 *>(buffer));
    file->position += *size;
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI GetPosition(EFI_FILE_PROTOCOL *This, UINT64 *position) {
    *position = From(This)->position;
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI SetPosition(EFI_FILE_PROTOCOL *This, UINT64 position) {
    From(This)->position = position;
    return EFI_SUCCESS;
  }
  // Follows the usual two-call pattern: a buffer that is too small gets the needed size back, and
  // the caller tries again. The two extra bytes are the null of an empty file name behind the
  // fixed part.
  static EFI_STATUS EFIAPI GetInfo(EFI_FILE_PROTOCOL *This, const EFI_GUID *, UINTN *size, VOID *buffer) {
    if (*size < SIZE_OF_EFI_FILE_INFO + 2) {
      *size = SIZE_OF_EFI_FILE_INFO + 2;
      return EFI_BUFFER_TOO_SMALL;
    }
    auto *info = static_cast<EFI_FILE_INFO *>(buffer);
    *info = EFI_FILE_INFO{};
    info->Size = SIZE_OF_EFI_FILE_INFO + 2;
    info->FileSize = From(This)->bytes.size();
    return EFI_SUCCESS;
  }
};

// Puts the FF FE mark first and then each character with its low byte leading, so u"a" becomes FF
// FE 61 00.
std::vector<UINT8> Ucs2WithMark(const std::u16string &text) {
  std::vector<UINT8> bytes = {0xFF, 0xFE};
  for (char16_t c : text) {
    bytes.push_back(static_cast<UINT8>(c));
    bytes.push_back(static_cast<UINT8>(c >> 8));
  }
  return bytes;
}

// One byte per character and no mark in front; the tests expect such a file to be reported as
// ASCII.
std::vector<UINT8> Narrow8(const std::string &text) { return std::vector<UINT8>(text.begin(), text.end()); }

class LineReaderTest : public HostedShellTest {
 protected:
  LineReaderTest() {
    // The operations are bound by position, so their order has to follow the members of
    // ClientFileOperations. gClient is global, which is why the destructor puts an empty binding
    // back before the next test.
    gClient.FileOps = ClientFileOperations{GetFileInfo, SetFileInfo,     ReadFile,        WriteFile, CloseFileChecked,
                                           DeleteFile,  GetFilePosition, SetFilePosition, FlushFile, GetFileSize};
  }
  ~LineReaderTest() override { gClient = ClientBinding{}; }

  // Every line ReadLineAlloc gives, up to its null.
  static std::vector<std::u16string> AllLines(MemoryFile &file, BOOLEAN *ascii) {
    std::vector<std::u16string> lines;
    // The limit keeps a reader that never returns null from hanging the test. It also means that a
    // file given to this helper must have fewer than 20 lines, or the result is cut without
    // notice.
    for (int guard = 0; guard < 20; ++guard) {
      CHAR16 *line = ReadLineAlloc(&file.protocol, ascii);
      if (line == nullptr) break;
      lines.push_back(line);
      // Each line is a pool allocation that belongs to the caller; push_back has already copied
      // the text, so it can go now.
      gBS->FreePool(line);
    }
    return lines;
  }
};

TEST_F(LineReaderTest, ReadsUcs2LinesAndALastLineWithoutLineFeed) {
  MemoryFile file(Ucs2WithMark(u"a\r\nb"));
  // Starts as the opposite of the expected answer, so the check below fails if the reader leaves
  // the flag untouched.
  BOOLEAN ascii = TRUE;
  EXPECT_EQ(AllLines(file, &ascii), (std::vector<std::u16string>{u"a", u"b"}));
  EXPECT_FALSE(ascii);
}

TEST_F(LineReaderTest, ALoneByteAtTheEndOfAUcs2FileIsNoCharacter) {
  std::vector<UINT8> bytes = Ucs2WithMark(u"echo first\r\necho second");
  // Makes the byte count odd: the last byte is half a character and must neither lengthen "echo
  // second" nor become a line of its own.
  bytes.push_back('e');
  MemoryFile file(bytes);
  BOOLEAN ascii = TRUE;
  EXPECT_EQ(AllLines(file, &ascii), (std::vector<std::u16string>{u"echo first", u"echo second"}));
  // Here the stray byte follows a finished line, so the reader has to report the end and not a
  // second, empty line.
  MemoryFile alone(Ucs2WithMark(u"x\r\n"));
  alone.bytes.push_back('y');
  EXPECT_EQ(AllLines(alone, &ascii), (std::vector<std::u16string>{u"x"}));
}

TEST_F(LineReaderTest, ReadsEightBitLinesWithEmptyOnesBetween) {
  // Two line feeds in a row give an empty line, while both carriage returns before a line feed are
  // dropped from "third line".
  MemoryFile file(Narrow8("first\n\nthird line\r\r\nlast"));
  BOOLEAN ascii = FALSE;
  EXPECT_EQ(AllLines(file, &ascii), (std::vector<std::u16string>{u"first", u"", u"third line", u"last"}));
  EXPECT_TRUE(ascii);
}

TEST_F(LineReaderTest, LinesLongerThanAReadBlockStayWhole) {
  // 1500 characters take 1500 bytes in the narrow file and 3000 in the UCS-2 one. The short line
  // between the long ones shows that reading resumes right behind the line feed, whatever was read
  // ahead.
  const std::string longer(1500, 'x');
  MemoryFile narrow(Narrow8(longer + "\r\nshort\n" + longer));
  BOOLEAN ascii = FALSE;
  const std::u16string wide(longer.begin(), longer.end());
  EXPECT_EQ(AllLines(narrow, &ascii), (std::vector<std::u16string>{wide, u"short", wide}));
  MemoryFile ucs2(Ucs2WithMark(wide + u"\nshort\n" + wide));
  EXPECT_EQ(AllLines(ucs2, &ascii), (std::vector<std::u16string>{wide, u"short", wide}));
  EXPECT_FALSE(ascii);
}

TEST_F(LineReaderTest, AnEmptyFileHasNoLines) {
  MemoryFile empty(std::vector<UINT8>{});
  BOOLEAN ascii = FALSE;
  EXPECT_TRUE(AllLines(empty, &ascii).empty());
  // The file is not empty here, but its two bytes are only the mark, which must not count as a
  // line.
  MemoryFile markOnly(Ucs2WithMark(u""));
  EXPECT_TRUE(AllLines(markOnly, &ascii).empty());
}

TEST_F(LineReaderTest, ASmallBufferAsksForRoomWithTheTerminator) {
  MemoryFile file(Narrow8("abcdef\nxy\n"));
  BOOLEAN ascii = FALSE;
  // Room for three characters and the null.
  CHAR16 buffer[4] = {};
  UINTN size = sizeof(buffer);
  EXPECT_EQ(ReadLineInto(&file.protocol, buffer, &size, FALSE, &ascii), EFI_BUFFER_TOO_SMALL);
  // The size comes back in bytes: six characters of "abcdef" and the null make 7 * 2 = 14.
  EXPECT_EQ(size, 7 * sizeof(CHAR16));
  EXPECT_EQ(file.position, 0U);  // back at the line's start

  // Cut to what fits, the rest of the line passed over.
  size = sizeof(buffer);
  // With truncation on, the status is still EFI_BUFFER_TOO_SMALL, but the buffer holds the first
  // three characters and the position has moved past the line feed. The next call therefore reads
  // "xy". The size is set again before each call because the call before may have changed it.
  EXPECT_EQ(ReadLineInto(&file.protocol, buffer, &size, TRUE, &ascii), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(std::u16string(buffer), u"abc");
  size = sizeof(buffer);
  EXPECT_EQ(ReadLineInto(&file.protocol, buffer, &size, FALSE, &ascii), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(buffer), u"xy");
}

using GrowStringTest = HostedShellTest;

TEST_F(GrowStringTest, KeepsTheTextWithoutACapacity) {
  CHAR16 *text = nullptr;
  ASSERT_NE(AppendGrowString(&text, nullptr, u"path", 0), nullptr);
  // A count of 0 appended the whole text above; 4 takes only ";fs0" from this one. The string is
  // passed by address because growing it may move it.
  ASSERT_NE(AppendGrowString(&text, nullptr, u";fs0:\\efi", 4), nullptr);
  EXPECT_EQ(std::u16string(text), u"path;fs0");
  gBS->FreePool(text);
}

TEST_F(GrowStringTest, GrowsWithACapacity) {
  CHAR16 *text = nullptr;
  UINTN capacity = 0;
  std::u16string expected;
  for (int i = 0; i < 50; ++i) {
    ASSERT_NE(AppendGrowString(&text, &capacity, u"ab", 0), nullptr);
    expected += u"ab";
  }
  EXPECT_EQ(std::u16string(text), expected);
  // The capacity is in bytes and includes the null: 50 * 2 characters and one more make 101. More
  // is allowed, since the buffer may grow ahead of need.
  EXPECT_GE(capacity, 101 * sizeof(CHAR16));
  gBS->FreePool(text);
}

}  // namespace
