// connect, disconnect, reconnect and unload change what dh and devtree show.
#include <gtest/gtest.h>

#include <regex>

#include "driver_machine.h"

namespace {

using Lines = std::vector<std::string>;

// The names in a devtree branch, without the handle numbers (new children get new ones).
Lines NamesOf(const Lines &Tree) {
  // Lines that don't match the pattern, such as blank ones, are dropped. The indentation is kept
  // because it is the depth: "   Ctrl[1A] Test RAM Disk" becomes "   Test RAM Disk".
  Lines names;
  static const std::regex line(R"(^( *)Ctrl\[[0-9A-F]+\] (.*)$)");
  for (const std::string &text : Tree) {
    std::smatch match;
    if (std::regex_match(text, match, line)) names.push_back(match[1].str() + match[2].str());
  }
  return names;
}

// One row per handle, in depth-first order, with two more spaces per level. The RAM disk, serial
// port and terminal names appear once the block and console drivers run, so finding this run
// proves that the whole bus is driven again.
const Lines FullBus = {" Test PCI Host Bridge", "   Test RAM Disk", "   Test Serial Port", "     Test Serial Terminal",
                       "   Test Ethernet Controller"};

TEST(Connection, DisconnectThenConnectRebuildsTheBus) {
  DriverMachine m;
  const std::string b = m.bridge;
  // The order is the test: the first devtree and dh see the bare bridge, the second devtree sees
  // the bus driver's children, and the last one follows the recursive connect.
  SessionResult r = m.Run("disconnect " + b + "\ndevtree " + b + "\ndh -d " + b + "\nconnect " + b + "\ndevtree " + b +
                          "\nconnect -r\ndevtree");
  // The zeros fill the places of the driver and the child, neither of which was typed.
  EXPECT_EQ(OutputOf(r, "disconnect " + b), Lines{Format("Disconnect - (%s,00,00) Result Success.", b.c_str())});
  // Without its driver the bridge has no component name: its device path names it.
  EXPECT_EQ(OutputOf(r, "devtree " + b), Lines{Format(" Ctrl[%s] PciRoot(0x1)", b.c_str())});
  // No driver, parent or child: only the protocol line.
  EXPECT_EQ(OutputOf(r, "dh -d " + b).size(), 1u) << r.transcript;
  // The handle typed is the one reported, so the bridge keeps its number through the disconnect;
  // its children do not.
  EXPECT_EQ(OutputOf(r, "connect " + b), Lines{Format("Connect - Handle [%s] Result Success.", b.c_str())});
  // Not recursive: the children are back, but nothing drives them yet.
  size_t second = r.transcript.find("Shell> devtree " + b, r.transcript.find("Shell> connect " + b));
  // A missing connect line gives npos for the inner search, and searching from npos gives npos
  // again, so this one check covers both. Going on would make substr throw.
  ASSERT_NE(second, std::string::npos);
  // The same devtree line is typed twice and the expectation above is for the first one. Cutting a
  // copy at the second makes that one the first match, while r stays whole for the checks and
  // messages below.
  SessionResult tail = r;
  tail.transcript = r.transcript.substr(second);
  // These are the bus driver's own names. The disk and serial functions change theirs when their
  // drivers start, and the terminal is absent because the console driver creates it.
  EXPECT_EQ(NamesOf(OutputOf(tail, "devtree " + b)),
            (Lines{" Test PCI Host Bridge", "   Test SATA Controller", "   Test Serial Controller",
                   "   Test Ethernet Controller"}));
  // The full tree can hold other roots, so the bus is looked for as an adjacent run of lines, not
  // as the whole output.
  Lines tree = NamesOf(OutputOf(r, "devtree"));
  EXPECT_NE(std::search(tree.begin(), tree.end(), FullBus.begin(), FullBus.end()), tree.end()) << r.transcript;
}

TEST(Connection, DisconnectOneDriverOrOneChild) {
  DriverMachine m;
  // Two independent steps: first one driver is taken off the serial controller, then one child is
  // taken off the bus driver. The second devtree therefore still shows the effect of the first
  // step.
  SessionResult r = m.Run("disconnect " + m.serial + " " + m.console_driver + "\ndevtree " + m.serial +
                          "\ndisconnect " + m.bridge + " " + m.bus_driver + " " + m.ethernet + "\ndevtree " + m.bridge);
  // The driver's number now fills the second place; the third stays 00 because no child was typed.
  EXPECT_EQ(OutputOf(r, "disconnect " + m.serial + " " + m.console_driver),
            Lines{Format("Disconnect - (%s,%s,00) Result Success.", m.serial.c_str(), m.console_driver.c_str())});
  // Without the console driver the bus driver names the function.
  EXPECT_EQ(OutputOf(r, "devtree " + m.serial), Lines{Format(" Ctrl[%s] Test Serial Controller", m.serial.c_str())});
  // With a child named, all three places are filled, and the bus driver goes on managing the
  // bridge and its other children.
  EXPECT_EQ(OutputOf(r, "disconnect " + m.bridge + " " + m.bus_driver + " " + m.ethernet),
            Lines{Format("Disconnect - (%s,%s,%s) Result Success.", m.bridge.c_str(), m.bus_driver.c_str(),
                         m.ethernet.c_str())});
  // The Ethernet controller has gone and its siblings remain. The serial one still has the bus
  // driver's name, since nothing reconnected the console driver.
  EXPECT_EQ(NamesOf(OutputOf(r, "devtree " + m.bridge)),
            (Lines{" Test PCI Host Bridge", "   Test RAM Disk", "   Test Serial Controller"}));
}

TEST(Connection, ConnectADriverOrAPair) {
  DriverMachine m;
  // The second disconnect puts the controller back to undriven, so that the pair form has
  // something to start. Without it the last connect would meet a driver that is already running.
  SessionResult r = m.Run("disconnect " + m.serial + "\nconnect " + m.console_driver + "\ndisconnect " + m.serial +
                          "\nconnect " + m.serial + " " + m.console_driver + "\ndh -d " + m.serial);
  // A driver alone is offered every device; it starts on the serial controller only.
  EXPECT_EQ(OutputOf(r, "connect " + m.console_driver),
            Lines{Format("Connect - Handle [%s] Result Success.", m.serial.c_str())});
  // Naming both handles reports the controller, as the driver-only form does; the driver is not
  // mentioned.
  EXPECT_EQ(OutputOf(r, "connect " + m.serial + " " + m.console_driver),
            Lines{Format("Connect - Handle [%s] Result Success.", m.serial.c_str())});
  // The connect message does not say which driver started, so the detail view is searched for the
  // console driver under the controller. The padding is part of the match.
  Lines detail = OutputOf(r, "dh -d " + m.serial);
  EXPECT_NE(std::find(detail.begin(), detail.end(),
                      Format("     Drv[%s]          : Test Serial Console Driver", m.console_driver.c_str())),
            detail.end())
      << r.transcript;
}

TEST(Connection, ReconnectRunsDisconnectThenConnect) {
  DriverMachine m;
  SessionResult r = m.Run("reconnect " + m.serial + "\ndevtree " + m.serial + "\necho %lasterror%");
  // One command prints the lines of both steps, in the order in which they run.
  EXPECT_EQ(OutputOf(r, "reconnect " + m.serial),
            (Lines{Format("Disconnect - (%s,00,00) Result Success.", m.serial.c_str()),
                   Format("Connect - Handle [%s] Result Success.", m.serial.c_str())}));
  // The terminal is created anew and may have another number, so just names and depth are
  // compared. Its presence shows that the console driver started again.
  EXPECT_EQ(NamesOf(OutputOf(r, "devtree " + m.serial)), (Lines{" Test Serial Port", "   Test Serial Terminal"}));
  EXPECT_EQ(OutputOf(r, "echo %lasterror%"), Lines{"0x0"});
}

// Each row becomes a test of its own, and ExpectCase builds a new machine for it, so a row that
// changes connections cannot affect the next.
class Refusals : public ::testing::TestWithParam<CommandCase> {};

TEST_P(Refusals, PrintAndStatus) { ExpectCase(GetParam()); }

// %B and %S become handle numbers in both the typed line and the expected output. With the bridge
// at 1E and the SATA controller at 1F, ConnectSecondNotADriver types "connect 1F 1E" and expects
// "connect: Handle - '1E' not found". Rows that refuse their arguments leave 0x2; an empty output
// list means that nothing at all may be printed.
const CommandCase RefusalTable[] = {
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

// The title becomes the last part of the test's name, so it must be unique in the table and hold
// no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Connection, Refusals, ::testing::ValuesIn(RefusalTable),
                         [](const ::testing::TestParamInfo<CommandCase> &info) { return info.param.title; });

// The handle's own value, all 64 bits of it, in upper-case hexadecimal.
const std::regex UnloadResult(R"(^Unload - Handle \[[0-9A-F]{2,16}\] Result (.*)\.$)");

TEST(Unload, ADriverWithAnUnloadRoutineGoesAway) {
  DriverMachine m;
  // openinfo has to come before the unload: afterwards the handle is gone and its full value could
  // no longer be read.
  SessionResult r =
      m.Run("openinfo " + m.console_driver + "\nunload -n " + m.console_driver + "\ndrivers\ndevtree " + m.serial);
  Lines out = OutputOf(r, "unload -n " + m.console_driver);
  // Fatal, because out[0] is read next.
  ASSERT_EQ(out.size(), 1u) << r.transcript;
  std::smatch match;
  ASSERT_TRUE(std::regex_match(out[0], match, UnloadResult)) << out[0];
  EXPECT_EQ(match[1].str(), "Success");
  // The whole handle value, as openinfo shows it.
  Lines opened = OutputOf(r, "openinfo " + m.console_driver);
  ASSERT_FALSE(opened.empty());
  std::smatch value;
  // The first openinfo line has the short number and then the full value in parentheses, as in
  // "Handle 1C (7F3A10)". The group captures the value.
  ASSERT_TRUE(std::regex_match(opened[0], value, std::regex(R"(^Handle [0-9A-F]{2} \(([0-9A-F]+)\)$)"))) << opened[0];
  // UnloadResult accepts 2 to 16 digits and so would pass a shortened value; comparing with
  // openinfo's digits would not.
  EXPECT_EQ(out[0], "Unload - Handle [" + value[1].str() + "] Result Success.");
  // "Console" occurs in both the driver's name and its image name, so a remaining row would be
  // caught by either column.
  for (const std::string &line : OutputOf(r, "drivers")) EXPECT_EQ(line.find("Console"), std::string::npos) << line;
  // Unloading also stopped the driver on its controller: the terminal has gone and the bus
  // driver's name is back.
  EXPECT_EQ(OutputOf(r, "devtree " + m.serial), Lines{Format(" Ctrl[%s] Test Serial Controller", m.serial.c_str())});
}

TEST(Unload, ADriverWithoutOneStays) {
  DriverMachine m;
  // -n skips the question, so no answer line follows the command in the script.
  SessionResult r = m.Run("unload -n " + m.block_driver + "\necho %lasterror%\ndh " + m.block_driver);
  Lines out = OutputOf(r, "unload -n " + m.block_driver);
  ASSERT_EQ(out.size(), 1u) << r.transcript;
  std::smatch match;
  ASSERT_TRUE(std::regex_match(out[0], match, UnloadResult)) << out[0];
  // The line has the same form as a successful unload; just the result text and the status below
  // tell them apart.
  EXPECT_EQ(match[1].str(), "Unsupported");
  EXPECT_EQ(OutputOf(r, "echo %lasterror%"), Lines{"0xE"});
  // One line for the handle shows that the refused unload left it in the database.
  EXPECT_EQ(OutputOf(r, "dh " + m.block_driver).size(), 1u);
}

TEST(Unload, AsksFirstAndANoKeepsTheImage) {
  DriverMachine m;
  // The "n" and "y" lines answer the questions of the two unload commands. The second unload also
  // proves that the "n" kept the image, since it still finds the handle.
  SessionResult r = m.Run("unload " + m.console_driver + "\nn{noenter}\necho %lasterror%\nunload -v " +
                          m.console_driver + "\ny{noenter}\ndrivers");
  Lines asked = OutputOf(r, "unload " + m.console_driver);
  ASSERT_FALSE(asked.empty()) << r.transcript;
  // The question carries the handle's value but no result. The pattern ends at the question mark,
  // so nothing may follow it on that line.
  EXPECT_TRUE(std::regex_match(asked[0], std::regex(R"(^Unload - Handle \[[0-9A-F]{2,16}\]\.  \[y/n\]\?$)")))
      << asked[0];
  // Declining is not an error.
  EXPECT_EQ(OutputOf(r, "echo %lasterror%"), Lines{"0x0"});
  Lines verbose = OutputOf(r, "unload -v " + m.console_driver);
  ASSERT_FALSE(verbose.empty());
  std::smatch match;
  // The verbose form prints more before it finishes, so the result is taken from the last line.
  ASSERT_TRUE(std::regex_match(verbose.back(), match, UnloadResult)) << r.transcript;
  EXPECT_EQ(match[1].str(), "Success");
  // Five heading lines and the two remaining drivers; with all three loaded it would be eight.
  EXPECT_EQ(OutputOf(r, "drivers").size(), 7u) << r.transcript;
}

}  // namespace

namespace {

constexpr EFI_GUID kGlobalVariable =
    EFI_GUID_INIT(0x8be4df61, 0x93ca, 0x11d2, 0xaa, 0x0d, 0x00, 0xe0, 0x98, 0x03, 0x2b, 0x8c);
constexpr uint32_t kConsoleAttributes = 7;

// PciRoot(0x1)/Pci(0x1,0x0)/Uart(115200,8,N,1): the test terminal.
const std::vector<uint8_t> TerminalPath = {
    0x02, 0x01, 0x0c, 0x00, 0xd0, 0x41, 0x03, 0x0a, 0x01, 0x00, 0x00, 0x00,  // PciRoot(0x1)
    0x01, 0x01, 0x06, 0x00, 0x00, 0x01,                                      // Pci(0x1,0x0)
    0x03, 0x0e, 0x13, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xc2, 0x01, 0x00,  // Uart(115200,
    0x00, 0x00, 0x00, 0x00, 0x08, 0x01, 0x01,                                //   8,N,1)
};

// Builds a multi-instance device path, the form in which UEFI console variables hold several
// devices. Every path is followed by a four-byte end node whose second byte is 0x01 when another
// instance follows and 0xff after the last.
std::vector<uint8_t> Instances(std::initializer_list<std::vector<uint8_t>> Paths) {
  std::vector<uint8_t> data;
  size_t left = Paths.size();
  for (const std::vector<uint8_t> &path : Paths) {
    data.insert(data.end(), path.begin(), path.end());
    // left falls once per path: with two paths it becomes 1, giving 0x01, then 0, giving 0xff. The
    // cast is needed because braces do not allow narrowing from int.
    const std::vector<uint8_t> end = {0x7f, static_cast<uint8_t>(--left == 0 ? 0xff : 0x01), 0x04, 0x00};
    data.insert(data.end(), end.begin(), end.end());
  }
  return data;
}

TEST(ConsoleVariables, ConnectCReconnectsTheDevicesTheyName) {
  DriverMachine m;
  // A first instance naming nothing, then the terminal.
  std::vector<uint8_t> vendor = {0x01, 0x04, 0x14, 0x00};
  // The length byte 0x14 is 20: the four header bytes above and these 16.
  vendor.insert(vendor.end(), 16, 0x22);
  // Set before the session starts, so that connect -c finds it. The unmatched first instance
  // checks that the command carries on to the next one.
  ASSERT_EQ(m.machine().SetVariable(u"ConOut", kGlobalVariable, kConsoleAttributes, Instances({vendor, TerminalPath})),
            EFI_SUCCESS);
  // Disconnecting first destroys the terminal, so the path in the variable names a device that
  // exists again only if connect -c starts the drivers along it.
  SessionResult r = m.Run("disconnect " + m.serial + "\nconnect -c\necho %lasterror%\ndevtree " + m.serial);
  EXPECT_EQ(OutputOf(r, "connect -c"), Lines{});
  // The other console variables are absent.
  EXPECT_EQ(OutputOf(r, "echo %lasterror%"), Lines{"0x7"});
  EXPECT_EQ(NamesOf(OutputOf(r, "devtree " + m.serial)), (Lines{" Test Serial Port", "   Test Serial Terminal"}));
}

struct MalformedCase {
  const char *title;
  // The raw bytes stored in ConOut, which need not form a valid device path.
  std::vector<uint8_t> data;
};

class MalformedConsoleVariables : public ::testing::TestWithParam<MalformedCase> {};

// Every instance is bounded by the variable's size: nothing past it is read or connected.
TEST_P(MalformedConsoleVariables, ConnectNothing) {
  DriverMachine m;
  ASSERT_EQ(m.machine().SetVariable(u"ConOut", kGlobalVariable, kConsoleAttributes, GetParam().data), EFI_SUCCESS);
  // The serial controller starts undriven, so a terminal in the last devtree could come only from
  // connect -c acting on the broken value.
  SessionResult r = m.Run("disconnect " + m.serial + "\nconnect -c\necho %lasterror%\ndevtree " + m.serial);
  EXPECT_EQ(OutputOf(r, "echo %lasterror%"), Lines{"0x7"});
  // One line is the controller alone; a started console driver would add the terminal as a second.
  EXPECT_EQ(OutputOf(r, "devtree " + m.serial).size(), 1u) << r.transcript;
}

// Keeps the first Size bytes. Data is taken by value, so the caller's vector is unchanged.
std::vector<uint8_t> Cut(std::vector<uint8_t> Data, size_t Size) {
  Data.resize(Size);
  return Data;
}

// Overwrites the length of the node that starts at offset At, low byte first: 0x400 is stored as
// 0x00, 0x04. At + 3 must lie inside Data.
std::vector<uint8_t> NodeLength(std::vector<uint8_t> Data, size_t At, uint16_t Length) {
  Data[At + 2] = static_cast<uint8_t>(Length);
  Data[At + 3] = static_cast<uint8_t>(Length >> 8);
  return Data;
}

// The terminal's nodes start at offsets 0, 12 and 18 and take 12, 6 and 19 bytes, 37 in all, with
// the end node after them. Cutting at 37 removes just that end node. At 18 a length of 0x400
// claims 1024 bytes where 23 are left; at 12 a length of 2 is less than the four-byte header.
// TerminalPath must stay defined above this table, which reads it during initialisation.
const MalformedCase MalformedTable[] = {
    {"NoEndNode", Cut(Instances({TerminalPath}), TerminalPath.size())},
    {"NodeRunningPastTheEnd", NodeLength(Instances({TerminalPath}), 18, 0x400)},
    {"NodeShorterThanItsHeader", NodeLength(Instances({TerminalPath}), 12, 2)},
    {"HalfANode", {0x02, 0x01}},
};

INSTANTIATE_TEST_SUITE_P(ConsoleVariables, MalformedConsoleVariables, ::testing::ValuesIn(MalformedTable),
                         [](const ::testing::TestParamInfo<MalformedCase> &info) { return info.param.title; });

}  // namespace
