// drvcfg: the list, forced defaults, validation and set options with each action a
// driver may ask for, and package lists exported to a file and imported back.
#include <gtest/gtest.h>

#include "driver_machine.h"

namespace {

using Lines = std::vector<std::string>;

// Builds the line drvcfg prints for a driver and a controller it manages. Output is compared as
// whole lines, so the runs of two and four spaces count. Tests add the outcome to the end, such as
// " - Options valid".
std::string ControllerLine(const std::string &Driver, const std::string &Controller, const char *Languages) {
  return Format("Driver[%s]  Ctrl[%s]  Lang[%s]    Driver Configuration", Driver.c_str(), Controller.c_str(),
                Languages);
}

TEST(Drvcfg, ListsConfigAccessHandlesAndConfigurableControllers) {
  // Handle numbers are known only once the machine exists, so the expected lines are built from
  // its members and not written as literals.
  DriverMachine m;
  SessionResult r = m.Run("drvcfg\ndrvcfg " + m.bridge + "\ndrvcfg -s -c " + m.console_driver);
  // The handle with HII Config Access comes first, then the pairs of driver and controller. The
  // language lists have two forms: "en-US;fr-FR" separates its codes with semicolons, while
  // "engfra" is three-letter codes run together.
  EXPECT_EQ(OutputOf(r, "drvcfg"),
            (Lines{Format("Handle[%s]                        HII Config Access", m.bridge.c_str()),
                   ControllerLine(m.bus_driver, m.bridge, "en-US;fr-FR"),
                   ControllerLine(m.block_driver, m.sata, "en-US;fr-FR"),
                   ControllerLine(m.console_driver, m.serial, "engfra")}));
  // Naming the bridge leaves its Config Access line alone; the bus driver's line for it, shown in
  // the full list, is gone.
  EXPECT_EQ(OutputOf(r, "drvcfg " + m.bridge),
            Lines{Format("Handle[%s]                        HII Config Access", m.bridge.c_str())});
  // "-c" without a child lists instead of setting.
  EXPECT_EQ(OutputOf(r, "drvcfg -s -c " + m.console_driver),
            (Lines{ControllerLine(m.console_driver, m.serial, "engfra"),
                   Format("Driver[%s]  Ctrl[%s]  Child[%s]  Lang[engfra]    Driver Configuration",
                          m.console_driver.c_str(), m.serial.c_str(), m.terminal.c_str())}));
}

// What each action request prints after the driver's answer, up to the next prompt.
struct ForceCase {
  // Also the name of the generated test, so it must be unique and hold only letters, digits and
  // underscores.
  const char *title;
  // Typed after -f and also read by std::stoi, which takes it as decimal.
  const char *type;
  const char *action;  // the end of the controller line
  Lines after;
  // One piece of text for each line of the tree, in order; it has to occur in the line and needn't
  // be all of it.
  Lines terminalTree;  // devtree of the serial controller afterwards
};

class DrvcfgForce : public ::testing::TestWithParam<ForceCase> {};

// Forces one default type, then checks both what drvcfg prints and what the requested action did
// to the serial controller.
TEST_P(DrvcfgForce, AsksForTheActionOfTheDefaultType) {
  const ForceCase &c = GetParam();
  DriverMachine m;
  std::string typed = std::string("drvcfg -f ") + c.type + " " + m.console_driver;
  // The empty line is the Enter that the stop and restart prompts wait for. Where no action is
  // needed it is just an empty command, so one script fits all rows.
  SessionResult r = m.Run(typed + "\n\ndevtree " + m.serial);
  Lines expected = {
      Format("Force Default Configuration to DefaultType %08X", std::stoi(c.type)),
      ControllerLine(m.console_driver, m.serial, "engfra") + " - Defaults forced.  Action Required is " + c.action};
  // The messages of the action follow the controller line directly; the "" that opens them in the
  // table is the blank line before the prompt.
  expected.insert(expected.end(), c.after.begin(), c.after.end());
  EXPECT_EQ(OutputOf(r, typed), expected);
  Lines tree = OutputOf(r, "devtree " + m.serial);
  // The sizes must agree before the loop, which indexes both lists with the same i.
  ASSERT_EQ(tree.size(), c.terminalTree.size()) << r.transcript;
  for (size_t i = 0; i < tree.size(); ++i) EXPECT_NE(tree[i].find(c.terminalTree[i]), std::string::npos) << tree[i];
}

// Stopping leaves a tree of one line, the controller without its terminal. Restarting must bring
// back the same two lines as the row that does nothing, so a restart that only stopped the
// controller would fail.
const ForceCase ForceTable[] = {
    {"SafeDefaultsNeedNothing", "0", "None", {}, {"Test Serial Port", "Test Serial Terminal"}},
    {"ManufacturingStopsTheController",
     "1",
     "Stop Controller",
     {"", "Press [ENTER] to stop controller", "Controller stopped"},
     {"Test Serial Controller"}},
    {"CustomRestartsTheController",
     "2",
     "Restart controller",
     {"", "Press [ENTER] to restart controller", "Controller restarted"},
     {"Test Serial Port", "Test Serial Terminal"}},
};

INSTANTIATE_TEST_SUITE_P(Drvcfg, DrvcfgForce, ::testing::ValuesIn(ForceTable),
                         [](const ::testing::TestParamInfo<ForceCase> &info) { return info.param.title; });

// The platform reset ends the shell in the middle of the command, so the test boots the shell
// itself and looks at how the boot ended. The keys are typed ahead of Boot; the second newline
// answers the restart prompt.
TEST(Drvcfg, PerformanceDefaultsRestartThePlatform) {
  DriverMachine m;
  ASSERT_TRUE(m.machine().TypeKeys("drvcfg -f 3 " + m.block_driver + "\n\n")) << m.machine().error();
  host::BootOutcome outcome = m.machine().Boot(SHELL_IMAGE, {"-nostartup", "-nomap", "-noversion"});
  // Checked before the reset is read, since a boot that ended another way has none to look at.
  ASSERT_TRUE(outcome.reset.has_value()) << m.machine().Transcript();
  EXPECT_EQ(outcome.reset->type, EfiResetCold);
  EXPECT_NE(m.machine().Transcript().find("Action Required is Restart platform"), std::string::npos);
  EXPECT_NE(m.machine().Transcript().find("Press [ENTER] to restart platform"), std::string::npos);
}

// The type is read as hexadecimal and echoed in eight digits. The refusal comes from the driver,
// so it is reported on the controller's line, after the heading has been printed.
TEST(Drvcfg, ForceFailsOnAnUnknownType) {
  DriverMachine m;
  std::string typed = "drvcfg -f 0x4001 " + m.block_driver;
  SessionResult r = m.Run(typed + "\necho %lasterror%");
  EXPECT_EQ(OutputOf(r, typed), (Lines{"Force Default Configuration to DefaultType 00004001",
                                       ControllerLine(m.block_driver, m.sata, "en-US;fr-FR") +
                                           " - Force of defaults failed.  Status = Unsupported"}));
  EXPECT_EQ(OutputOf(r, "echo %lasterror%"), Lines{"0x7"});
}

// Validation fails on a fresh machine and passes after the safe defaults are forced, so the test
// covers both answers and the change between them.
TEST(Drvcfg, ValidatesOptions) {
  DriverMachine m;
  const std::string validate = "drvcfg -v " + m.block_driver;
  SessionResult r = m.Run(validate + "\necho %lasterror%\ndrvcfg -f 0 " + m.block_driver + "\n" + validate);
  // The same command is typed twice in this session, and this reads its first run.
  Lines first = OutputOf(r, validate);
  EXPECT_EQ(first, (Lines{"Validate Configuration Options", ControllerLine(m.block_driver, m.sata, "en-US;fr-FR") +
                                                                " - Options not valid. Status = Unsupported"}));
  EXPECT_EQ(OutputOf(r, "echo %lasterror%"), Lines{"0x7"});
  // Finds the last prompt followed by the command, which is its second run. Cutting the transcript
  // there makes OutputOf read that run and not the first.
  size_t again = r.transcript.rfind("Shell> " + validate);
  // substr throws if it is given npos, so a missing prompt has to stop the test here.
  ASSERT_NE(again, std::string::npos);
  SessionResult tail = r;
  tail.transcript = r.transcript.substr(again);
  EXPECT_EQ(OutputOf(tail, validate),
            (Lines{"Validate Configuration Options",
                   ControllerLine(m.block_driver, m.sata, "en-US;fr-FR") + " - Options valid"}));
}

struct SetCase {
  const char *title;
  // The answer to the driver's dialog, a digit or {esc}.
  const char *key;
  // Compared with the output from its fifth line on, after "%CONTROLLER%" has been replaced.
  Lines after;  // after the controller line's end
  const char *lasterror;
};

class DrvcfgSet : public ::testing::TestWithParam<SetCase> {};

// The first three lines come before the answer and are the same in all rows: the heading, the
// controller line and the driver's own text. What follows depends on the key.
TEST_P(DrvcfgSet, RunsTheDriversOwnDialogThenItsAction) {
  const SetCase &c = GetParam();
  DriverMachine m;
  std::string typed = "drvcfg -s " + m.bus_driver + " " + m.bridge;
  // The dialog's key goes in without an Enter of its own. The empty line after it answers the stop
  // or restart prompt; the other rows take it as an empty command.
  SessionResult r = m.Run(typed + "\n" + c.key + "{noenter}\n\necho %lasterror%");
  Lines out = OutputOf(r, typed);
  // Guards the fixed indexes below and the iterator that starts at the fifth line.
  ASSERT_GE(out.size(), 4u) << r.transcript;
  EXPECT_EQ(out[0], "Set Configuration Options");
  EXPECT_EQ(out[1], ControllerLine(m.bus_driver, m.bridge, "en-US;fr-FR"));
  EXPECT_EQ(out[2], "Test driver options");
  // out[3] is left out of the comparison, so the cases begin with the controller line that reports
  // the result.
  Lines rest(out.begin() + 4, out.end());
  // The cases name the controller line with a marker: it is known only with the machine.
  Lines expected;
  // Taken by value, because the marker is replaced in the copy and the table has to stay as it is.
  for (std::string line : c.after) {
    size_t at = line.find("%CONTROLLER%");
    // 12 is the length of "%CONTROLLER%".
    if (at != std::string::npos) line.replace(at, 12, ControllerLine(m.bus_driver, m.bridge, "en-US;fr-FR"));
    expected.push_back(line);
  }
  EXPECT_EQ(rest, expected);
  EXPECT_EQ(OutputOf(r, "echo %lasterror%"), Lines{c.lasterror});
}

// The digits make the driver ask for no action, a stop or a restart, each with status 0x0. Leaving
// the dialog with Escape sets nothing, asks for no action and gives 0x7.
const SetCase SetTable[] = {
    {"NoAction", "0", {"%CONTROLLER% - Options set.  Action Required is None"}, "0x0"},
    {"StopController",
     "1",
     {"%CONTROLLER% - Options set.  Action Required is Stop Controller", "", "Press [ENTER] to stop controller",
      "Controller stopped"},
     "0x0"},
    {"RestartController",
     "2",
     {"%CONTROLLER% - Options set.  Action Required is Restart controller", "", "Press [ENTER] to restart controller",
      "Controller restarted"},
     "0x0"},
    {"Cancelled", "{esc}", {"%CONTROLLER% - Options not set. Status = Aborted"}, "0x7"},
};

INSTANTIATE_TEST_SUITE_P(Drvcfg, DrvcfgSet, ::testing::ValuesIn(SetTable),
                         [](const ::testing::TestParamInfo<SetCase> &info) { return info.param.title; });

class DrvcfgRefusals : public ::testing::TestWithParam<CommandCase> {};

TEST_P(DrvcfgRefusals, PrintAndStatus) { ExpectCase(GetParam()); }

// These are refused before a driver is asked, so the message is the whole output and the status is
// 0x2 throughout. Up to three handles may be given, as driver, controller and child, so the fourth
// is one too many.
const CommandCase ConflictTable[] = {
    {"ValidateAndForce", "drvcfg -v -f 0", {"drvcfg: Flags conflict with - '-v' and '-f'"}, "0x2"},
    {"ValidateAndSet", "drvcfg -v -s", {"drvcfg: Flags conflict with - '-v' and '-s'"}, "0x2"},
    {"SetAndForce", "drvcfg -s -f 1", {"drvcfg: Flags conflict with - '-s' and '-f'"}, "0x2"},
    {"BadDefaultType", "drvcfg -f x1", {"drvcfg: Bad value - 'x1' for flag - '-f'"}, "0x2"},
    {"ForceWithoutType", "drvcfg -f", {"drvcfg: Missing argument for flag - '-f'"}, "0x2"},
    {"LanguageWithoutValue", "drvcfg -l", {"drvcfg: Missing argument for flag - '-l'"}, "0x2"},
    {"FourHandles", "drvcfg 1 2 3 4", {"drvcfg: Too many arguments"}, "0x2"},
    {"NoSuchHandle", "drvcfg 7F", {"drvcfg: Handle - '7F' not found"}, "0x2"},
    {"UnknownFlag", "drvcfg -q", {"drvcfg: Unknown flag - '-q'"}, "0x2"},
    {"ImportMissingFile", "drvcfg -i fs0:\\none.hpk", {"drvcfg: File not found - 'fs0:\\none.hpk'"}, "0x2"},
    {"ExportWithoutName", "drvcfg -o", {"drvcfg: Missing argument for flag - '-o'"}, "0x2"},
};

INSTANTIATE_TEST_SUITE_P(Drvcfg, DrvcfgRefusals, ::testing::ValuesIn(ConflictTable),
                         [](const ::testing::TestParamInfo<CommandCase> &info) { return info.param.title; });

// Turns characters into unsigned bytes, so that 0xDF compares as 223 even where char is signed.
std::vector<uint8_t> Bytes(const std::string &Text) { return std::vector<uint8_t>(Text.begin(), Text.end()); }

// Reads four bytes, low byte first: 04 00 00 DF gives 0xDF000004. The cast keeps the top byte from
// being shifted into the sign bit of an int. The caller makes sure that At + 3 is inside Data.
uint32_t Le32(const std::vector<uint8_t> &Data, size_t At) {
  return Data[At] | Data[At + 1] << 8 | Data[At + 2] << 16 | static_cast<uint32_t>(Data[At + 3]) << 24;
}

// Exports the bridge's package list, imports it in both ways and exports it again; equal files
// show that neither import changed or lost anything.
TEST(DrvcfgFiles, ExportThenImportRoundTripsByteForByte) {
  DriverMachine m;
  const std::string b = m.bridge;
  SessionResult r = m.Run("drvcfg " + b + " -o fs0:\\one.hpk\ndrvcfg " + b +
                          " -i fs0:\\one.hpk\ndrvcfg -i fs0:\\one.hpk\n"
                          "drvcfg " +
                          b + " -o fs0:\\two.hpk\necho %lasterror%");
  EXPECT_EQ(OutputOf(r, "drvcfg " + b + " -o fs0:\\one.hpk"), Lines{"DrvCfg - operation complete."});
  EXPECT_EQ(OutputOf(r, "drvcfg " + b + " -i fs0:\\one.hpk"), Lines{"DrvCfg - operation complete."});
  // With no handle given, the import has to find the list the file belongs to, so it names the
  // handle it updated. The import above was told the handle and reports only the end.
  EXPECT_EQ(OutputOf(r, "drvcfg -i fs0:\\one.hpk"),
            (Lines{Format("Handle[%s] successfully updated from file.", b.c_str()), "DrvCfg - operation complete."}));
  EXPECT_EQ(OutputOf(r, "echo %lasterror%"), Lines{"0x0"});
  std::optional<std::string> one = m.machine().ReadFile(0, "one.hpk");
  std::optional<std::string> two = m.machine().ReadFile(0, "two.hpk");
  // Both files must exist before they are read through the optionals.
  ASSERT_TRUE(one && two);
  EXPECT_EQ(*one, *two);

  // One package list: the form set's GUID, its length, the packages, the end package.
  std::vector<uint8_t> data = Bytes(*one);
  // The smallest list there can be: 16 bytes of GUID, 4 of length and the 4-byte end package.
  ASSERT_GE(data.size(), 24u);
  const uint8_t formSetGuid[16] = {0x20, 0x6f, 0x1c, 0x3b, 0x4a, 0x8d, 0x61, 0x4e,
                                   0x9a, 0x52, 0x17, 0x6e, 0x2f, 0x41, 0xc1, 0x02};
  EXPECT_TRUE(std::equal(formSetGuid, formSetGuid + 16, data.begin()));
  // The length at offset 16 counts the whole list, its own 20-byte header included.
  EXPECT_EQ(Le32(data, 16), data.size());
  std::vector<uint8_t> types;
  bool bridgePath = false;
  // The packages start at 20, after the GUID and the length. Each opens with four bytes: the low
  // 24 bits are its length, these four included, and the top 8 its type. The condition keeps Le32
  // inside the data.
  for (size_t at = 20; at + 4 <= data.size();) {
    uint32_t header = Le32(data, at);
    uint32_t length = header & 0xFFFFFF;
    // A length of 0 would leave the loop at the same place forever.
    ASSERT_GE(length, 4u);
    types.push_back(static_cast<uint8_t>(header >> 24));
    if (types.back() == 0x08) {
      // PciRoot(0x1): ACPI node PNP0A03, UID 1, then the end node.
      const std::vector<uint8_t> path = {0x02, 0x01, 0x0c, 0x00, 0xd0, 0x41, 0x03, 0x0a,
                                         0x01, 0x00, 0x00, 0x00, 0x7f, 0xff, 0x04, 0x00};
      // The path is 16 bytes, so the package must be exactly 20 long; the lengths are compared
      // first, and the bytes only if they agree.
      bridgePath = length == 4 + path.size() && std::equal(path.begin(), path.end(), data.begin() + at + 4);
    }
    at += length;
  }
  EXPECT_TRUE(bridgePath);
  ASSERT_FALSE(types.empty());
  // The end package has to be the last one the walk meets, with nothing after it.
  EXPECT_EQ(types.back(), 0xDF);
  EXPECT_NE(std::find(types.begin(), types.end(), 0x02), types.end());  // the form
  EXPECT_NE(std::find(types.begin(), types.end(), 0x04), types.end());  // the strings
}

// The old content has to survive as well as the message appear, since opening the file for writing
// first would already have damaged it.
TEST(DrvcfgFiles, ExportRefusesAnExistingFile) {
  DriverMachine m;
  m.machine().WriteFile(0, "kept.hpk", "keep me");
  std::string typed = "drvcfg " + m.bridge + " -o fs0:\\kept.hpk";
  SessionResult r = m.Run(typed);
  EXPECT_EQ(OutputOf(r, typed), Lines{"drvcfg: File already exists - 'fs0:\\kept.hpk'"});
  EXPECT_EQ(m.machine().ReadFile(0, "kept.hpk"), "keep me");
}

// The controller is a good handle but has nothing to configure. The refusal must come before the
// file is created, so none may be left on the volume.
TEST(DrvcfgFiles, ExportOfAHandleWithoutConfigAccessWritesNothing) {
  DriverMachine m;
  std::string typed = "drvcfg " + m.sata + " -o fs0:\\sata.hpk";
  SessionResult r = m.Run(typed + "\necho %lasterror%");
  EXPECT_EQ(OutputOf(r, typed), Lines{Format("Handle [%s] does not support configuration.", m.sata.c_str())});
  EXPECT_EQ(OutputOf(r, "echo %lasterror%"), Lines{"0x3"});
  EXPECT_FALSE(m.machine().ReadFile(0, "sata.hpk").has_value());
}

// A package list by hand: GUID, length, the packages given, the end package.
std::string PackageList(const std::vector<std::string> &Packages) {
  std::string body;
  for (const std::string &p : Packages) body += p;
  // The explicit length of 4 is needed because a string built from the bare literal would end at
  // its first zero byte. Read low byte first, this is a package of length 4 and type 0xDF.
  body += std::string("\x04\x00\x00\xdf", 4);
  // The GUID and the length field count too: one package of 8 bytes and the end package of 4 make
  // 16 + 4 + 12 = 32.
  uint32_t length = static_cast<uint32_t>(16 + 4 + body.size());
  std::string list(16, '\x11');
  for (int i = 0; i < 4; ++i) list.push_back(static_cast<char>(length >> (8 * i)));
  return list + body;
}

// Puts a package header in front of a device path: three bytes of length, low byte first, then the
// type 8. The length includes the header, so a 4-byte path gives 08 00 00 08.
std::string DevicePathPackage(const std::string &Path) {
  uint32_t length = static_cast<uint32_t>(4 + Path.size());
  std::string p;
  for (int i = 0; i < 3; ++i) p.push_back(static_cast<char>(length >> (8 * i)));
  p.push_back('\x08');
  return p + Path;
}

TEST(DrvcfgFiles, ImportSkipsADevicePathNoListHas) {
  DriverMachine m;
  // VenHw(11111111-1111-1111-1111-111111111111)
  std::string vendor =
      std::string("\x01\x04\x14\x00", 4) + std::string(16, '\x11') + std::string("\x7f\xff\x04\x00", 4);
  // The node's length 0x14 is its 4-byte header plus 16 bytes of GUID, and the end node closes the
  // path. The file is well formed and simply matches no list on this machine.
  m.machine().WriteFile(0, "other.hpk", PackageList({DevicePathPackage(vendor)}));
  SessionResult r = m.Run("drvcfg -i fs0:\\other.hpk\necho %lasterror%");
  EXPECT_EQ(OutputOf(r, "drvcfg -i fs0:\\other.hpk"),
            (Lines{"DevicePath 'VenHw(11111111-1111-1111-1111-111111111111)' from file not found in HII DB. Skipped.",
                   "DrvCfg - operation complete."}));
  // A skipped list doesn't count as a failure.
  EXPECT_EQ(OutputOf(r, "echo %lasterror%"), Lines{"0x0"});
}

// A failed export leaves no file behind: here the bridge's package list no longer holds
// its device path after an import moved it elsewhere.
TEST(DrvcfgFiles, AFailedExportLeavesNoFile) {
  DriverMachine m;
  std::string vendor =
      std::string("\x01\x04\x14\x00", 4) + std::string(16, '\x11') + std::string("\x7f\xff\x04\x00", 4);
  m.machine().WriteFile(0, "moved.hpk", PackageList({DevicePathPackage(vendor)}));
  const std::string b = m.bridge;
  // Naming the bridge makes the import skip the search by device path, so the list that the test
  // above saw skipped now replaces the bridge's own. The export that follows can then no longer
  // find the bridge's path in it.
  SessionResult r = m.Run("drvcfg " + b + " -i fs0:\\moved.hpk\ndrvcfg " + b + " -o fs0:\\out.hpk\necho %lasterror%");
  EXPECT_EQ(OutputOf(r, "drvcfg " + b + " -i fs0:\\moved.hpk"), Lines{"DrvCfg - operation complete."});
  EXPECT_EQ(OutputOf(r, "drvcfg " + b + " -o fs0:\\out.hpk"),
            Lines{Format("drvcfg: Handle [%s] is not a valid Device", b.c_str())});
  EXPECT_EQ(OutputOf(r, "echo %lasterror%"), Lines{"0x7"});
  // An empty or partial out.hpk would fail here, as the file must not exist at all.
  EXPECT_FALSE(m.machine().ReadFile(0, "out.hpk").has_value());
}

struct BadFileCase {
  const char *title;
  // A std::string and not a char pointer, because the contents hold zero bytes.
  std::string bytes;
};

class DrvcfgBadFiles : public ::testing::TestWithParam<BadFileCase> {};

// Every length in the file is checked before anything is imported.
TEST_P(DrvcfgBadFiles, AreRefusedWholeAndChangeNothing) {
  const BadFileCase &c = GetParam();
  DriverMachine m;
  m.machine().WriteFile(0, "bad.hpk", c.bytes);
  const std::string b = m.bridge;
  // The bad file is tried without a handle and with one, since the two forms choose their target
  // differently. The exports before and after enclose both tries.
  SessionResult r = m.Run("drvcfg " + b + " -o fs0:\\before.hpk\ndrvcfg -i fs0:\\bad.hpk\necho %lasterror%\ndrvcfg " +
                          b + " -i fs0:\\bad.hpk\ndrvcfg " + b + " -o fs0:\\after.hpk");
  EXPECT_EQ(OutputOf(r, "drvcfg -i fs0:\\bad.hpk"), Lines{"drvcfg: Read file error - 'fs0:\\bad.hpk'"});
  // The echo stands between the two imports, so this is the status of the one without a handle.
  EXPECT_EQ(OutputOf(r, "echo %lasterror%"), Lines{"0x7"});
  EXPECT_EQ(OutputOf(r, "drvcfg " + b + " -i fs0:\\bad.hpk"), Lines{"drvcfg: Read file error - 'fs0:\\bad.hpk'"});
  EXPECT_EQ(m.machine().ReadFile(0, "before.hpk"), m.machine().ReadFile(0, "after.hpk"));
}

// Overwrites the length field at offsets 16 to 19 in a copy and leaves the rest alone, so the
// length is the one thing wrong with the file. List must have at least 20 bytes.
std::string WithLength(std::string List, uint32_t Length) {
  for (int i = 0; i < 4; ++i) List[16 + i] = static_cast<char>(Length >> (8 * i));
  return List;
}

// A well-formed list of 32 bytes: 20 of header, 8 for a device path package with just an end node,
// and 4 for the end package. It has to stay above BadFiles, whose entries are built from it when
// the program starts.
const std::string GoodList = PackageList({DevicePathPackage(std::string("\x7f\xff\x04\x00", 4))});

// Each row breaks one length. GoodList is 32 bytes, so 0x1000 runs past the file and 8 is less
// than the 20-byte header. FF 00 00 02 claims 255 bytes in a 28-byte list, and a package of length
// 0 would never let a reader move on. The device path node claims 0x40, or 64, bytes where its
// package holds 4. The last file goes on for three bytes after its list ends.
const BadFileCase BadFiles[] = {
    {"ShorterThanAHeader", std::string(10, '\x11')},
    {"ListLongerThanTheFile", WithLength(GoodList, 0x1000)},
    {"ListShorterThanItsHeader", WithLength(GoodList, 8)},
    {"PackageLongerThanTheList", PackageList({std::string("\xff\x00\x00\x02", 4)})},
    {"PackageOfLengthZero", PackageList({std::string("\x00\x00\x00\x02", 4)})},
    {"DevicePathRunningPastItsPackage", PackageList({DevicePathPackage(std::string("\x01\x04\x40\x00", 4))})},
    {"TrailingBytes", GoodList + "xyz"},
};

INSTANTIATE_TEST_SUITE_P(DrvcfgFiles, DrvcfgBadFiles, ::testing::ValuesIn(BadFiles),
                         [](const ::testing::TestParamInfo<BadFileCase> &info) { return info.param.title; });

}  // namespace
