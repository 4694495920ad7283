// timezone: shows the platform clock's zone (with its place names under "-f"), lists the
// known zones ("-l") or sets one of them ("-s hh:mm", "-s _local").
#include "base/globals.h"
#include "base/guards.h"
#include "base/pool.h"
#include "base/string.h"
#include "clock_text.h"
#include "file_commands.h"
#include "shell/number_text.h"

namespace {

// Reads or changes the zone field of the platform clock, with TimeZoneTable deciding which zones
// are known. The main function rejects bad flag combinations, then hands over to SetZone, prints
// the table itself, or ends in ShowZone. Setting turns the text into signed minutes, looks them up
// in the table and writes the clock back with only its zone changed.
constexpr const CHAR16 *CommandName = u"timezone";

const ArgSpec TimezoneFlags[] = {
    {u"-l", ArgSwitch}, {u"-f", ArgSwitch}, {u"-s", ArgSignedTime}, {nullptr, ArgTableEnd}};

// No zone lies more than a day from UTC.
constexpr UINT64 LargestZoneHours = 24;
constexpr UINT64 LargestMinutes = 59;

// The zone of "[-]hh:mm" as the clock keeps it: local time ahead of UTC is negative, so
// "5:30" is -330 and "-5:30" is 330. Minutes and hours are checked before any arithmetic.
BOOLEAN ReadZoneText(const CHAR16 *Text, INT64 *Zone) {
  // The ':' found further down is overwritten without a null test, so a text without one must not
  // get past this check.
  if (!IsClockText(Text, u':', 1, 1, TRUE)) return FALSE;
  PoolPtr<CHAR16> copy(StrDuplicate(Text));
  if (!copy) return FALSE;
  BOOLEAN behind = copy[0] == u'-';
  CHAR16 *hours_text = copy.Get() + (behind ? 1 : 0);
  CHAR16 *colon = StrChr(hours_text, u':');
  *colon = 0;
  const CHAR16 *minutes_text = colon + 1;
  // Refuses an empty part on either side, such as "5:" or ":30".
  if (*hours_text == 0 || *minutes_text == 0) return FALSE;
  UINT64 hours = TextToNumberOrMax(hours_text);
  UINT64 minutes = TextToNumberOrMax(minutes_text);
  // Each part is limited on its own, so "24:59" passes with a magnitude of 1499. Whether such a
  // zone exists is left to the table lookup in SetZone.
  if (hours > LargestZoneHours || minutes > LargestMinutes) return FALSE;
  INT64 magnitude = static_cast<INT64>(hours * 60 + minutes);
  *Zone = behind ? magnitude : -magnitude;
  return TRUE;
}

SHELL_STATUS SetZone(const CHAR16 *Value) {
  // This start value is what "_local" stores, as that word skips the parsing below.
  INT64 zone = EFI_UNSPECIFIED_TIMEZONE;
  BOOLEAN good = IsLocalZoneText(Value);
  if (!good) {
    const TimeZoneRow *row = nullptr;
    // The order matters: the lookup needs a parsed zone, and the row may be read only once it is
    // known not to be null.
    good = ReadZoneText(Value, &zone) && (row = FindTimeZoneRow(zone)) != nullptr &&
           row->TimeZone != EFI_UNSPECIFIED_TIMEZONE;
  }
  EFI_TIME time{};
  // SetTime takes a whole record, so the current one is read first to keep the date, time and
  // daylight flags. The hour is not shifted: 10:00 stays 10:00 under the new zone.
  if (good) good = !EFI_ERROR(ReadClock(CommandName, &time));
  if (good) {
    time.TimeZone = static_cast<INT16>(zone);
    good = !EFI_ERROR(gRT->SetTime(&time));
  }
  if (!good) {
    FileKit::Print(FileToken::InvalidArgument, CommandName, Value);
    return SHELL_INVALID_PARAMETER;
  }
  return SHELL_SUCCESS;
}

SHELL_STATUS ShowZone(BOOLEAN Full) {
  EFI_TIME now{};
  if (EFI_ERROR(ReadClock(CommandName, &now))) return SHELL_DEVICE_ERROR;
  const TimeZoneRow *row = FindTimeZoneRow(now.TimeZone);
  if (now.TimeZone == EFI_UNSPECIFIED_TIMEZONE && !Full) {
    FileKit::Print(FileToken::ZoneLocal);
  } else if (row != nullptr && Full) {
    FileKit::Print(row->Token);
  } else {
    ZoneOffsetText offset = ZoneOffsetOf(now.TimeZone);
    FileKit::Print(FileToken::ZoneOffset, offset.Sign, offset.Hours, offset.Minutes);
    // With "-f", a zone that has no table row gets this line after its plain offset.
    if (row == nullptr && Full) FileKit::Print(FileToken::ZoneNoInformation);
  }
  return SHELL_SUCCESS;
}

}  // namespace

SHELL_STATUS EFIAPI TimezoneCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  CommandArgs args;
  SHELL_STATUS status = SHELL_SUCCESS;
  if (!FileKit::Start({CommandName, TimezoneFlags, true}, args, &status)) return status;
  if (args.Has(u"-?")) return SHELL_SUCCESS;
  if (args.Count() > 0) {
    FileKit::Print(FileToken::TooManyArguments, CommandName);
    return SHELL_INVALID_PARAMETER;
  }
  if (args.Has(u"-s")) {
    if (args.Has(u"-l") || args.Has(u"-f")) {
      FileKit::Print(FileToken::InvalidArgument, CommandName, u"-l or -f");
      return SHELL_INVALID_PARAMETER;
    }
    const CHAR16 *value = args.Value(u"-s");
    if (value == nullptr) {
      FileKit::Print(FileToken::MissingFlagValue, CommandName, u"-s");
      return SHELL_INVALID_PARAMETER;
    }
    return SetZone(value);
  }
  // Tested before "-f", so with both flags the table is listed and "-f" has no effect.
  if (args.Has(u"-l")) {
    for (const TimeZoneRow &row : TimeZoneTable) FileKit::Print(row.Token);
    return SHELL_SUCCESS;
  }
  return ShowZone(args.Has(u"-f"));
}
