// Clock texts as date, time and timezone accept them, the zone offset as they show it and
// the table of zones timezone knows.
#include <gtest/gtest.h>

#include "clock_text.h"

namespace {

// One text with the verdict IsClockText must give it; min and max bound the number of separators,
// so "17:04:05" passes with 1 to 2 and "1:2:3:4", with three, does not, and sign permits one
// leading minus.
struct ClockTextCase {
  const char16_t *text;
  CHAR16 separator;
  UINTN min;
  UINTN max;
  bool sign;
  bool accepted;
};

// A trailing separator is accepted, as in "8/4/", because digits need not follow the last one, but
// a text may not begin with a separator.
const ClockTextCase ClockTextCases[] = {
    {u"8/4/97", u'/', 2, 2, false, true},   {u"8/4", u'/', 2, 2, false, false},
    {u"8/4/", u'/', 2, 2, false, true},     {u"/8/4", u'/', 2, 2, false, false},
    {u"8/4/9a", u'/', 2, 2, false, false},  {u"17:04", u':', 1, 2, false, true},
    {u"17:04:05", u':', 1, 2, false, true}, {u"17", u':', 1, 2, false, false},
    {u"1:2:3:4", u':', 1, 2, false, false}, {u"-7:00", u':', 1, 1, true, true},
    {u"-7:00", u':', 1, 1, false, false},   {u"--7:00", u':', 1, 1, true, false},
    {u"", u':', 1, 1, true, false},
};

TEST(IsClockText, WantsADigitFirstThenDigitsAndSeparators) {
  for (const ClockTextCase &c : ClockTextCases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    EXPECT_EQ(IsClockText(c.text, c.separator, c.min, c.max, c.sign), c.accepted);
  }
}

TEST(ZoneOffset, ShowsLocalTimeAheadOfUtcAsPlus) {
  // The zone is the minutes added to local time to reach UTC, so the shown sign is the opposite
  // one: -330 is 5 x 60 + 30 minutes ahead.
  ZoneOffsetText ahead = ZoneOffsetOf(-330);
  EXPECT_EQ(std::u16string(ahead.Sign), u"+");
  EXPECT_EQ(ahead.Hours, 5u);
  EXPECT_EQ(ahead.Minutes, 30u);
  ZoneOffsetText behind = ZoneOffsetOf(480);
  EXPECT_EQ(std::u16string(behind.Sign), u"-");
  EXPECT_EQ(behind.Hours, 8u);
  EXPECT_EQ(behind.Minutes, 0u);
  EXPECT_EQ(std::u16string(ZoneOffsetOf(0).Sign), u"+");
}

TEST(TimeZoneTable, HoldsTheZonesInListOrderWithTheirTokens) {
  EXPECT_EQ(TimeZoneTable[0].TimeZone, 720);
  EXPECT_EQ(TimeZoneTable[0].Token, 62);
  EXPECT_EQ(TimeZoneTable[35].TimeZone, EFI_UNSPECIFIED_TIMEZONE);
  EXPECT_EQ(TimeZoneTable[35].Token, 97);
  // Tokens rise by one per row without gaps, from 62 to 97, so a row put in between would shift
  // the tokens after it.
  for (size_t i = 0; i < 36; ++i) EXPECT_EQ(TimeZoneTable[i].Token, 62 + i);
  ASSERT_NE(FindTimeZoneRow(-345), nullptr);
  EXPECT_EQ(FindTimeZoneRow(-345)->Token, 85);
  // Only an exact zone has a row; -331 is not rounded to a neighbour.
  EXPECT_EQ(FindTimeZoneRow(-331), nullptr);
}

TEST(LocalZoneText, IsABeginningOfLocalAsLongAsTheText) {
  EXPECT_TRUE(IsLocalZoneText(u"_local"));
  EXPECT_TRUE(IsLocalZoneText(u"_LOC"));
  EXPECT_TRUE(IsLocalZoneText(u"_"));
  EXPECT_FALSE(IsLocalZoneText(u"_localx"));
  EXPECT_FALSE(IsLocalZoneText(u"local"));
  // The empty text begins every word, yet it is refused: at least the underscore must be there.
  EXPECT_FALSE(IsLocalZoneText(u""));
}

}  // namespace
