// Clock texts, the clock read and the zone table.
#include "clock_text.h"

#include "base/globals.h"
#include "base/string.h"
#include "file_commands.h"

// Checks the shape of typed clock texts, reads the platform clock, and turns zone offsets in
// minutes into display parts or table rows. The rows run from 720 down to -840 with the
// unspecified zone last, and FindTimeZoneRow searches them in that order.
const TimeZoneRow TimeZoneTable[36] = {
    {720, 62},  {660, 63},  {600, 64},  {540, 65},  {480, 66},  {420, 67},  {360, 68},  {300, 69},
    {270, 70},  {240, 71},  {210, 72},  {180, 73},  {120, 74},  {60, 75},   {0, 76},    {-60, 77},
    {-120, 78}, {-180, 79}, {-210, 80}, {-240, 81}, {-270, 82}, {-300, 83}, {-330, 84}, {-345, 85},
    {-360, 86}, {-390, 87}, {-420, 88}, {-480, 89}, {-540, 90}, {-570, 91}, {-600, 92}, {-660, 93},
    {-720, 94}, {-780, 95}, {-840, 96}, {EFI_UNSPECIFIED_TIMEZONE, 97},
};

BOOLEAN IsClockText(const CHAR16 *Text, CHAR16 Separator, UINTN MinSeparators, UINTN MaxSeparators,
                    BOOLEAN AllowSign) {
  if (Text == nullptr) return FALSE;
  if (AllowSign && *Text == u'-') ++Text;
  // The first character must be a digit, so an empty text, a lone "-" and "/31/2024" fail. Later
  // parts may be empty: "12//2024" passes with two separators.
  if (*Text < u'0' || *Text > u'9') return FALSE;
  UINTN separators = 0;
  for (; *Text != 0; ++Text) {
    if (*Text == Separator) {
      ++separators;
    } else if (*Text < u'0' || *Text > u'9') {
      return FALSE;
    }
  }
  return separators >= MinSeparators && separators <= MaxSeparators;
}

EFI_STATUS ReadClock(const CHAR16 *CommandName, EFI_TIME *Time) {
  EFI_STATUS status = gRT->GetTime(Time, nullptr);
  if (EFI_ERROR(status)) FileKit::Print(FileToken::FunctionFailed, CommandName, u"gRT->GetTime", status);
  return status;
}

ZoneOffsetText ZoneOffsetOf(INT16 TimeZone) {
  // Zone -330 gives "+", 5 and 30. The negation is done in int, so even the lowest INT16 does not
  // overflow.
  UINT32 magnitude = static_cast<UINT32>(TimeZone < 0 ? -TimeZone : TimeZone);
  return {TimeZone <= 0 ? u"+" : u"-", magnitude / 60, magnitude % 60};
}

const TimeZoneRow *FindTimeZoneRow(INT64 TimeZone) {
  for (const TimeZoneRow &row : TimeZoneTable) {
    // The comparison is done in 64 bits, so 65536 is not cut down to match zone 0.
    if (row.TimeZone == TimeZone) return &row;
  }
  return nullptr;
}

BOOLEAN IsLocalZoneText(const CHAR16 *Text) {
  UINTN length = StrLen(Text);
  return length > 0 && length <= 6 && StrniCmp(Text, u"_local", length) == 0;
}
