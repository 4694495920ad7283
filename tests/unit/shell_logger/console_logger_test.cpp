// The console logger over the hosted headless console: text passes through, the history
// keeps three screens and scrolls back, Ctrl-S holds the output, and a mode change or a
// cleared screen starts afresh.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/globals.h"
#include "efi/protocol/simple_text_input.h"
#include "host/console.h"
#include "host/core.h"
#include "shell/console_logger.h"
#include "shell/shell_info.h"

namespace {

constexpr UINT32 LeftControl = 0x80000008;

class ConsoleLoggerTest : public ::testing::Test {
 protected:
  ConsoleLoggerTest() {
    std::string error;
    console_ = host::Console::Create(core_, host::ConsoleOptions{}, &error);
    EXPECT_TRUE(console_) << error;
    gImageHandle = core_.PlatformImageHandle();
    gST = core_.SystemTable();
    gBS = gST->BootServices;
    gShellInfo = ShellInfo{};
    gShellInfo.LoggerScreens = 3;
    console_out_ = gST->ConOut;
  }
  ~ConsoleLoggerTest() override {
    RemoveConsoleLogger();
    gShellInfo = ShellInfo{};
    console_.reset();
    gImageHandle = nullptr;
    gST = nullptr;
    gBS = nullptr;
  }

  void SetUp() override { ASSERT_EQ(InstallConsoleLogger(), EFI_SUCCESS); }

  EFI_STATUS Print(const std::u16string &text) { return gST->ConOut->OutputString(gST->ConOut, text.c_str()); }
  // Lines "line 001" to "line Count", each ended by CR LF.
  void PrintLines(int count) {
    for (int i = 1; i <= count; ++i) {
      char line[16];
      snprintf(line, sizeof(line), "line %03d\r\n", i);
      ASSERT_EQ(Print(std::u16string(line, line + strlen(line))), EFI_SUCCESS);
    }
  }
  std::string Row(uint32_t row) { return console_->ScreenLines().at(row); }
  void PushKey(CHAR16 character, UINT32 shift = 0) {
    EFI_KEY_DATA key{};
    key.Key.UnicodeChar = character;
    key.KeyState.KeyShiftState = shift;
    console_->PushKey(key);
  }

  host::Core core_;
  std::unique_ptr<host::Console> console_;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *console_out_ = nullptr;
};

TEST_F(ConsoleLoggerTest, TakesThePlaceOfTheConsoleOutputAndGivesItBack) {
  ConsoleLogger *logger = gShellInfo.Logger;
  ASSERT_NE(logger, nullptr);
  EXPECT_EQ(logger->Signature, ConsoleLoggerSignature);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(&logger->Signature), 4), "coPD");
  EXPECT_EQ(gST->ConOut, &logger->TextOut);
  EXPECT_EQ(gST->ConsoleOutHandle, gImageHandle);
  EXPECT_EQ(logger->TextOut.Mode, console_out_->Mode);
  EXPECT_EQ(logger->RowsPerScreen, 25u);
  EXPECT_EQ(logger->ColumnsPerScreen, 80u);

  // The system table's checksum covers the new pointers.
  UINT32 stored = gST->Hdr.CRC32;
  gST->Hdr.CRC32 = 0;
  UINT32 computed = 0;
  gBS->CalculateCrc32(gST, gST->Hdr.HeaderSize, &computed);
  gST->Hdr.CRC32 = stored;
  EXPECT_EQ(stored, computed);

  ASSERT_EQ(Print(u"through\r\n"), EFI_SUCCESS);
  EXPECT_EQ(Row(0), "through");
  RemoveConsoleLogger();
  EXPECT_EQ(gST->ConOut, console_out_);
  EXPECT_EQ(gShellInfo.Logger, nullptr);
}

TEST_F(ConsoleLoggerTest, ThreeScreensOfHistoryScrollBackHalfAScreenAtATime) {
  PrintLines(100);
  // The live screen: line 077 to line 100 and the cursor's empty row.
  EXPECT_EQ(Row(0), "line 077");
  EXPECT_EQ(Row(23), "line 100");
  // The history holds the last 75 rows: line 027 to line 100 and the cursor's row.
  const char *tops[] = {"line 065", "line 053", "line 041", "line 029", "line 027"};
  for (const char *top : tops) {
    ASSERT_TRUE(ScrollLoggerView(TRUE));
    EXPECT_EQ(Row(0), top);
  }
  EXPECT_EQ(Row(24), "line 051");
  // The oldest row is reached: nothing more to scroll.
  EXPECT_FALSE(ScrollLoggerView(TRUE));
  ASSERT_TRUE(ScrollLoggerView(FALSE));
  EXPECT_EQ(Row(0), "line 039");
  ReturnLoggerToLive();
  EXPECT_EQ(Row(0), "line 077");
  EXPECT_EQ(Row(23), "line 100");
  EXPECT_FALSE(ScrollLoggerView(FALSE));
}

TEST_F(ConsoleLoggerTest, ShortHistoryScrollsOnlyAsFarAsItGoes) {
  PrintLines(30);
  EXPECT_EQ(Row(0), "line 007");
  ASSERT_TRUE(ScrollLoggerView(TRUE));
  EXPECT_EQ(Row(0), "line 001");
  EXPECT_FALSE(ScrollLoggerView(TRUE));
  // Forward again reaches the live screen; the cursor is back where the output left it.
  ASSERT_TRUE(ScrollLoggerView(FALSE));
  EXPECT_EQ(Row(0), "line 007");
  ASSERT_EQ(Print(u"next"), EFI_SUCCESS);
  EXPECT_EQ(Row(24), "next");
}

TEST_F(ConsoleLoggerTest, ColoursAreKeptCellByCell) {
  gST->ConOut->SetAttribute(gST->ConOut, 0x0E);
  ASSERT_EQ(Print(u"yellow "), EFI_SUCCESS);
  gST->ConOut->SetAttribute(gST->ConOut, 0x1F);
  ASSERT_EQ(Print(u"white\r\n"), EFI_SUCCESS);
  gST->ConOut->SetAttribute(gST->ConOut, 0x07);
  PrintLines(40);
  while (ScrollLoggerView(TRUE)) {
  }
  EXPECT_EQ(Row(0), "yellow white");
  EXPECT_EQ(console_->AttributeAt(0, 0), 0x0E);
  EXPECT_EQ(console_->AttributeAt(7, 0), 0x1F);
  EXPECT_EQ(console_->AttributeAt(0, 1), 0x07);
}

TEST_F(ConsoleLoggerTest, ClearedScreenAndNewModeStartAfresh) {
  PrintLines(40);
  ASSERT_EQ(gST->ConOut->ClearScreen(gST->ConOut), EFI_SUCCESS);
  ASSERT_EQ(Print(u"after clear"), EFI_SUCCESS);
  EXPECT_EQ(Row(0), "after clear");
  // The rows above the cleared screen are still there.
  ASSERT_TRUE(ScrollLoggerView(TRUE));

  ReturnLoggerToLive();
  ASSERT_EQ(gST->ConOut->SetMode(gST->ConOut, 1), EFI_SUCCESS);
  EXPECT_EQ(gShellInfo.Logger->RowsPerScreen, 50u);
  EXPECT_EQ(gShellInfo.Logger->LiveTop, 0u);
  EXPECT_FALSE(ScrollLoggerView(TRUE));
  PrintLines(60);
  EXPECT_EQ(Row(0), "line 012");
}

TEST_F(ConsoleLoggerTest, CtrlSHoldsTheOutputUntilAnotherKey) {
  // Ctrl-S again keeps the output held; the next other key lets it go and is used up.
  PushKey(u's', LeftControl);
  PushKey(u'x');
  PushKey(u'y');
  gShellInfo.OutputHalted = TRUE;
  ASSERT_EQ(Print(u"after the hold"), EFI_SUCCESS);
  EXPECT_EQ(Row(0), "after the hold");
  EXPECT_FALSE(gShellInfo.OutputHalted);
  EFI_INPUT_KEY key{};
  ASSERT_EQ(gST->ConIn->ReadKeyStroke(gST->ConIn, &key), EFI_SUCCESS);
  EXPECT_EQ(key.UnicodeChar, u'y');
}

TEST_F(ConsoleLoggerTest, OutputEndsAfterABreakUntilTheNextLine) {
  gShellInfo.Logger->OutputEnabled = FALSE;
  EXPECT_EQ(Print(u"silenced"), EFI_DEVICE_ERROR);
  ResetConsoleLoggerForLine();
  EXPECT_EQ(Print(u"shown"), EFI_SUCCESS);
  EXPECT_EQ(Row(0), "shown");
}

TEST_F(ConsoleLoggerTest, NoConsoleOutRefusesText) {
  gShellInfo.StartOptions |= StartOption::NoConsoleOut;
  EXPECT_EQ(Print(u"refused"), EFI_UNSUPPORTED);
  EXPECT_EQ(gST->ConOut->ClearScreen(gST->ConOut), EFI_UNSUPPORTED);
  EXPECT_EQ(gST->ConOut->SetCursorPosition(gST->ConOut, 1, 1), EFI_UNSUPPORTED);
  EXPECT_EQ(gST->ConOut->SetAttribute(gST->ConOut, 0x07), EFI_SUCCESS);
}

TEST_F(ConsoleLoggerTest, ThePagerCountsOnItsOwnAndLeavesTheConsolesModeAlone) {
  // Page break on and no key waiting: a single short line needs no prompt.
  gShellInfo.PageBreak = TRUE;
  ASSERT_EQ(Print(u"one\r\ntwo\r\n"), EFI_SUCCESS);
  EXPECT_EQ(gShellInfo.Logger->PageLineCount, 2u);
  // The console's own cursor is where its output put it.
  EXPECT_EQ(console_out_->Mode->CursorRow, 2);
  EXPECT_EQ(console_out_->Mode->CursorColumn, 0);
  EXPECT_EQ(Row(1), "two");
}

}  // namespace
