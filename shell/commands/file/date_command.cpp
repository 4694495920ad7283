// date: shows the platform clock's date (also as a standard-format record) or sets it
// from month/day/year.
#include "base/globals.h"
#include "base/guards.h"
#include "base/pool.h"
#include "base/string.h"
#include "clock_text.h"
#include "file_commands.h"
#include "shell/number_text.h"

namespace {

constexpr const CHAR16 *CommandName = u"date";

const ArgSpec DateFlags[] = {{u"-sfo", ArgSwitch}, {nullptr, ArgTableEnd}};

SHELL_STATUS ShowDate(BOOLEAN StandardFormat) {
  EFI_TIME now{};
  if (EFI_ERROR(ReadClock(CommandName, &now))) return SHELL_DEVICE_ERROR;
  if (StandardFormat) {
    FileKit::Print(FileToken::StandardFormatHeader, CommandName);
    FileKit::Print(FileToken::DateRecord, now.Day, now.Month, now.Year);
  } else {
    FileKit::Print(FileToken::DateLine, now.Month, now.Day, now.Year);
  }
  return SHELL_SUCCESS;
}

// Month, day and year from "mm/dd/yyyy": an empty part leaves its field all ones (which
// the clock refuses); a value too large for its field is refused here rather than cut
// down to it.
BOOLEAN ReadDateText(const CHAR16 *Text, EFI_TIME *Time) {
  PoolPtr<CHAR16> copy(StrDuplicate(Text));
  if (!copy) return FALSE;
  Time->Month = 0xFF;
  Time->Day = 0xFF;
  Time->Year = 0xFFFF;
  CHAR16 *part = copy.Get();
  for (UINTN index = 0; index < 3 && part != nullptr; ++index) {
    CHAR16 *slash = StrChr(part, u'/');
    if (slash != nullptr) *slash = 0;
    if (*part != 0) {
      UINT64 value = TextToNumberOrMax(part);
      if (value > (index == 2 ? 0xFFFFU : 0xFFU)) return FALSE;
      if (index == 0) Time->Month = static_cast<UINT8>(value);
      if (index == 1) Time->Day = static_cast<UINT8>(value);
      if (index == 2) Time->Year = static_cast<UINT16>(value < 100 ? value + (value >= 98 ? 1900 : 2000) : value);
    }
    part = slash != nullptr ? slash + 1 : nullptr;
  }
  return TRUE;
}

SHELL_STATUS SetDate(const CHAR16 *Text) {
  EFI_TIME time{};
  if (IsClockText(Text, u'/', 2, 2, FALSE) && !EFI_ERROR(ReadClock(CommandName, &time)) && ReadDateText(Text, &time) &&
      !EFI_ERROR(gRT->SetTime(&time))) {
    return SHELL_SUCCESS;
  }
  FileKit::Print(FileToken::InvalidArgument, CommandName, Text);
  return SHELL_INVALID_PARAMETER;
}

}  // namespace

SHELL_STATUS EFIAPI DateCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  CommandArgs args;
  SHELL_STATUS status = SHELL_SUCCESS;
  if (!FileKit::Start({CommandName, DateFlags}, args, &status)) return status;
  if (args.Has(u"-?")) return SHELL_SUCCESS;
  if (args.Count() > 1) {
    FileKit::Print(FileToken::TooManyArguments, CommandName);
    return SHELL_INVALID_PARAMETER;
  }
  if (args.Count() == 0) return ShowDate(args.Has(u"-sfo"));
  return SetDate(args.At(1));
}
