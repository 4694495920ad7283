/*
 * Checks the lookup that turns a value into a line of text in a fixed buffer, using a small table
 * with a single key, a range and an overlong text. The lookup returns the key it was given, or
 * 0xFF when no row matches.
 */
#include <gtest/gtest.h>

#include <string>

#include "smbios_names.h"

namespace {

std::u16string Text(const CHAR16 *Buffer) { return std::u16string(reinterpret_cast<const char16_t *>(Buffer)); }

// A key with a high byte is a range, upper bound above lower: 0x2010 covers 0x10 to 0x20, both
// included.
const SmbiosValueName kRows[] = {
    {3, u" Three"},
    {static_cast<UINT16>(0x20 << 8 | 0x10), u" Sixteen to thirty-two"},
    // 70 characters: more than the buffer holds with its "\n".
    {7, u" 123456789 123456789 123456789 123456789 123456789 123456789 12345678"},
};

TEST(LookupValueName, AnExactKeyAndARange) {
  CHAR16 buffer[SmbiosValueNameRoom];
  EXPECT_EQ(LookupValueName(kRows, 3, buffer), 3);
  EXPECT_EQ(Text(buffer), u" Three\n");
  EXPECT_EQ(LookupValueName(kRows, 0x18, buffer), 0x18);
  EXPECT_EQ(Text(buffer), u" Sixteen to thirty-two\n");
  EXPECT_EQ(LookupValueName(kRows, 0x20, buffer), 0x20);
}

TEST(LookupValueName, NoMatchIsUndefined) {
  CHAR16 buffer[SmbiosValueNameRoom];
  EXPECT_EQ(LookupValueName(kRows, 4, buffer), 0xFF);
  EXPECT_EQ(Text(buffer), u"Undefined Value\n");
}

TEST(LookupValueName, ALongTextIsCutToLeaveRoomForTheLineEndAndTheNul) {
  CHAR16 buffer[SmbiosValueNameRoom + 1];
  buffer[SmbiosValueNameRoom] = 0x5A5A;  // a guard past the buffer's room
  // The lookup takes an array of exact size, so the larger buffer is viewed as one; its extra last
  // element then shows a write past the end.
  CHAR16(&room)[SmbiosValueNameRoom] = *reinterpret_cast<CHAR16(*)[SmbiosValueNameRoom]>(buffer);
  LookupValueName(kRows, 7, room);
  std::u16string text = Text(buffer);
  EXPECT_EQ(text.size(), SmbiosValueNameRoom - 1);
  EXPECT_EQ(text.back(), u'\n');
  EXPECT_EQ(text.substr(0, 64), std::u16string(reinterpret_cast<const char16_t *>(kRows[2].Text)).substr(0, 64));
  EXPECT_EQ(buffer[SmbiosValueNameRoom], 0x5A5A);
}

}  // namespace
