// dh, devices, drivers, devtree and openinfo over the test drivers' handle database. The
// expected lines follow the commands' formats; handle numbers are the ones "dh" shows.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "driver_machine.h"

namespace {

using Lines = std::vector<std::string>;

class HandleDisplay : public ::testing::Test {
 protected:
  // GoogleTest creates a new fixture for each test, so every test begins with its own machine and
  // its own "dh" listing.
  DriverMachine m;
};

TEST_F(HandleDisplay, DevicesListsEachManagedControllerOnce) {
  SessionResult r = m.Run("devices");
  // After the device type come the configuration and diagnostics marks, then the numbers of
  // parents, drivers and children. The bridge has no parent, one driver and three children. The
  // Ethernet controller and the terminal have no driver but are still listed, as children of a
  // bus.
  Lines expected = {
      "     T   D",
      "     Y C I",
      "     P F A",
      "CTRL E G G #P #D #C  Device Name",
      "==== = = = == == === =========================================================",
      // The bus driver has Driver Configuration 1; the block driver only version 2.
      Format("%4X R X X  0  1   3 Test PCI Host Bridge", Number(m.bridge)),
      Format("%4X D - X  1  1   0 Test RAM Disk", Number(m.sata)),
      Format("%4X B X X  1  1   1 Test Serial Port", Number(m.serial)),
      Format("%4X D - -  1  0   0 Test Ethernet Controller", Number(m.ethernet)),
      Format("%4X D - -  1  0   0 Test Serial Terminal", Number(m.terminal)),
  };
  // Whole vectors are compared, so an extra, repeated or reordered row fails too.
  EXPECT_EQ(OutputOf(r, "devices"), expected);
}

TEST_F(HandleDisplay, DevicesInStandardFormat) {
  SessionResult r = m.Run("devices -sfo");
  Lines out = OutputOf(r, "devices -sfo");
  // The heading record and the five controllers.
  ASSERT_GE(out.size(), 6u) << r.transcript;
  EXPECT_EQ(out[0], "ShellCommand,\"devices\"");
  // The standard format writes Y and N where the table has X and a dash, and the handle number is
  // not padded.
  EXPECT_EQ(out[1], Format("DevicesInfo,\"%X\",\"R\",\"Y\",\"Y\",\"0\",\"1\",\"3\",\"Test PCI Host Bridge\"",
                           Number(m.bridge)));
  EXPECT_EQ(out[2], Format("DevicesInfo,\"%X\",\"D\",\"N\",\"Y\",\"1\",\"1\",\"0\",\"Test RAM Disk\"", Number(m.sata)));
}

TEST_F(HandleDisplay, DriversListsEachBindingWithItsCounts) {
  SessionResult r = m.Run("drivers");
  // Here #D counts the devices a driver manages and #C the children it created. The block driver
  // is not a bus driver, so its child count is a dash, not 0. The version is padded to eight
  // hexadecimal digits.
  Lines expected = {
      "            T   D",
      "D           Y C I",
      "R           P F A",
      "V  VERSION  E G G #D #C DRIVER NAME                         IMAGE NAME",
      "== ======== = = = == == =================================== ==========",
      Format("%2X 00000010 B X X  1  3 Test PCI Bus Driver                 TestPciBusDriver.so", Number(m.bus_driver)),
      Format("%2X 0000000A D - X  1  - Test RAM Disk Driver                TestBlockDriver.so", Number(m.block_driver)),
      Format("%2X 00000021 B X X  1  1 Test Serial Console Driver          TestConsoleDriver.so",
             Number(m.console_driver)),
  };
  EXPECT_EQ(OutputOf(r, "drivers"), expected);
}

TEST_F(HandleDisplay, DriversInStandardFormatAndInFrench) {
  SessionResult r = m.Run("drivers -sfo\ndrivers -l fr-FR");
  Lines sfo = OutputOf(r, "drivers -sfo");
  // The heading record and one record per driver, so index 2 is the block driver.
  ASSERT_EQ(sfo.size(), 4u) << r.transcript;
  EXPECT_EQ(sfo[0], "ShellCommand,\"drivers\"");
  // The same row as in the table, written differently: version 0000000A becomes A, and the dash
  // for the children becomes 0.
  EXPECT_EQ(sfo[2], Format("DriversInfo,\"%X\",\"A\",\"D\",\"N\",\"Y\",\"1\",\"0\",\"Test RAM Disk Driver\","
                           "\"TestBlockDriver.so\"",
                           Number(m.block_driver)));
  Lines french = OutputOf(r, "drivers -l fr-FR");
  // Five heading lines and three drivers, which puts the bus driver at index 5.
  ASSERT_EQ(french.size(), 8u) << r.transcript;
  // Just the driver name is translated. The spaces after it are part of the match, so the image
  // name must stay in its column.
  EXPECT_EQ(french[5], Format("%2X 00000010 B X X  1  3 Pilote de bus PCI de test           TestPciBusDriver.so",
                              Number(m.bus_driver)));
}

TEST_F(HandleDisplay, DevtreeShowsTheBusBelowItsRoot) {
  SessionResult r = m.Run("devtree\ndevtree -d " + m.bridge + "\ndevtree " + m.serial);
  Lines tree = OutputOf(r, "devtree");
  // Depth first: the terminal comes directly after its serial port and before the port's next
  // sibling.
  Lines branch = {
      Format(" Ctrl[%s] Test PCI Host Bridge", m.bridge.c_str()),
      Format("   Ctrl[%s] Test RAM Disk", m.sata.c_str()),
      Format("   Ctrl[%s] Test Serial Port", m.serial.c_str()),
      Format("     Ctrl[%s] Test Serial Terminal", m.terminal.c_str()),
      Format("   Ctrl[%s] Test Ethernet Controller", m.ethernet.c_str()),
  };
  // Other handles may be roots as well, so the branch is looked for anywhere in the tree.
  auto at = std::search(tree.begin(), tree.end(), branch.begin(), branch.end());
  EXPECT_NE(at, tree.end()) << r.transcript;
  // Children are never roots of their own.
  EXPECT_EQ(std::count_if(tree.begin(), tree.end(),
                          [](const std::string &l) {
                            // A root has one space before "Ctrl" and a child at least three, so
                            // the prefix test picks out roots.
                            return l.rfind(" Ctrl", 0) == 0 && l.find("Test RAM") != std::string::npos;
                          }),
            0);
  // With -d the names give way to device paths, while order and indentation stay the same.
  EXPECT_EQ(OutputOf(r, "devtree -d " + m.bridge),
            (Lines{Format(" Ctrl[%s] PciRoot(0x1)", m.bridge.c_str()),
                   Format("   Ctrl[%s] PciRoot(0x1)/Pci(0x0,0x0)", m.sata.c_str()),
                   Format("   Ctrl[%s] PciRoot(0x1)/Pci(0x1,0x0)", m.serial.c_str()),
                   Format("     Ctrl[%s] PciRoot(0x1)/Pci(0x1,0x0)/Uart(115200,8,N,1)", m.terminal.c_str()),
                   Format("   Ctrl[%s] PciRoot(0x1)/Pci(0x2,0x0)", m.ethernet.c_str())}));
  // A branch begins at the indentation of a root, even when its first handle has a parent.
  EXPECT_EQ(OutputOf(r, "devtree " + m.serial),
            (Lines{Format(" Ctrl[%s] Test Serial Port", m.serial.c_str()),
                   Format("   Ctrl[%s] Test Serial Terminal", m.terminal.c_str())}));
}

// A handle number whose handle is gone does not end the walk over the roots: the loop
// driver's two controllers, loaded after the bus's children were destroyed, are roots
// until a driver starts on them.
TEST(Devtree, ListsRootsNumberedAfterAHandleThatIsGone) {
  // Created without the cycle option, because the loop driver must be loaded later, after some
  // handles have gone.
  DriverMachine m;
  std::ifstream image(TEST_CYCLE_DRIVER, std::ios::binary);
  // Volume 0 is the one the shell calls fs0:, from which the next line loads the image.
  m.machine().WriteFile(0, "loop.so", std::string(std::istreambuf_iterator<char>(image), {}));
  // The order creates the gap: the disconnect destroys the bridge's children, and the handles made
  // by the load are numbered after them. -nc loads without connecting, so no driver starts on the
  // two controllers and they remain roots.
  SessionResult r = m.Run("disconnect " + m.bridge + "\nload -nc fs0:\\loop.so\ndevtree");
  Lines roots;
  // The text stops before the last digit of the identifier, so it matches both controllers, which
  // end in C40A and C40B.
  for (const std::string &line : OutputOf(r, "devtree"))
    if (line.find("] VenHw(3B1C6F20-8D4A-4E61-9A52-176E2F41C40") != std::string::npos) roots.push_back(line);
  ASSERT_EQ(roots.size(), 2u) << r.transcript;
  // " Ctrl[" is six characters, so the two digits start at index 6. A number above the terminal's
  // old one places the root after the destroyed handles, where a walk that stopped at the first
  // missing number would not get.
  for (const std::string &root : roots)
    EXPECT_GT(std::stoi(root.substr(6, 2), nullptr, 16), Number(m.terminal)) << root;
}

TEST_F(HandleDisplay, DhDetailOfAControllerAndOfADriver) {
  // The flag follows the handle here, while the cycle tests type it first; both orders are
  // accepted.
  SessionResult r = m.Run("dh " + m.bridge + " -d\ndh " + m.console_driver + " -d");
  Lines controller = OutputOf(r, "dh " + m.bridge + " -d");
  // Names come from the drivers now running, so the disk and the serial port have their connected
  // names. The terminal is missing since it is a grandchild.
  Lines expected = {
      "   Controller Name    : Test PCI Host Bridge",
      "   Device Path        : PciRoot(0x1)",
      "   Controller Type    : ROOT",
      "   Configuration      : NO",
      "   Diagnostics        : NO",
      "   Managed by         : ",
      Format("     Drv[%s]          : Test PCI Bus Driver", m.bus_driver.c_str()),
      "   Parent Controllers : <None>",
      "   Child Controllers  : ",
      Format("     Child[%s]        : Test RAM Disk", m.sata.c_str()),
      Format("     Child[%s]        : Test Serial Port", m.serial.c_str()),
      Format("     Child[%s]        : Test Ethernet Controller", m.ethernet.c_str()),
  };
  // One more for the protocol line, which is checked separately by its number.
  ASSERT_EQ(controller.size(), expected.size() + 1) << r.transcript;
  EXPECT_EQ(controller[0].substr(0, 4), m.bridge + ": ");
  EXPECT_EQ(Lines(controller.begin() + 1, controller.end()), expected);

  Lines driver = OutputOf(r, "dh " + m.console_driver + " -d");
  // Seen from the driver, the terminal is nested under the controller it was created on.
  Lines driverPart = {
      Format("   Driver Name [%s]   : Test Serial Console Driver", m.console_driver.c_str()),
      "   Driver Image Name  : TestConsoleDriver.so",
      "   Driver Version     : 00000021",
      "   Driver Type        : Bus",
      "   Configuration      : YES",
      "   Diagnostics        : YES",
      "   Managing           : ",
      Format("     Ctrl[%s]         : Test Serial Port", m.serial.c_str()),
      Format("       Child[%s]      : Test Serial Terminal", m.terminal.c_str()),
  };
  ASSERT_EQ(driver.size(), driverPart.size() + 1) << r.transcript;
  // Each protocol name is followed by a space, so the expected line ends with one.
  EXPECT_EQ(driver[0], Format("%s: LoadedImage(TestConsoleDriver.so) ImageDevicePath(TestConsoleDriver.so) "
                              "DriverBinding ComponentName ComponentName2 DriverDiagnostics DriverConfiguration ",
                              m.console_driver.c_str()));
  EXPECT_EQ(Lines(driver.begin() + 1, driver.end()), driverPart);
}

TEST_F(HandleDisplay, DhByProtocolNameOrGuid) {
  // The GUID is typed in lower case and expected back in upper case, so the lookup does not depend
  // on the case of the digits.
  SessionResult r = m.Run("dh -p BlockIO\ndh -p 3b1c6f20-8d4a-4e61-9a52-176e2f41c002\ndh -p NoSuchThing");
  Lines byName = OutputOf(r, "dh -p BlockIO");
  ASSERT_FALSE(byName.empty());
  EXPECT_EQ(byName[0], "Handle dump by protocol 'BlockIO'");
  // The protocol without a known name is printed as its GUID between the named ones. The whole
  // line is matched, including the space at its end.
  EXPECT_NE(std::find(byName.begin(), byName.end(),
                      m.sata + ": DevicePath(PciRoot(0x1)/Pci(0x0,0x0)) 3B1C6F20-8D4A-4E61-9A52-176E2F41C002 BlockIO "),
            byName.end())
      << r.transcript;
  // A GUID without a name still lists the handles that carry it.
  Lines byGuid = OutputOf(r, "dh -p 3b1c6f20-8d4a-4e61-9a52-176e2f41c002");
  // The heading and the three functions on the bus, which are then checked in ascending handle
  // order.
  ASSERT_EQ(byGuid.size(), 4u) << r.transcript;
  EXPECT_EQ(byGuid[0], "Handle dump by protocol '3B1C6F20-8D4A-4E61-9A52-176E2F41C002'");
  EXPECT_EQ(byGuid[1].substr(0, 2), m.sata);
  EXPECT_EQ(byGuid[2].substr(0, 2), m.serial);
  EXPECT_EQ(byGuid[3].substr(0, 2), m.ethernet);
  // A name that cannot be resolved gives this message alone, without a heading.
  EXPECT_EQ(OutputOf(r, "dh -p NoSuchThing"), Lines{"Protocol Name 'NoSuchThing' could not be identified."});
}

class DhCases : public ::testing::TestWithParam<CommandCase> {};

TEST_P(DhCases, PrintAndStatus) { ExpectCase(GetParam()); }

// %T becomes the terminal's number in the command and in its output. DecodeUnknownGuid and
// UnknownProtocolName print similar messages but differ in status: decode leaves 0x0, while a dump
// by an unknown name leaves 0xE. The trailing space in OneHandle is part of the expected line.
// "xyz" is not hexadecimal and is reported just like a number without a handle.
const CommandCase DhTable[] = {
    {"OneHandle", "dh %T", {"%T: DevicePath(..(0x1,0x0)/Uart(115200,8,N,1)) SimpleTextOut "}, "0x0"},
    {"StandardFormatIgnoresDetail",
     "dh -sfo -d %T",
     {"HandleInfo, DriverName, ControllerName, %T, DevPath, DevicePath;SimpleTextOut;"},
     "0x0"},
    {"DecodeByName", "dh decode -p BlockIO", {"BlockIO: 964E5B21-6459-11D2-8E39-00A0C969723B"}, "0x0"},
    {"DecodeByGuid",
     "dh decode -p 964e5b21-6459-11d2-8e39-00a0c969723b",
     {"BlockIO: 964E5B21-6459-11D2-8E39-00A0C969723B"},
     "0x0"},
    {"DecodeUnknownGuid",
     "dh decode -p 3B1C6F20-8D4A-4E61-9A52-176E2F41C002",
     {"Protocol GUID '3B1C6F20-8D4A-4E61-9A52-176E2F41C002' could not be identified."},
     "0x0"},
    {"DecodeWithoutValue", "dh decode -p", {"dh: Missing argument for flag - '-p'"}, "0x2"},
    {"HandleAndProtocol", "dh %T -p BlockIO", {"dh: Too many arguments"}, "0x2"},
    {"TwoHandles", "dh 1 2", {"dh: Too many arguments"}, "0x2"},
    {"NoSuchHandle", "dh 7F", {"dh: Handle - '7F' not found"}, "0x2"},
    {"NotANumber", "dh xyz", {"dh: Handle - 'xyz' not found"}, "0x2"},
    {"UnknownProtocolName", "dh -p Nothing", {"Protocol Name 'Nothing' could not be identified."}, "0xE"},
    {"UnknownFlag", "dh -q", {"dh: Unknown flag - '-q'"}, "0x2"},
    {"LanguageWithoutValue", "dh -l", {"dh: Missing argument for flag - '-l'"}, "0x2"},
    {"DevicesTakesNoHandle", "devices 1", {"devices: Too many arguments"}, "0x2"},
    {"DriversUnknownFlag", "drivers -x", {"drivers: Unknown flag - '-x'"}, "0x2"},
    {"DevtreeNoSuchHandle", "devtree 7F", {"devtree: Handle - '7F' not found"}, "0x2"},
    {"OpeninfoWithoutHandle", "openinfo", {"openinfo: Too few arguments"}, "0x2"},
    {"OpeninfoTwoHandles", "openinfo 1 2", {"openinfo: Too many arguments"}, "0x2"},
    {"OpeninfoNoSuchHandle", "openinfo 7F", {"openinfo: Handle - '7F' not found"}, "0x2"},
};

INSTANTIATE_TEST_SUITE_P(Dh, DhCases, ::testing::ValuesIn(DhTable),
                         [](const ::testing::TestParamInfo<CommandCase> &info) { return info.param.title; });

TEST_F(HandleDisplay, OpeninfoNamesEachOpenerAndSkipsUnnamedProtocols) {
  SessionResult r = m.Run("openinfo " + m.bridge);
  Lines out = OutputOf(r, "openinfo " + m.bridge);
  ASSERT_FALSE(out.empty());
  // rfind with position 0 tests the prefix alone; what follows the parenthesis is the handle's
  // value, which changes between runs.
  EXPECT_EQ(out[0].rfind(Format("Handle %s (", m.bridge.c_str()), 0), 0u) << r.transcript;
  // A protocol's name has a line of its own, so the whole line is compared.
  EXPECT_NE(std::find(out.begin(), out.end(), "DevicePath"), out.end());
  EXPECT_NE(std::find(out.begin(), out.end(), "HIIConfigAccess"), out.end());
  // 3B1C6F20 begins the test drivers' own GUIDs, which have no registered name; openinfo must
  // leave them out, although dh prints them.
  for (const std::string &line : out) EXPECT_EQ(line.find("3B1C6F20"), std::string::npos) << line;
  // Every open line: the agent, the controller (or blanks), the count, a nine-character
  // attribute name.
  for (const std::string &line : out)
    if (line.rfind("  Drv[", 0) == 0) EXPECT_EQ(line.find(" Image(", 28), 36u) << line;
}

}  // namespace
