// drvdiag: the list, each diagnostic type, both protocol versions and the languages that
// choose between them.
#include <gtest/gtest.h>

#include "driver_machine.h"

namespace {

using Lines = std::vector<std::string>;

TEST(Drvdiag, ListsEveryDriverControllerAndChild) {
  DriverMachine m;
  SessionResult r = m.Run("drvdiag\ndrvdiag -c " + m.console_driver);
  // Version 2 drivers first, then those with version 1 only.
  EXPECT_EQ(OutputOf(r, "drvdiag"),
            (Lines{"Available Diagnostics.", Format("Driver [%s]: ", m.bus_driver.c_str()),
                   Format("  Drv[%s] Ctrl[%s] Child[00]", m.bus_driver.c_str(), m.bridge.c_str()),
                   Format("Driver [%s]: ", m.block_driver.c_str()),
                   Format("  Drv[%s] Ctrl[%s] Child[00]", m.block_driver.c_str(), m.sata.c_str()),
                   Format("Driver [%s]: ", m.console_driver.c_str()),
                   Format("  Drv[%s] Ctrl[%s] Child[00]", m.console_driver.c_str(), m.serial.c_str())}));
  // -c puts the child's number where the plain list has 00.
  EXPECT_EQ(
      OutputOf(r, "drvdiag -c " + m.console_driver),
      (Lines{"Available Diagnostics.", Format("Driver [%s]: ", m.console_driver.c_str()),
             Format("  Drv[%s] Ctrl[%s] Child[%s]", m.console_driver.c_str(), m.serial.c_str(), m.terminal.c_str())}));
}

struct DiagCase {
  const char *title;
  const char *flags;   // typed before the handles
  char driver;         // 'b' bus, 'k' block, 'c' console, 0 none
  const char *result;  // of every line; null: the list of all three drivers
  const char *lasterror;
};

class DrvdiagRuns : public ::testing::TestWithParam<DiagCase> {};

TEST_P(DrvdiagRuns, ResultAndStatus) {
  const DiagCase &c = GetParam();
  DriverMachine m;
  struct Row {
    std::string driver, controller;
  };
  // In the order in which drvdiag reports the drivers, because the output is compared line by
  // line.
  std::vector<Row> rows = {{m.bus_driver, m.bridge}, {m.block_driver, m.sata}, {m.console_driver, m.serial}};
  // The braces copy the chosen row before the assignment replaces the vector, so reading rows here
  // is fine. 'k' picks index 1, the block driver on the SATA controller.
  if (c.driver != 0) rows = {rows[c.driver == 'b' ? 0 : c.driver == 'k' ? 1 : 2]};
  // For IsoCodeTakesVersion1 this gives "drvdiag -s -l fra " and the bus driver's number. The same
  // string is needed later to find the output.
  std::string typed = std::string("drvdiag ") + c.flags + (c.driver != 0 ? " " + rows[0].driver : "");
  SessionResult r = m.Run(typed + "\necho %lasterror%");
  // Without a driver in the case there are three lines, otherwise one; the child is 00 since no
  // row passes -c.
  Lines expected;
  for (const Row &row : rows)
    expected.push_back(Format("DrvDiag - (%s,%s,00) Result %s.", row.driver.c_str(), row.controller.c_str(), c.result));
  EXPECT_EQ(OutputOf(r, typed), expected);
  EXPECT_EQ(OutputOf(r, "echo %lasterror%"), Lines{c.lasterror});
}

// The form of the language code picks the protocol: three letters such as "fra" ask for version 1,
// and "en-US" for version 2. A driver without that version answers Unsupported. With no -l either
// version will do. Device Error and Unsupported both leave 0xE, so the printed result is what
// separates them.
const DiagCase DiagTable[] = {
    {"StandardOnEveryDriver", "-s", 0, "Success", "0x0"},
    {"ExtendedOnEveryDriver", "-e", 0, "Success", "0x0"},
    {"ManufacturingFailsOnTheBus", "-m", 'b', "Device Error", "0xE"},
    {"ManufacturingPassesOnTheDisk", "-m", 'k', "Success", "0x0"},
    {"IsoCodeTakesVersion1", "-s -l fra", 'b', "Success", "0x0"},
    {"IsoCodeOnAVersion2OnlyDriver", "-s -l eng", 'k', "Unsupported", "0xE"},
    {"RfcCodeOnAVersion1OnlyDriver", "-s -l en-US", 'c', "Unsupported", "0xE"},
    {"NoLanguageFallsBackToVersion1", "-s", 'c', "Success", "0x0"},
    {"UnknownRfcCodeFallsBackToTheFirst", "-e -l de-DE", 'k', "Success", "0x0"},
};

INSTANTIATE_TEST_SUITE_P(Drvdiag, DrvdiagRuns, ::testing::ValuesIn(DiagTable),
                         [](const ::testing::TestParamInfo<DiagCase> &info) { return info.param.title; });

TEST(Drvdiag, RunsOnTheChildrenWithC) {
  DriverMachine m;
  SessionResult r = m.Run("drvdiag -c -e " + m.console_driver);
  // The diagnostic runs on the terminal, so the third place holds its number and there is no
  // separate line for the controller.
  EXPECT_EQ(OutputOf(r, "drvdiag -c -e " + m.console_driver),
            Lines{Format("DrvDiag - (%s,%s,%s) Result Success.", m.console_driver.c_str(), m.serial.c_str(),
                         m.terminal.c_str())});
}

TEST(Drvdiag, Refusals) {
  DriverMachine m;
  // -c asks for all children while the third handle names one, and the two together are refused.
  const std::string child = "drvdiag -c " + m.console_driver + " " + m.serial + " " + m.terminal;
  EXPECT_EQ(LastErrorAfter(m, child), "0x2");
  // Runs on the machine that LastErrorAfter has already used; a second session can follow the
  // first.
  SessionResult r = m.Run("drvdiag -s -e\ndrvdiag 7F -m\ndrvdiag -l\ndrvdiag 1 2 3 4\n" + child);
  EXPECT_EQ(OutputOf(r, "drvdiag -s -e"), Lines{"drvdiag: Too many arguments"});
  // A typo names no driver: nothing runs at all.
  EXPECT_EQ(OutputOf(r, "drvdiag 7F -m"), Lines{"drvdiag: Handle - '7F' not found"});
  EXPECT_EQ(OutputOf(r, "drvdiag -l"), Lines{"drvdiag: Missing argument for flag - '-l'"});
  EXPECT_EQ(OutputOf(r, "drvdiag 1 2 3 4"), Lines{"drvdiag: Too many arguments"});
  // This refusal prints nothing, so the status checked above is its one visible sign.
  EXPECT_EQ(OutputOf(r, child), Lines{});
  // The manufacturing diagnostic fails on the bus driver with 0xE, so 0x2 confirms that it was not
  // run.
  EXPECT_EQ(LastErrorAfter(m, "drvdiag 7F -m"), "0x2");
}

}  // namespace
