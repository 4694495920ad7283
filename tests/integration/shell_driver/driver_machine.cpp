/*
 * Starts a hosted machine with the test drivers and finds the handle numbers the tests need by
 * running "dh" once and searching its lines for image names and device paths. Tests build their
 * command lines and expected output from those numbers, so no number is fixed in advance. For
 * table-driven tests, ExpectCase creates a machine, fills the marks in a row, runs its line
 * followed by an echo of "lasterror", and compares both outputs.
 */
#include "driver_machine.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>

namespace {

host::TestMachineOptions OptionsFor(const DriverMachineOptions &Options) {
  host::TestMachineOptions options;
  options.idle_limit_ms = 100;
  options.drivers = {TEST_PCI_BUS_DRIVER, TEST_BLOCK_DRIVER, TEST_CONSOLE_DRIVER};
  if (Options.cycle) options.drivers.push_back(TEST_CYCLE_DRIVER);
  return options;
}

// The number of the first "dh" line that holds Needle.
std::string NumberOf(const std::vector<std::string> &Lines, const std::string &Needle) {
  // A handle's line looks like "1A: DevicePath(...)". The size test comes before the index, so a
  // short line is never read past its end.
  for (const std::string &line : Lines)
    if (line.find(Needle) != std::string::npos && line.size() > 3 && line[2] == ':') return line.substr(0, 2);
  // Empty means not listed, as for the loop handles on a machine without the cycle driver.
  return "";
}

}  // namespace

DriverMachine::DriverMachine(const DriverMachineOptions &Options)
    : machine_(std::make_unique<host::TestMachine>(OptionsFor(Options))) {
  // A constructor cannot use the fatal ASSERT macros, so a failed start is recorded and the code
  // goes on.
  EXPECT_TRUE(machine_->ok()) << machine_->error();
  SessionResult listing = Run("dh");
  std::vector<std::string> lines = OutputOf(listing, "dh");
  bus_driver = NumberOf(lines, "LoadedImage(TestPciBusDriver.so)");
  block_driver = NumberOf(lines, "LoadedImage(TestBlockDriver.so)");
  console_driver = NumberOf(lines, "LoadedImage(TestConsoleDriver.so)");
  cycle_driver = NumberOf(lines, "LoadedImage(TestCycleDriver.so)");
  // The closing parenthesis matters: without it the needle would also match the bridge's children,
  // whose paths continue with "/Pci(".
  bridge = NumberOf(lines, "DevicePath(PciRoot(0x1))");
  sata = NumberOf(lines, "DevicePath(PciRoot(0x1)/Pci(0x0,0x0))");
  serial = NumberOf(lines, "DevicePath(PciRoot(0x1)/Pci(0x1,0x0))");
  ethernet = NumberOf(lines, "DevicePath(PciRoot(0x1)/Pci(0x2,0x0))");
  // dh shortens this long path to "..(0x1,0x0)/Uart(...)", so the needle cannot begin at PciRoot.
  terminal = NumberOf(lines, "Uart(");
  loop_a = NumberOf(lines, "C40A)");
  loop_b = NumberOf(lines, "C40B)");
  EXPECT_FALSE(bus_driver.empty() || bridge.empty() || sata.empty() || terminal.empty()) << listing.transcript;
}

std::string Format(const char *Pattern, ...) {
  // Longer results are cut to 1023 characters and the terminator.
  char buffer[1024];
  va_list args;
  va_start(args, Pattern);
  vsnprintf(buffer, sizeof buffer, Pattern, args);
  va_end(args);
  return buffer;
}

// Throws on an empty string, so the handle must have been found.
int Number(const std::string &Hex) { return std::stoi(Hex, nullptr, 16); }

std::string LastErrorAfter(DriverMachine &Machine, const std::string &Keys) {
  SessionResult result = Machine.Run(Keys + "\necho %lasterror%");
  std::vector<std::string> output = OutputOf(result, "echo %lasterror%");
  // An empty string makes the caller's comparison fail instead of reading a missing element.
  return output.empty() ? "" : output[0];
}

namespace {

std::string Fill(std::string Text, const DriverMachine &M) {
  // Replaces a mark until none is left. This ends because handle numbers are hexadecimal digits
  // and contain no mark.
  for (auto [key, value] : {std::pair<std::string, std::string>{"%B", M.bridge}, {"%S", M.sata}, {"%T", M.terminal}})
    for (size_t at; (at = Text.find(key)) != std::string::npos;) Text.replace(at, 2, value);
  return Text;
}

}  // namespace

// GoogleTest finds this overload by argument type and prints the title instead of the raw bytes of
// the row.
void PrintTo(const CommandCase &Case, std::ostream *Stream) { *Stream << Case.title; }

void ExpectCase(const CommandCase &Case) {
  DriverMachine m;
  // The line is filled before it runs, because its output is looked up by the text that was typed.
  std::string typed = Fill(Case.typed, m);
  SessionResult r = m.Run(typed + "\necho %lasterror%");
  std::vector<std::string> expected;
  for (const std::string &line : Case.output) expected.push_back(Fill(line, m));
  EXPECT_EQ(OutputOf(r, typed), expected);
  EXPECT_EQ(OutputOf(r, "echo %lasterror%"), std::vector<std::string>{Case.lasterror});
}
