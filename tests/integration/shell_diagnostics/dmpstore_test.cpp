// dmpstore: showing, deleting, saving and loading variables; save files read and made by
// a Python peer (struct and zlib.crc32), damaged files refused with nothing set.
#include <gtest/gtest.h>

#include <cstdio>

#include "efi/global_variable.h"
#include "efi_test/shell_session.h"

namespace {

using efi_test::Lines;
using efi_test::OutputOf;
using Bytes = std::vector<uint8_t>;

// Drives dmpstore through shell sessions and checks three things against each other: the printed
// lines, the variables the machine holds afterwards, and the save files on fs0. Save files are
// written and read by a separate Python script, so an error made alike in the command's saving and
// loading still shows. Tests set variables first, run the command lines in one session, then look
// up each command's output by the exact line typed. The parameterised suites cover attribute
// names, damaged files and refused command lines.
constexpr EFI_GUID kVendor = EFI_GUID_INIT(0x12345678, 0x1234, 0x5678, 0x9a, 0xbc, 0xde, 0xf0, 0x12, 0x34, 0x56, 0x78);
// The same GUID as kVendor in the form dmpstore prints, with upper-case digits; the two must be
// changed together.
constexpr char kVendorText[] = "12345678-1234-5678-9ABC-DEF012345678";
// The text of gEfiGlobalVariableGuid, the GUID dmpstore filters by when neither -guid nor -all is
// given.
constexpr char kGlobalText[] = "8BE4DF61-93CA-11D2-AA0D-00E098032B8C";
constexpr uint32_t kBs = EFI_VARIABLE_BOOTSERVICE_ACCESS;
// The flags combine to the numbers seen in the expected output: kBs is 2, kNvBs is 3 and kNvBsRt
// is 7.
constexpr uint32_t kNvBs = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;
constexpr uint32_t kNvBsRt = kNvBs | EFI_VARIABLE_RUNTIME_ACCESS;

// What the peer script prints, or its error, and whether it succeeded.
struct PeerResult {
  bool ok;
  Lines lines;
};

PeerResult RunPeer(const std::string &Arguments) {
  // Arguments go into the shell command as they are, so callers pass paths and JSON through
  // Quoted. The error stream is joined to the output, which lets a failed assertion print the
  // script's own message.
  std::string command = std::string("python3 '") + SAVE_FILE_PEER + "' " + Arguments + " 2>&1";
  PeerResult result{false, {}};
  FILE *pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  std::string text;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0;) text.append(buffer, n);
  // The pipe has been read to its end by now. ok needs a zero exit status from the script, so
  // partial output from a failing run does not count as success.
  result.ok = pclose(pipe) == 0;
  result.lines = efi_test::SplitLines(text);
  return result;
}

// Wraps Text in single quotes for the shell, where only the quote itself needs care: it closes the
// string, adds an escaped quote and opens it again, so a'b becomes 'a'\''b'. The double quotes and
// backslashes of JSON pass through untouched.
std::string Quoted(const std::string &Text) {
  std::string quoted = "'";
  for (char c : Text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

class Dmpstore : public testing::Test {
 protected:
  Dmpstore() : machine_(efi_test::QuickMachineOptions()) {}
  void SetUp() override { ASSERT_TRUE(machine_.ok()) << machine_.error(); }
  // Moving to fs0: first makes relative file names in Keys refer to volume 0, the folder File()
  // points into on the host. Sessions share the fixture's machine, so variables set by one are
  // there for the next.
  efi_test::ShellSession Run(const std::string &Keys) { return efi_test::RunShellSession(machine_, "fs0:\n" + Keys); }
  std::filesystem::path File(const std::string &Name) { return machine_.VolumeFolder(0) / Name; }
  // The records of a save file on fs0, as the peer reads them.
  PeerResult Records(const std::string &Name) { return RunPeer("read " + Quoted(File(Name).string())); }
  // A save file on fs0 made by the peer from its JSON description.
  void MakeFile(const std::string &Name, const std::string &Json) {
    // ASSERT macros can only be used in functions returning void, so this helper and Set report
    // through the test result and hand nothing back.
    PeerResult made = RunPeer("write " + Quoted(File(Name).string()) + " " + Quoted(Json));
    ASSERT_TRUE(made.ok) << testing::PrintToString(made.lines);
  }
  void Set(const std::u16string &Name, const EFI_GUID &Guid, uint32_t Attributes, const Bytes &Data) {
    ASSERT_EQ(machine_.SetVariable(Name, Guid, Attributes, Data), EFI_SUCCESS);
  }
  host::TestMachine machine_;
};

// Begins with a space so that it can be appended straight to "dmpstore" or to another flag. The
// same text is used to run a line and to look up its output.
const std::string kGuidFlag = std::string(" -guid ") + kVendorText;

// The JSON record of the peer for one variable of the test vendor.
std::string Record(const std::string &Name, uint32_t Attributes, const std::string &Data, const std::string &Extra = "",
                   const char *Guid = kVendorText) {
  // Data is hex digits. Extra is spliced in before the closing brace and so must start with a
  // comma: ",\"name_size\":7" adds a name_size member after the data and leaves the rest as it
  // was.
  return "{\"name\":\"" + Name + "\",\"guid\":\"" + Guid + "\",\"attributes\":" + std::to_string(Attributes) +
         ",\"data\":\"" + Data + "\"" + Extra + "}";
}

TEST_F(Dmpstore, ShowsTheChosenVariables) {
  Set(u"DmpA", kVendor, kNvBsRt, {0x01, 0x02, 0x03});
  Set(u"DmpB", kVendor, kBs, {0x41});
  Set(u"DmpC", gEfiGlobalVariableGuid, kBs, {0x42});
  // DmpC lies under the global GUID, so the -guid listing must leave it out, while "dmpstore DmpC"
  // finds it without any GUID flag.
  efi_test::ShellSession session =
      Run("dmpstore" + kGuidFlag + "\necho %lasterror%\ndmpstore DmpC\ndmpstore -all Dmp?\n");
  // The last variable enumerated comes first.
  EXPECT_EQ(OutputOf(session, "dmpstore" + kGuidFlag),
            (Lines{std::string("Variable BS '") + kVendorText + ":DmpB' DataSize = 0x01",
                   "  00000000: 41                                               *A*",
                   std::string("Variable NV+RT+BS '") + kVendorText + ":DmpA' DataSize = 0x03",
                   "  00000000: 01 02 03                                         *...*"}));
  EXPECT_EQ(OutputOf(session, "echo %lasterror%"), Lines{"0x0"});
  // A GUID the shell has a name for is shown by that name.
  EXPECT_EQ(OutputOf(session, "dmpstore DmpC"),
            (Lines{"Variable BS 'EFIGlobalVariable:DmpC' DataSize = 0x01",
                   "  00000000: 42                                               *B*"}));
  // The pattern matches all three variables under both GUIDs, and each takes a header and one dump
  // line: 3 * 2 = 6.
  EXPECT_EQ(OutputOf(session, "dmpstore -all Dmp?").size(), 6u);
}

TEST_F(Dmpstore, StandardFormatOutput) {
  Set(u"DmpA", kVendor, kNvBsRt, {0x01, 0xAB});
  efi_test::ShellSession session = Run("dmpstore -sfo" + kGuidFlag + "\ndmpstore -sfo -all NoSuch\n");
  // Here the attributes and size are hex numbers in quotes, and the data is one unbroken run of
  // lower-case digits, unlike the upper-case columns of the plain dump.
  EXPECT_EQ(OutputOf(session, "dmpstore -sfo" + kGuidFlag),
            (Lines{"ShellCommand,\"dmpstore\"",
                   std::string("VariableInfo,\"DmpA\",\"") + kVendorText + "\",\"0x7\",\"0x2\",\"01ab\""}));
  // A search without a match still prints a row: the requested name followed by four empty fields.
  EXPECT_EQ(OutputOf(session, "dmpstore -sfo -all NoSuch"),
            (Lines{"ShellCommand,\"dmpstore\"", "VariableInfo,\"NoSuch\",\"\",\"\",\"\",\"\""}));
}

TEST_F(Dmpstore, SavesRecordsThePeerReads) {
  Set(u"DmpA", kVendor, kNvBsRt, {0x01, 0x02, 0x03});
  Set(u"DmpB", kVendor, kBs, {0x41});
  Set(u"Other", gEfiGlobalVariableGuid, kBs, {0x42});
  std::string line = "dmpstore" + kGuidFlag + " -s save.bin";
  efi_test::ShellSession session = Run(line + "\necho %lasterror%\n");
  // A save lists what it writes without the hex dump. The variable under the global GUID must
  // appear neither here nor in the file.
  EXPECT_EQ(OutputOf(session, line),
            (Lines{"Save variable to file: save.bin.",
                   std::string("Variable BS '") + kVendorText + ":DmpB' DataSize = 0x01",
                   std::string("Variable NV+RT+BS '") + kVendorText + ":DmpA' DataSize = 0x03"}));
  EXPECT_EQ(OutputOf(session, "echo %lasterror%"), Lines{"0x0"});
  PeerResult records = Records("save.bin");
  ASSERT_TRUE(records.ok) << testing::PrintToString(records.lines);
  // Records are stored in the order of the listing, DmpB before DmpA, with attributes 2 and 7 and
  // the data as hex.
  EXPECT_EQ(records.lines, (Lines{std::string("DmpB ") + kVendorText + " 2 41",
                                  std::string("DmpA ") + kVendorText + " 7 010203"}));
  // A finished save must leave no file of this name beside the result.
  EXPECT_FALSE(std::filesystem::exists(File("save.bin.dmpstore-new")));
}

TEST_F(Dmpstore, ASaveReplacesTheOldFileAndRefusesADirectory) {
  Set(u"DmpA", kVendor, kBs, {0x01});
  // The old file is much longer than the single new record, so old bytes left behind would follow
  // that record and the peer would not see exactly one.
  machine_.WriteFile(0, "save.bin", std::string(5000, 'x'));
  std::filesystem::create_directory(File("folder"));
  std::string save = "dmpstore" + kGuidFlag + " -s save.bin";
  std::string folder = "dmpstore" + kGuidFlag + " -s folder";
  // %lasterror% is read after the second save, so the status checked below belongs to the refused
  // directory.
  efi_test::ShellSession session = Run(save + "\n" + folder + "\necho %lasterror%\n");
  PeerResult records = Records("save.bin");
  ASSERT_TRUE(records.ok) << testing::PrintToString(records.lines);
  EXPECT_EQ(records.lines, Lines{std::string("DmpA ") + kVendorText + " 2 01"});
  EXPECT_EQ(OutputOf(session, folder), Lines{"dmpstore: The file 'folder' is a directory."});
  EXPECT_EQ(OutputOf(session, "echo %lasterror%"), Lines{"0x2"});
  EXPECT_TRUE(std::filesystem::is_directory(File("folder")));
}

TEST_F(Dmpstore, SaveDeleteAndLoadBringTheVariablesBack) {
  Set(u"DmpA", kVendor, kNvBsRt, {0x01, 0x02, 0x03});
  Set(u"DmpB", kVendor, kBs, {0x41});
  std::string load = "dmpstore" + kGuidFlag + " -l save.bin";
  // The delete between the save and the load matters: without it the variables would still hold
  // their values and the checks at the end would pass even if the load set nothing.
  efi_test::ShellSession session = Run("dmpstore" + kGuidFlag + " -s save.bin\ndmpstore -d" + kGuidFlag + "\n" +
                                       load + "\necho %lasterror%\n");
  EXPECT_EQ(OutputOf(session, "dmpstore -d" + kGuidFlag),
            (Lines{std::string("Delete variable '") + kVendorText + ":DmpB': Success",
                   std::string("Delete variable '") + kVendorText + ":DmpA': Success"}));
  // The file's order: DmpB first.
  EXPECT_EQ(OutputOf(session, load),
            (Lines{"Load and set variables from file: save.bin.",
                   std::string("Variable BS '") + kVendorText + ":DmpB' DataSize = 0x01",
                   std::string("Variable NV+RT+BS '") + kVendorText + ":DmpA' DataSize = 0x03"}));
  EXPECT_EQ(OutputOf(session, "echo %lasterror%"), Lines{"0x0"});
  uint32_t attributes = 0;
  EXPECT_EQ(machine_.Variable(u"DmpA", kVendor, &attributes), (Bytes{0x01, 0x02, 0x03}));
  // The attributes are checked as well as the data, since a load has to restore both from the
  // file.
  EXPECT_EQ(attributes, kNvBsRt);
  EXPECT_EQ(machine_.Variable(u"DmpB", kVendor, &attributes), Bytes{0x41});
  EXPECT_EQ(attributes, kBs);
}

TEST_F(Dmpstore, LoadsAPeerFileThroughTheFilters) {
  // Two records carry the vendor GUID and one the global GUID. The first load has neither -guid
  // nor -all, so only Glob gets through.
  MakeFile("peer.bin", "[" + Record("Mine", kBs, "0102") + "," + Record("Glob", kNvBs, "ff", "", kGlobalText) + "," +
                           Record("Mine2", kNvBs, "") + "]");
  efi_test::ShellSession session = Run("dmpstore -l peer.bin\n");
  // A load prints the GUID in digits even for the global GUID, where the plain listing shows
  // EFIGlobalVariable.
  EXPECT_EQ(OutputOf(session, "dmpstore -l peer.bin"),
            (Lines{"Load and set variables from file: peer.bin.",
                   std::string("Variable NV+BS '") + kGlobalText + ":Glob' DataSize = 0x01"}));
  EXPECT_EQ(machine_.Variable(u"Glob", gEfiGlobalVariableGuid), Bytes{0xFF});
  EXPECT_FALSE(machine_.Variable(u"Mine", kVendor).has_value());
  // With -all the GUID no longer matters and the name alone selects, so the Mine record skipped by
  // the first load is set now.
  efi_test::RunShellSession(machine_, "fs0:\ndmpstore -all Mine -l peer.bin\n");
  EXPECT_EQ(machine_.Variable(u"Mine", kVendor), (Bytes{0x01, 0x02}));
  // A record of no data sets nothing (the write deletes), and the load says so.
  EXPECT_FALSE(machine_.Variable(u"Mine2", kVendor).has_value());
}

struct AttributeCase {
  uint32_t attributes;
  const char *text;
};

class DmpstoreAttributes : public Dmpstore, public testing::WithParamInterface<AttributeCase> {};

// The load names each record's attributes before it sets it.
TEST_P(DmpstoreAttributes, AreNamedByTheirBits) {
  // The record belongs to the vendor GUID, so the load needs -all to reach it.
  MakeFile("one.bin", "[" + Record("Attr", GetParam().attributes, "01") + "]");
  efi_test::ShellSession session = Run("dmpstore -all -l one.bin\n");
  Lines output = OutputOf(session, "dmpstore -all -l one.bin");
  // output[1] is read next, so a shorter output has to stop the test here.
  ASSERT_GE(output.size(), 2u) << session.transcript;
  // Only the line naming the attributes is compared. What comes after it is left open, because
  // some of these attribute values are not ones a variable could be set with.
  EXPECT_EQ(output[1], std::string("Variable ") + GetParam().text + " '" + kVendorText + ":Attr' DataSize = 0x01");
}

// The names come in a fixed order, with RT ahead of BS. 0x1B is 0x01 + 0x02 + 0x08 + 0x10, shown
// as NV+BS+HR+AW, and 0x27 adds 0x20 (AT) to the 0x07 case. The RT bit alone, 0x04, is expected as
// RT+BS, and 0x00 and 0x40 as Invalid.
INSTANTIATE_TEST_SUITE_P(Bits, DmpstoreAttributes,
                         testing::Values(AttributeCase{0x07, "NV+RT+BS"}, AttributeCase{0x27, "NV+RT+BS+AT"},
                                         AttributeCase{0x00, "Invalid"}, AttributeCase{0x40, "Invalid"},
                                         AttributeCase{0x02, "BS"}, AttributeCase{0x04, "RT+BS"},
                                         AttributeCase{0x1B, "NV+BS+HR+AW"}));

// name becomes the suffix of the test's name, so it must be unique in the table and hold only
// characters GoogleTest accepts there. json is what the peer builds the file from.
struct DamageCase {
  const char *name;
  std::string json;
};

class DmpstoreDamagedFiles : public Dmpstore, public testing::WithParamInterface<DamageCase> {};

// The whole file has to be checked before the first variable is set. A load that set records while
// reading would already have stored Good by the time it met the damage. -all keeps the GUID filter
// from hiding either record.
TEST_P(DmpstoreDamagedFiles, AreRefusedAndSetNothing) {
  MakeFile("bad.bin", GetParam().json);
  efi_test::ShellSession session = Run("dmpstore -all -l bad.bin\necho %lasterror%\n");
  EXPECT_EQ(OutputOf(session, "dmpstore -all -l bad.bin"),
            (Lines{"Load and set variables from file: bad.bin.", "dmpstore: Incorrect file format."}));
  EXPECT_EQ(OutputOf(session, "echo %lasterror%"), Lines{"0xA"});
  EXPECT_FALSE(machine_.Variable(u"Good", kVendor).has_value());
  EXPECT_FALSE(machine_.Variable(u"Bad", kVendor).has_value());
}

// Each file begins with a whole record, which must not be set either.
const std::string kGood = Record("Good", kBs, "0102");
INSTANTIATE_TEST_SUITE_P(
    Table, DmpstoreDamagedFiles,
    testing::Values(
        DamageCase{"TruncatedRecord", "{\"records\":[" + kGood + "," + Record("Bad", kBs, "0102") + "],\"cut\":1}"},
        DamageCase{"TruncatedSizes", "{\"records\":[" + kGood + "," + Record("Bad", kBs, "") + "],\"cut\":30}"},
        DamageCase{"SizePastTheEnd", "[" + kGood + "," + Record("Bad", kBs, "0102", ",\"data_size\":4096") + "]"},
        DamageCase{"BadCrc", "[" + kGood + "," + Record("Bad", kBs, "0102", ",\"crc\":\"bad\"") + "]"},
        DamageCase{"CrcWithoutTheSizes", "[" + kGood + "," + Record("Bad", kBs, "0102", ",\"crc\":\"without-sizes\"") + "]"},
        DamageCase{"NameWithoutItsTerminator", "[" + kGood + "," + Record("Bad", kBs, "0102", ",\"no_nul\":true") + "]"},
        DamageCase{"OddNameSize", "[" + kGood + "," + Record("Bad", kBs, "0102", ",\"name_size\":7") + "]"},
        DamageCase{"NulInsideTheName", "[" + kGood + "," + Record("Bad\\u0000x", kBs, "0102") + "]"},
        // 32-bit sums of these sizes wrap to a short record.
        DamageCase{"SizesThatWrap",
                   "[" + kGood + "," + Record("Bad", kBs, "0102", ",\"name_size\":4294967288,\"data_size\":16") + "]"},
        DamageCase{"TrailingBytes", "{\"records\":[" + kGood + "," + kGood + "],\"cut\":40}"}),
    [](const testing::TestParamInfo<DamageCase> &info) { return std::string(info.param.name); });

TEST_F(Dmpstore, DeletingAReadOnlyVariableFailsAndKeepsIt) {
  Set(u"Locked", kVendor, kNvBs, {0x05});
  Set(u"Free", kVendor, kBs, {0x06});
  // The mark is set once the variable has its value, so the delete meets an existing variable that
  // refuses the write.
  machine_.machine().runtime().MarkReadOnly(u"Locked", kVendor);
  std::string line = "dmpstore -d" + kGuidFlag;
  efi_test::ShellSession session = Run(line + "\necho %lasterror%\n");
  EXPECT_EQ(OutputOf(session, line), (Lines{std::string("Delete variable '") + kVendorText + ":Free': Success",
                                            std::string("Delete variable '") + kVendorText +
                                                ":Locked': Write Protected"}));
  // One failed delete decides the status of the command, although Free was deleted successfully
  // before it.
  EXPECT_EQ(OutputOf(session, "echo %lasterror%"), Lines{"0x6"});
  EXPECT_EQ(machine_.Variable(u"Locked", kVendor), Bytes{0x05});
  EXPECT_FALSE(machine_.Variable(u"Free", kVendor).has_value());
}

TEST_F(Dmpstore, ALoadThatCannotSetAVariableSaysSoAndFails) {
  Set(u"Locked", kVendor, kNvBs, {0x05});
  machine_.machine().runtime().MarkReadOnly(u"Locked", kVendor);
  // The record that cannot be set comes first, so the test shows that the load carries on to Next
  // afterwards.
  MakeFile("two.bin", "[" + Record("Locked", kNvBs, "09") + "," + Record("Next", kBs, "0a") + "]");
  std::string line = "dmpstore" + kGuidFlag + " -l two.bin";
  efi_test::ShellSession session = Run(line + "\necho %lasterror%\n");
  EXPECT_EQ(OutputOf(session, line), (Lines{"Load and set variables from file: two.bin.",
                                            std::string("Variable NV+BS '") + kVendorText + ":Locked' DataSize = 0x01",
                                            "dmpstore: Failed to set variable Locked: Write Protected.",
                                            std::string("Variable BS '") + kVendorText + ":Next' DataSize = 0x01"}));
  // The failure stays in the status even though the last record was set. Unlike a damaged file,
  // which sets nothing, a refused write affects only its own variable.
  EXPECT_EQ(OutputOf(session, "echo %lasterror%"), Lines{"0x6"});
  EXPECT_EQ(machine_.Variable(u"Locked", kVendor), Bytes{0x05});
  EXPECT_EQ(machine_.Variable(u"Next", kVendor), Bytes{0x0A});
}

TEST_F(Dmpstore, DeleteInStandardFormat) {
  Set(u"DmpA", kVendor, kBs, {0x01});
  std::string line = "dmpstore -d -sfo" + kGuidFlag;
  efi_test::ShellSession session = Run(line + "\n");
  // The row for a deleted variable names it and its GUID and leaves attributes, size and data
  // empty.
  EXPECT_EQ(OutputOf(session, line), (Lines{"ShellCommand,\"dmpstore\"", std::string("VariableInfo,\"DmpA\",\"") +
                                                                             kVendorText + "\",\"\",\"\",\"\""}));
}

// line is a std::string because some cases are joined from kVendorText. It is typed into the
// session and then used again to find the output.
struct MessageCase {
  std::string line;
  Lines output;
  const char *status;
};

class DmpstoreMessages : public Dmpstore, public testing::WithParamInterface<MessageCase> {};

TEST_P(DmpstoreMessages, PrintTheMessageAndStatus) {
  // Every case gets the same empty file, folder and variable, whether or not its line uses them,
  // so a case can be added without setup of its own.
  machine_.WriteFile(0, "empty.bin", "");
  std::filesystem::create_directory(File("folder"));
  Set(u"Keep", kVendor, kBs, {0x01});
  efi_test::ShellSession session = Run(GetParam().line + "\necho %lasterror%\n");
  EXPECT_EQ(OutputOf(session, GetParam().line), GetParam().output) << session.transcript;
  EXPECT_EQ(OutputOf(session, "echo %lasterror%"), Lines{GetParam().status});
  // No line in the table may change a variable, including those that combine -d with another flag.
  EXPECT_EQ(machine_.Variable(u"Keep", kVendor), Bytes{0x01});
}

// The conflict messages name the flags in their own order and not as typed: "-s a -l b" reports
// '-l' and '-s'. One digit too many makes the whole GUID invalid. When nothing matches, the
// message lists the filters in force, so a bare name reports the global GUID as well, while -all
// leaves the GUID out.
INSTANTIATE_TEST_SUITE_P(
    Table, DmpstoreMessages,
    testing::Values(
        MessageCase{"dmpstore a b", {"dmpstore: Too many arguments."}, "0x2"},
        MessageCase{"dmpstore -x", {"dmpstore: Unknown flag - '-x'"}, "0x2"},
        MessageCase{"dmpstore -all -guid " + std::string(kVendorText),
                    {"dmpstore: Flags conflict with - '-all' and '-guid'"}, "0x2"},
        MessageCase{"dmpstore -s a -l b", {"dmpstore: Flags conflict with - '-l' and '-s'"}, "0x2"},
        MessageCase{"dmpstore -d -s a", {"dmpstore: Flags conflict with - '-l or -s' and '-d'"}, "0x2"},
        MessageCase{"dmpstore -sfo -l a", {"dmpstore: Flags conflict with - '-l or -s' and '-sfo'"}, "0x2"},
        MessageCase{"dmpstore -guid 1234", {"dmpstore: Invalid argument - '1234'"}, "0x2"},
        MessageCase{"dmpstore -guid " + std::string(kVendorText) + "0",
                    {"dmpstore: Invalid argument - '" + std::string(kVendorText) + "0'"}, "0x2"},
        MessageCase{"dmpstore -s", {"dmpstore: Missing argument for flag - '-s'"}, "0x2"},
        MessageCase{"dmpstore -l", {"dmpstore: Missing argument for flag - '-l'"}, "0x2"},
        MessageCase{"dmpstore -l nosuch.bin", {"dmpstore: Cannot open file - 'nosuch.bin'"}, "0x2"},
        MessageCase{"dmpstore -l folder", {"dmpstore: The file 'folder' is a directory."}, "0x2"},
        MessageCase{"dmpstore NoSuch",
                    {"dmpstore: No matching variables found. Guid " + std::string(kGlobalText) + ", Name NoSuch"}, "0xE"},
        MessageCase{"dmpstore -all NoSuch", {"dmpstore: No matching variables found. Name NoSuch"}, "0xE"},
        MessageCase{"dmpstore -guid 12345678-1234-5678-9ABC-DEF0123456FF",
                    {"dmpstore: No matching variables found. Guid 12345678-1234-5678-9ABC-DEF0123456FF"}, "0xE"},
        MessageCase{"dmpstore -sfo -guid 12345678-1234-5678-9ABC-DEF0123456FF",
                    {"ShellCommand,\"dmpstore\"", "VariableInfo,\"\",\"12345678-1234-5678-9ABC-DEF0123456FF\",\"\",\"\",\"\""},
                    "0xE"},
        // A save file of no records loads nothing.
        MessageCase{"dmpstore -l empty.bin",
                    {"Load and set variables from file: empty.bin.",
                     "dmpstore: No matching variables found. Guid " + std::string(kGlobalText)},
                    "0xE"},
        MessageCase{"dmpstore -all -l empty.bin",
                    {"Load and set variables from file: empty.bin.", "dmpstore: No matching variables found."}, "0xE"}));

}  // namespace
