// Argument vectors and number texts from outside (command lines and scripts): parsing
// against every kind of flag-table row must stay in bounds, free what it made, and keep
// the list's promises; number conversion must agree with its own syntax test.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/globals.h"
#include "base/pool.h"
#include "efi_test/boot_services_fake.h"
#include "shell/arg_parse.h"
#include "shell/number_text.h"

namespace {

using efitest::BootServicesFake;

// Every block given back, and only blocks that were handed out.
void CheckPool() {
  if (BootServicesFake::LiveBlocks() != 0 || BootServicesFake::BadFrees() != 0) __builtin_trap();
}

const ArgSpec Table[] = {
    {u"-s", ArgSwitch},       {u"-v", ArgValue},     {u"-p", ArgPositional},  {u"-a", ArgPrefixed},
    {u"-t", ArgTwoValues},    {u"-l", ArgValueList}, {u"-z", ArgSignedTime},  {u"/x", ArgSwitch},
    {u"+y", ArgValue},        {nullptr, ArgTableEnd},
};

// Items are separated by NUL bytes; each byte is one character (with 0x01 standing for
// a character above 0xFF, so wide characters take part too).
std::vector<std::u16string> ItemsOf(const uint8_t *Data, size_t Size) {
  std::vector<std::u16string> items(1);
  for (size_t i = 0; i < Size; ++i) {
    if (Data[i] == 0) {
      items.emplace_back();
    } else {
      items.back().push_back(Data[i] == 1 ? u'\u00e9' : static_cast<char16_t>(Data[i]));
    }
  }
  return items;
}

void CheckNumbers(const std::u16string &Text) {
  for (BOOLEAN hex : {FALSE, TRUE}) {
    for (BOOLEAN stop : {FALSE, TRUE}) {
      UINT64 value = 0;
      EFI_STATUS status = TextToUint64(Text.c_str(), &value, hex, stop);
      // A conversion never succeeds on a text that fails the syntax test both ways.
      if (!EFI_ERROR(status) && !CheckNumberSyntax(Text.c_str(), hex, stop, FALSE) &&
          !CheckNumberSyntax(Text.c_str(), TRUE, stop, FALSE)) {
        __builtin_trap();
      }
      if (TextToUint64(Text.c_str(), nullptr, hex, stop) != (EFI_ERROR(status) ? status : EFI_NOT_FOUND)) {
        __builtin_trap();
      }
    }
  }
  TextToNumberOrMax(Text.c_str());
  TextIsNumber(Text.c_str(), FALSE);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  // Tracked: the blocks are counted here, after each input.
  BootServicesFake::Install();
  const BOOLEAN signedNumbers = (data[0] & 1) != 0;
  std::vector<std::u16string> items = ItemsOf(data + 1, size - 1);
  std::vector<CHAR16 *> argv;
  for (std::u16string &item : items) argv.push_back(item.data());

  LIST_ENTRY *list = nullptr;
  CHAR16 *problem = nullptr;
  EFI_STATUS status = ParseArgList(Table, &list, &problem, argv.data(), argv.size(), signedNumbers);
  if (status == EFI_SUCCESS) {
    // Positional entries are numbered 0, 1, 2, ... with no gap.
    UINTN count = CountPositionalArgs(list);
    for (UINTN i = 0; i < count; ++i) {
      if (GetPositionalArg(list, i) == nullptr) __builtin_trap();
    }
    if (GetPositionalArg(list, count) != nullptr) __builtin_trap();
    for (const ArgSpec &row : Table) {
      if (row.Name == nullptr) break;
      if (GetOptionValue(list, row.Name) != nullptr && !HasOption(list, row.Name)) __builtin_trap();
    }
  } else if (list != nullptr || (status == EFI_VOLUME_CORRUPTED) != (problem != nullptr)) {
    __builtin_trap();
  }
  FreeParsedArgs(list);
  FreePool(problem);
  CheckPool();

  for (const std::u16string &item : items) CheckNumbers(item);
  CheckPool();
  BootServicesFake::Remove();
  return 0;
}
