// mode: the console's modes listed, and switching changing the grid.
#include <gtest/gtest.h>

#include "efi_test/shell_session.h"

namespace {

using efi_test::Lines;
using efi_test::OutputOf;

// Starts machines with a chosen console grid, runs mode in a shell session, and checks the listed
// modes, the asterisk on the current one and the screen's row count afterwards. A successful
// switch prints nothing, so a second listing and the screen show that it happened. The row count
// can be given in hex: 0x32 selects the 50-row mode. The error cases check that a refused line
// leaves the grid as it was.
TEST(Mode, ListsAndSwitchesTheConsoleModes) {
  host::TestMachineOptions options = efi_test::QuickMachineOptions();
  options.columns = 100;
  options.rows = 31;
  host::TestMachine machine(options);
  ASSERT_TRUE(machine.ok()) << machine.error();
  efi_test::ShellSession session =
      efi_test::RunShellSession(machine, "mode\nmode 80 0x32\nmode\necho %lasterror%\n");
  // The hosted console's modes: 80x25 and 80x50, then the machine's own grid (current).
  EXPECT_EQ(OutputOf(session, "mode", 1),
            (Lines{"Available modes for console output device.", "  Col    80 Row    25   ",
                   "  Col    80 Row    50   ", "  Col   100 Row    31  *"}));
  EXPECT_EQ(OutputOf(session, "mode 80 0x32"), Lines{});
  EXPECT_EQ(OutputOf(session, "mode", 2),
            (Lines{"Available modes for console output device.", "  Col    80 Row    25   ",
                   "  Col    80 Row    50  *", "  Col   100 Row    31   "}));
  EXPECT_EQ(OutputOf(session, "echo %lasterror%"), Lines{"0x0"});
  EXPECT_EQ(machine.Screen().size(), 50u);
}

TEST(Mode, ALargerScreenOffersTheGraphicsConsoleGrids) {
  host::TestMachineOptions options = efi_test::QuickMachineOptions();
  // With a grid of 160 by 50 the list also offers 100x31 and 128x40 between the two 80-column
  // modes and the machine's own grid.
  options.columns = 160;
  options.rows = 50;
  host::TestMachine machine(options);
  ASSERT_TRUE(machine.ok()) << machine.error();
  efi_test::ShellSession session = efi_test::RunShellSession(machine, "mode\nmode 128 40\nmode\n");
  EXPECT_EQ(OutputOf(session, "mode", 1),
            (Lines{"Available modes for console output device.", "  Col    80 Row    25   ",
                   "  Col    80 Row    50   ", "  Col   100 Row    31   ", "  Col   128 Row    40   ",
                   "  Col   160 Row    50  *"}));
  EXPECT_EQ(OutputOf(session, "mode", 2),
            (Lines{"Available modes for console output device.", "  Col    80 Row    25   ",
                   "  Col    80 Row    50   ", "  Col   100 Row    31   ", "  Col   128 Row    40  *",
                   "  Col   160 Row    50   "}));
  // The screen now has the 40 rows of the chosen mode instead of the 50 it started with.
  EXPECT_EQ(machine.Screen().size(), 40u);
}

// Holds no status because every refused line is expected to leave 0x2.
struct ErrorCase {
  const char *line;
  Lines output;
};

class ModeErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(ModeErrors, PrintTheMessageAndKeepTheMode) {
  host::TestMachine machine(efi_test::QuickMachineOptions());
  ASSERT_TRUE(machine.ok()) << machine.error();
  std::string line = GetParam().line;
  efi_test::ShellSession session = efi_test::RunShellSession(machine, line + "\necho %lasterror%\n");
  EXPECT_EQ(OutputOf(session, line), GetParam().output) << session.transcript;
  EXPECT_EQ(OutputOf(session, "echo %lasterror%"), Lines{"0x2"});
  // The machine's 25 rows are still there, so the refused line did not switch modes.
  EXPECT_EQ(machine.Screen().size(), 25u);
}

// "mode 81 25" is well formed but matches no mode in the list, so it gets a message of its own and
// not the one for an invalid argument.
INSTANTIATE_TEST_SUITE_P(Refused, ModeErrors,
                         testing::Values(ErrorCase{"mode 80", {"mode: Too few arguments."}},
                                         ErrorCase{"mode 80 25 1", {"mode: Too many arguments."}},
                                         ErrorCase{"mode 80 x", {"mode: Invalid argument - 'x'"}},
                                         ErrorCase{"mode 81 25", {"mode: No matching mode found to set"}},
                                         ErrorCase{"mode -x", {"mode: Unknown flag - '-x'"}}));

}  // namespace
