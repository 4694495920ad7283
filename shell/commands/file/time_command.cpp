// time: shows the platform clock's time with its zone and daylight flags, or sets the
// time, the zone ("-tz", minutes as UTC - local time takes them negated) and the daylight
// flags ("-d").
#include "base/globals.h"
#include "base/guards.h"
#include "base/pool.h"
#include "base/string.h"
#include "clock_text.h"
#include "file_commands.h"
#include "shell/number_text.h"

namespace {

constexpr const CHAR16 *CommandName = u"time";

const ArgSpec TimeFlags[] = {{u"-d", ArgValue}, {u"-tz", ArgValue}, {nullptr, ArgTableEnd}};

constexpr INT64 LargestZone = 1440;

VOID PrintTimeLine(const EFI_TIME &Time) {
  if (Time.TimeZone == EFI_UNSPECIFIED_TIMEZONE) {
    FileKit::Print(FileToken::TimeLocal, Time.Hour, Time.Minute, Time.Second);
    return;
  }
  ZoneOffsetText offset = ZoneOffsetOf(Time.TimeZone);
  FileKit::Print(FileToken::TimeWithOffset, Time.Hour, Time.Minute, Time.Second, offset.Sign, offset.Hours,
                   offset.Minutes);
}

VOID PrintDaylight(const EFI_TIME &Time) {
  switch (Time.Daylight) {
    case 0: FileKit::Print(FileToken::DaylightNotAffected); break;
    case 1: FileKit::Print(FileToken::DaylightAffected); break;
    case 2: FileKit::Print(FileToken::DaylightAdjusted); break;
    case 3: FileKit::Print(FileToken::DaylightAffectedAdjusted); break;
    default:
      FileKit::Print(FileToken::IncorrectValue, CommandName, u"gRT->GetTime", u"TheTime.Daylight",
                       static_cast<UINT32>(Time.Daylight));
      break;
  }
}

// The zone a "-tz" value names: 2047 for a beginning of "_local", else the value with an
// optional sign, within -1440..1440 (or 2047), checked before it is narrowed, negated.
BOOLEAN ReadZoneValue(const CHAR16 *Value, INT16 *Zone) {
  if (IsLocalZoneText(Value)) {
    *Zone = EFI_UNSPECIFIED_TIMEZONE;
    return TRUE;
  }
  BOOLEAN negative = *Value == u'-';
  const CHAR16 *digits = Value + ((*Value == u'-' || *Value == u'+') ? 1 : 0);
  UINT64 magnitude = TextToNumberOrMax(digits);
  if (*digits == 0 || magnitude == ~static_cast<UINT64>(0)) return FALSE;
  if (!negative && magnitude == EFI_UNSPECIFIED_TIMEZONE) {
    *Zone = EFI_UNSPECIFIED_TIMEZONE;
    return TRUE;
  }
  if (magnitude > LargestZone) return FALSE;
  INT64 value = negative ? -static_cast<INT64>(magnitude) : static_cast<INT64>(magnitude);
  *Zone = static_cast<INT16>(-value);
  return TRUE;
}

// Only 0, 1 and 3 are daylight flags a user sets.
BOOLEAN ReadDaylightValue(const CHAR16 *Value, UINT8 *Daylight) {
  if (*Value == u'-') return FALSE;
  UINT64 value = TextToNumberOrMax(Value);
  if (value != 0 && value != 1 && value != 3) return FALSE;
  *Daylight = static_cast<UINT8>(value);
  return TRUE;
}

// Hour, minute and (when given) second from "hh:mm[:ss]"; the seconds default to 0, an
// empty part stays all ones (which the clock refuses), a value above a field's width is
// refused.
BOOLEAN ReadTimeText(const CHAR16 *Text, EFI_TIME *Time) {
  PoolPtr<CHAR16> copy(StrDuplicate(Text));
  if (!copy) return FALSE;
  UINT8 *fields[] = {&Time->Hour, &Time->Minute, &Time->Second};
  Time->Hour = 0xFF;
  Time->Minute = 0xFF;
  Time->Second = 0;
  CHAR16 *part = copy.Get();
  for (UINT8 *field : fields) {
    if (part == nullptr) break;
    CHAR16 *colon = StrChr(part, u':');
    if (colon != nullptr) *colon = 0;
    if (*part != 0) {
      UINT64 value = TextToNumberOrMax(part);
      if (value > 0xFF) return FALSE;
      *field = static_cast<UINT8>(value);
    }
    part = colon != nullptr ? colon + 1 : nullptr;
  }
  return TRUE;
}

SHELL_STATUS SetClock(const CommandArgs &Args) {
  const CHAR16 *text = Args.At(1);
  const CHAR16 *zone_text = Args.Value(u"-tz");
  const CHAR16 *daylight_text = Args.Value(u"-d");
  INT16 zone = 0;
  UINT8 daylight = 0;
  if (Args.Has(u"-tz")) {
    if (zone_text == nullptr) {
      FileKit::Print(FileToken::MissingFlagValue, CommandName, u"-tz");
      return SHELL_INVALID_PARAMETER;
    }
    if (!ReadZoneValue(zone_text, &zone)) {
      FileKit::Print(FileToken::BadFlagValue, CommandName, zone_text, u"-tz");
      return SHELL_INVALID_PARAMETER;
    }
  }
  if (daylight_text != nullptr && !ReadDaylightValue(daylight_text, &daylight)) {
    FileKit::Print(FileToken::BadFlagValue, CommandName, daylight_text, u"-d");
    return SHELL_INVALID_PARAMETER;
  }
  const CHAR16 *shown = text != nullptr ? text : zone_text != nullptr ? zone_text : daylight_text;
  if (text != nullptr && !IsClockText(text, u':', 1, 2, FALSE)) {
    FileKit::Print(FileToken::InvalidArgument, CommandName, text);
    return SHELL_INVALID_PARAMETER;
  }
  EFI_TIME time{};
  BOOLEAN good = !EFI_ERROR(ReadClock(CommandName, &time));
  // Without a time text the clock keeps its time: only the zone or the flags change.
  if (good && text != nullptr) good = ReadTimeText(text, &time);
  if (good) {
    if (zone_text != nullptr) time.TimeZone = zone;
    if (daylight_text != nullptr) time.Daylight = daylight;
    good = !EFI_ERROR(gRT->SetTime(&time));
  }
  if (!good) {
    FileKit::Print(FileToken::InvalidArgument, CommandName, shown);
    return SHELL_INVALID_PARAMETER;
  }
  return SHELL_SUCCESS;
}

}  // namespace

SHELL_STATUS EFIAPI TimeCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  CommandArgs args;
  SHELL_STATUS status = SHELL_SUCCESS;
  if (!FileKit::Start({CommandName, TimeFlags, true}, args, &status)) return status;
  if (args.Has(u"-?")) return SHELL_SUCCESS;
  EFI_TIME now{};
  if (EFI_ERROR(ReadClock(CommandName, &now))) return SHELL_DEVICE_ERROR;
  if (args.Count() > 1) {
    FileKit::Print(FileToken::TooManyArguments, CommandName);
    return SHELL_INVALID_PARAMETER;
  }
  if (args.Count() == 0 && !args.Has(u"-d") && !args.Has(u"-tz")) {
    PrintTimeLine(now);
    FileKit::Print(FileToken::LineEnd);
    return SHELL_SUCCESS;
  }
  if (args.Has(u"-d") && args.Value(u"-d") == nullptr) {
    PrintTimeLine(now);
    PrintDaylight(now);
    return SHELL_SUCCESS;
  }
  return SetClock(args);
}
