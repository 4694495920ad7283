// connect, disconnect, reconnect and unload change what dh and devtree show.
#include <gtest/gtest.h>

#include <regex>

#include "driver_machine.h"

namespace {

using Lines = std::vector<std::string>;

// The names in a devtree branch, without the handle numbers (new children get new ones).
Lines NamesOf(const Lines &Tree) {
  Lines names;
  static const std::regex line(R"(^( *)Ctrl\[[0-9A-F]+\] (.*)$)");
  for (const std::string &text : Tree) {
    std::smatch match;
    if (std::regex_match(text, match, line)) names.push_back(match[1].str() + match[2].str());
  }
  return names;
}

const Lines FullBus = {" Test PCI Host Bridge", "   Test RAM Disk", "   Test Serial Port", "     Test Serial Terminal",
                       "   Test Ethernet Controller"};

TEST(Connection, DisconnectThenConnectRebuildsTheBus) {
  DriverMachine m;
  const std::string b = m.bridge;
  SessionResult r = m.Run("disconnect " + b + "\ndevtree " + b + "\ndh -d " + b + "\nconnect " + b +
                          "\ndevtree " + b + "\nconnect -r\ndevtree");
  EXPECT_EQ(OutputOf(r, "disconnect " + b), Lines{Format("Disconnect - (%s,00,00) Result Success.", b.c_str())});
  // Without its driver the bridge has no component name: its device path names it.
  EXPECT_EQ(OutputOf(r, "devtree " + b), Lines{Format(" Ctrl[%s] PciRoot(0x1)", b.c_str())});
  // No driver, parent or child: only the protocol line.
  EXPECT_EQ(OutputOf(r, "dh -d " + b).size(), 1u) << r.transcript;
  EXPECT_EQ(OutputOf(r, "connect " + b), Lines{Format("Connect - Handle [%s] Result Success.", b.c_str())});
  // Not recursive: the children are back, but nothing drives them yet.
  size_t second = r.transcript.find("Shell> devtree " + b, r.transcript.find("Shell> connect " + b));
  ASSERT_NE(second, std::string::npos);
  SessionResult tail = r;
  tail.transcript = r.transcript.substr(second);
  EXPECT_EQ(NamesOf(OutputOf(tail, "devtree " + b)),
            (Lines{" Test PCI Host Bridge", "   Test SATA Controller", "   Test Serial Controller",
                   "   Test Ethernet Controller"}));
  Lines tree = NamesOf(OutputOf(r, "devtree"));
  EXPECT_NE(std::search(tree.begin(), tree.end(), FullBus.begin(), FullBus.end()), tree.end()) << r.transcript;
}

TEST(Connection, DisconnectOneDriverOrOneChild) {
  DriverMachine m;
  SessionResult r = m.Run("disconnect " + m.serial + " " + m.console_driver + "\ndevtree " + m.serial +
                          "\ndisconnect " + m.bridge + " " + m.bus_driver + " " + m.ethernet + "\ndevtree " +
                          m.bridge);
  EXPECT_EQ(OutputOf(r, "disconnect " + m.serial + " " + m.console_driver),
            Lines{Format("Disconnect - (%s,%s,00) Result Success.", m.serial.c_str(), m.console_driver.c_str())});
  // Without the console driver the bus driver names the function.
  EXPECT_EQ(OutputOf(r, "devtree " + m.serial), Lines{Format(" Ctrl[%s] Test Serial Controller", m.serial.c_str())});
  EXPECT_EQ(OutputOf(r, "disconnect " + m.bridge + " " + m.bus_driver + " " + m.ethernet),
            Lines{Format("Disconnect - (%s,%s,%s) Result Success.", m.bridge.c_str(), m.bus_driver.c_str(),
                         m.ethernet.c_str())});
  EXPECT_EQ(NamesOf(OutputOf(r, "devtree " + m.bridge)),
            (Lines{" Test PCI Host Bridge", "   Test RAM Disk", "   Test Serial Controller"}));
}

TEST(Connection, ConnectADriverOrAPair) {
  DriverMachine m;
  SessionResult r = m.Run("disconnect " + m.serial + "\nconnect " + m.console_driver + "\ndisconnect " + m.serial +
                          "\nconnect " + m.serial + " " + m.console_driver + "\ndh -d " + m.serial);
  // A driver alone is offered every device; it starts on the serial controller only.
  EXPECT_EQ(OutputOf(r, "connect " + m.console_driver),
            Lines{Format("Connect - Handle [%s] Result Success.", m.serial.c_str())});
  EXPECT_EQ(OutputOf(r, "connect " + m.serial + " " + m.console_driver),
            Lines{Format("Connect - Handle [%s] Result Success.", m.serial.c_str())});
  Lines detail = OutputOf(r, "dh -d " + m.serial);
  EXPECT_NE(std::find(detail.begin(), detail.end(),
                      Format("     Drv[%s]          : Test Serial Console Driver", m.console_driver.c_str())),
            detail.end())
      << r.transcript;
}

TEST(Connection, ReconnectRunsDisconnectThenConnect) {
  DriverMachine m;
  SessionResult r = m.Run("reconnect " + m.serial + "\ndevtree " + m.serial + "\necho %lasterror%");
  EXPECT_EQ(OutputOf(r, "reconnect " + m.serial),
            (Lines{Format("Disconnect - (%s,00,00) Result Success.", m.serial.c_str()),
                   Format("Connect - Handle [%s] Result Success.", m.serial.c_str())}));
  EXPECT_EQ(NamesOf(OutputOf(r, "devtree " + m.serial)), (Lines{" Test Serial Port", "   Test Serial Terminal"}));
  EXPECT_EQ(OutputOf(r, "echo %lasterror%"), Lines{"0x0"});
}

struct RefusalCase {
  const char *title;
  std::string typed;  // %B bridge, %S sata
  Lines output;
  const char *lasterror;
};

std::string Fill(std::string Text, const DriverMachine &M) {
  for (auto [key, value] : {std::pair<std::string, std::string>{"%B", M.bridge}, {"%S", M.sata}})
    for (size_t at; (at = Text.find(key)) != std::string::npos;) Text.replace(at, 2, value);
  return Text;
}

class Refusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refusals, PrintAndStatus) {
  const RefusalCase &c = GetParam();
  DriverMachine m;
  std::string typed = Fill(c.typed, m);
  SessionResult r = m.Run(typed + "\necho %lasterror%");
  Lines expected;
  for (const std::string &line : c.output) expected.push_back(Fill(line, m));
  EXPECT_EQ(OutputOf(r, typed), expected);
  EXPECT_EQ(OutputOf(r, "echo %lasterror%"), Lines{c.lasterror});
}

const RefusalCase RefusalTable[] = {
    {"ConnectConsolesWithHandle", "connect -c 1", {"connect: Too many arguments"}, "0x2"},
    {"ConnectConsolesRecursive", "connect -c -r", {"connect: Too many arguments"}, "0x2"},
    {"ConnectRecursiveTwoHandles", "connect -r 1 2", {"connect: Too many arguments"}, "0x2"},
    {"ConnectThreeHandles", "connect 1 2 3", {"connect: Too many arguments"}, "0x2"},
    {"ConnectSecondNotADriver", "connect %S %B", {"connect: Handle - '%B' not found"}, "0x2"},
    {"ConnectNoSuchHandle", "connect 7F", {"connect: Handle - '7F' not found"}, "0x2"},
    // No console variable names a device on this machine.
    {"ConnectConsolesWithoutVariables", "connect -c", {}, "0x7"},
    {"ConnectUnknownFlag", "connect -z", {"connect: Unknown flag - '-z'"}, "0x2"},
    {"DisconnectNothing", "disconnect", {"disconnect: Too few arguments"}, "0x2"},
    {"DisconnectNoConsolesAlone", "disconnect -nc", {"disconnect: Too few arguments"}, "0x2"},
    {"DisconnectAllWithHandle", "disconnect -r 1", {"disconnect: Too many arguments"}, "0x2"},
    {"DisconnectFourHandles", "disconnect 1 2 3 4", {"disconnect: Too many arguments"}, "0x2"},
    {"DisconnectNotADriver", "disconnect %B %S", {"disconnect: Handle [%S] is not a valid driver handle"}, "0x2"},
    {"DisconnectNoSuchHandle", "disconnect 7F", {"disconnect: Handle - '7F' not found"}, "0x2"},
    {"ReconnectUnknownFlag", "reconnect -nc", {"reconnect: Unknown flag - '-nc'"}, "0x2"},
    {"UnloadNothing", "unload", {"unload: Too few arguments"}, "0x2"},
    {"UnloadTwoHandles", "unload 1 2", {"unload: Too many arguments"}, "0x2"},
    {"UnloadNoSuchHandle", "unload 7F", {"unload: Handle - '7F' not found"}, "0x2"},
};

INSTANTIATE_TEST_SUITE_P(Connection, Refusals, ::testing::ValuesIn(RefusalTable),
                         [](const ::testing::TestParamInfo<RefusalCase> &info) { return info.param.title; });

// The handle's own value, all 64 bits of it, in upper-case hexadecimal.
const std::regex UnloadResult(R"(^Unload - Handle \[[0-9A-F]{2,16}\] Result (.*)\.$)");

TEST(Unload, ADriverWithAnUnloadRoutineGoesAway) {
  DriverMachine m;
  SessionResult r = m.Run("unload -n " + m.console_driver + "\ndrivers\ndevtree " + m.serial);
  Lines out = OutputOf(r, "unload -n " + m.console_driver);
  ASSERT_EQ(out.size(), 1u) << r.transcript;
  std::smatch match;
  ASSERT_TRUE(std::regex_match(out[0], match, UnloadResult)) << out[0];
  EXPECT_EQ(match[1].str(), "Success");
  for (const std::string &line : OutputOf(r, "drivers")) EXPECT_EQ(line.find("Console"), std::string::npos) << line;
  EXPECT_EQ(OutputOf(r, "devtree " + m.serial), Lines{Format(" Ctrl[%s] Test Serial Controller", m.serial.c_str())});
}

TEST(Unload, ADriverWithoutOneStays) {
  DriverMachine m;
  SessionResult r = m.Run("unload -n " + m.block_driver + "\necho %lasterror%\ndh " + m.block_driver);
  Lines out = OutputOf(r, "unload -n " + m.block_driver);
  ASSERT_EQ(out.size(), 1u) << r.transcript;
  std::smatch match;
  ASSERT_TRUE(std::regex_match(out[0], match, UnloadResult)) << out[0];
  EXPECT_EQ(match[1].str(), "Unsupported");
  EXPECT_EQ(OutputOf(r, "echo %lasterror%"), Lines{"0xE"});
  EXPECT_EQ(OutputOf(r, "dh " + m.block_driver).size(), 1u);
}

TEST(Unload, AsksFirstAndANoKeepsTheImage) {
  DriverMachine m;
  SessionResult r = m.Run("unload " + m.console_driver + "\nn{noenter}\necho %lasterror%\nunload -v " +
                          m.console_driver + "\ny{noenter}\ndrivers");
  Lines asked = OutputOf(r, "unload " + m.console_driver);
  ASSERT_FALSE(asked.empty()) << r.transcript;
  EXPECT_TRUE(std::regex_match(asked[0], std::regex(R"(^Unload - Handle \[[0-9A-F]{2,16}\]\.  \[y/n\]\?$)")))
      << asked[0];
  EXPECT_EQ(OutputOf(r, "echo %lasterror%"), Lines{"0x0"});
  Lines verbose = OutputOf(r, "unload -v " + m.console_driver);
  ASSERT_FALSE(verbose.empty());
  std::smatch match;
  ASSERT_TRUE(std::regex_match(verbose.back(), match, UnloadResult)) << r.transcript;
  EXPECT_EQ(match[1].str(), "Success");
  EXPECT_EQ(OutputOf(r, "drivers").size(), 7u) << r.transcript;
}

}  // namespace
