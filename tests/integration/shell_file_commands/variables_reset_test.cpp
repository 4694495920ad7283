// set (volatile with -v, else kept across a restart of the machine) and reset, which ends
// the run with the kind and data asked for.
#include <gtest/gtest.h>

#include <algorithm>

#include "efi/global_variable.h"
#include "file_session.h"

using efi_test::kShellVariableGuid;

namespace {

// Boot service access without the non-volatile bit, so a restart drops the variable.
constexpr uint32_t kVolatile = EFI_VARIABLE_BOOTSERVICE_ACCESS;
// The tests compare attributes for equality, so an extra bit such as runtime access would fail
// them too.
constexpr uint32_t kKept = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;
constexpr uint32_t kIndicationsAttributes =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

// Matches a complete line, indentation included, so other variables in a listing do not matter.
bool Holds(const Lines &Shown, const std::string &Line) {
  return std::find(Shown.begin(), Shown.end(), Line) != Shown.end();
}

// Lays the value out least significant byte first, the order of a UINT64 in UEFI: 0x11 becomes 11
// followed by seven zero bytes.
std::vector<uint8_t> Bytes64(uint64_t Value) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<uint8_t>(Value >> (8 * i)));
  return bytes;
}

TEST(Set, DefinesShowsListsAndDeletes) {
  host::TestMachine machine(FileMachineOptions());
  ASSERT_TRUE(machine.ok()) << machine.error();
  // One session, so each line sees what the earlier ones left. Where a line is typed twice, the
  // number given to OutputOf picks which one is read: "set temp" is 1 before the deletion and 2
  // after it.
  SessionResult result = RunSession(machine,
                                    "set -v temp for now\n"
                                    "set -v temp \"for now\"\n"
                                    "set keep kept\n"
                                    "set temp\n"
                                    "set\n"
                                    "set nosuch\n"
                                    "set -d temp\n"
                                    "set temp\n"
                                    "set -d\n"
                                    "set -d temp extra\n"
                                    "set -q");
  // Without quotes the value splits into two words, one more than set takes. The quoted line after
  // it is the one that defines temp.
  EXPECT_EQ(OutputOf(result, "set -v temp for now"), Lines{"set: Too many arguments."});
  EXPECT_EQ(OutputOf(result, "set temp", 1), Lines{"    temp = for now"});
  Lines listed = OutputOf(result, "set");
  EXPECT_TRUE(Holds(listed, "    temp = for now")) << result.transcript;
  EXPECT_TRUE(Holds(listed, "    keep = kept")) << result.transcript;
  EXPECT_EQ(OutputOf(result, "set nosuch"), Lines{"set: Environment Variable 'nosuch' not defined."});
  EXPECT_EQ(OutputOf(result, "set -d temp"), Lines{});
  EXPECT_EQ(OutputOf(result, "set temp", 2), Lines{"set: Environment Variable 'temp' not defined."});
  EXPECT_EQ(OutputOf(result, "set -d"), Lines{"set: Missing argument for flag - '-d'"});
  EXPECT_EQ(OutputOf(result, "set -d temp extra"), Lines{"set: Too many arguments."});
  EXPECT_EQ(OutputOf(result, "set -q"), Lines{"set: Unknown flag - '-q'"});

  uint32_t attributes = 0;
  // Reads the firmware's own store, which shows that the shell wrote keep through and did not just
  // hold it in memory.
  ASSERT_TRUE(machine.Variable(u"keep", kShellVariableGuid, &attributes).has_value());
  EXPECT_EQ(attributes, kKept);
  EXPECT_FALSE(machine.Variable(u"temp", kShellVariableGuid).has_value());
}

TEST(Set, LeavesLastErrorAlone) {
  host::TestMachine machine(FileMachineOptions());
  ASSERT_TRUE(machine.ok()) << machine.error();
  // The failing ls puts a nonzero status in place first. 0xE is EFI_NOT_FOUND, so a set that
  // cleared the status or stored 0x2 would show up in the echo.
  SessionResult result = RunSession(machine, "ls nosuch\nset -d nosuch\necho %lasterror%");
  EXPECT_EQ(OutputOf(result, "set -d nosuch"), Lines{"set: Environment Variable 'nosuch' could not be deleted."});
  EXPECT_EQ(LastErrorAt(result), "0xE");
}

TEST(Set, KeepsWhatItWasToldToKeepAcrossARestart) {
  host::TestMachine machine(FileMachineOptions());
  ASSERT_TRUE(machine.ok()) << machine.error();
  RunSession(machine, "set -v lose gone\nset keep stays");
  uint32_t attributes = 0;
  // Checked before the restart, so that the variable's later absence is due to the restart and not
  // to a set that stored nothing.
  ASSERT_TRUE(machine.Variable(u"lose", kShellVariableGuid, &attributes).has_value());
  EXPECT_EQ(attributes, kVolatile);

  ASSERT_TRUE(machine.Restart()) << machine.error();
  SessionResult after = RunSession(machine, "set keep\nset lose");
  EXPECT_EQ(OutputOf(after, "set keep"), Lines{"    keep = stays"});
  EXPECT_EQ(OutputOf(after, "set lose"), Lines{"set: Environment Variable 'lose' not defined."});
}

// typed may hold several lines. data is the expected text without its terminating NUL, and empty
// where the command gives none.
struct ResetCase {
  const char *title;
  const char *typed;
  EFI_RESET_TYPE type;
  std::u16string data;
};

// In the last row the first reset names two kinds and is refused, so the session goes on to the
// echo and then to "reset -s". Had the refused line reset after all, the type would not be
// EfiResetShutdown or the run would have ended too early.
const ResetCase ResetCases[] = {
    {"cold without a flag", "reset", EfiResetCold, u""},
    {"cold with -c and its text", "reset -c boom", EfiResetCold, u"boom"},
    {"warm", "reset -w", EfiResetWarm, u""},
    {"warm with a text", "reset -w \"soft restart\"", EfiResetWarm, u"soft restart"},
    {"shutdown with a text", "reset -s bye", EfiResetShutdown, u"bye"},
    {"a refused line does not reset; the next one does", "reset -w -s\necho %lasterror%\nreset -s", EfiResetShutdown,
     u""},
};

TEST(Reset, EndsTheRunWithItsKindAndData) {
  for (const ResetCase &c : ResetCases) {
    SCOPED_TRACE(c.title);
    // A reset ends the run, so each row gets a machine of its own. A failed ASSERT leaves the
    // whole test and skips the remaining rows, while a failed EXPECT goes on to the next.
    host::TestMachine machine(FileMachineOptions());
    ASSERT_TRUE(machine.ok()) << machine.error();
    SessionResult result = RunSession(machine, c.typed);
    ASSERT_TRUE(result.outcome.reset.has_value()) << result.transcript;
    EXPECT_EQ(result.outcome.reset->type, c.type);
    EXPECT_EQ(result.outcome.reset->status, EFI_SUCCESS);
    // The data is the text with its NUL.
    std::u16string data = result.outcome.reset->data;
    // Takes off one NUL at most: "boom" plus NUL becomes "boom". The check for empty comes first
    // because back() on an empty string is undefined.
    if (!data.empty() && data.back() == u'\0') data.pop_back();
    EXPECT_EQ(data, c.data);
  }
}

TEST(Reset, RefusesTwoKindsAndPositionalWords) {
  host::TestMachine machine(FileMachineOptions());
  ASSERT_TRUE(machine.ok()) << machine.error();
  // Each refused line must hand control back, or the lines after it would not run. The same echo
  // follows each one, so the index in LastErrorAt ties a status to its reset line; 0x2 is
  // EFI_INVALID_PARAMETER.
  SessionResult result = RunSession(machine,
                                    "reset -w -s\necho %lasterror%\n"
                                    "reset -s -c\necho %lasterror%\n"
                                    "reset now\necho %lasterror%");
  EXPECT_FALSE(result.outcome.reset.has_value());
  EXPECT_EQ(OutputOf(result, "reset -w -s"), Lines{"reset: Too many arguments."});
  EXPECT_EQ(LastErrorAt(result, 1), "0x2");
  EXPECT_EQ(LastErrorAt(result, 2), "0x2");
  EXPECT_EQ(LastErrorAt(result, 3), "0x2");
}

TEST(Reset, FirmwareUiIsRequestedWhenTheFirmwareOffersIt) {
  host::TestMachine machine(FileMachineOptions());
  ASSERT_TRUE(machine.ok()) << machine.error();
  ASSERT_EQ(machine.SetVariable(u"OsIndicationsSupported", gEfiGlobalVariableGuid,
                                EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS, Bytes64(1)),
            EFI_SUCCESS);
  // A bit unrelated to the request is set beforehand. The command has to add its own bit, 0x10 |
  // 0x01 = 0x11; plain overwriting would leave 0x01.
  ASSERT_EQ(machine.SetVariable(u"OsIndications", gEfiGlobalVariableGuid, kIndicationsAttributes, Bytes64(0x10)),
            EFI_SUCCESS);
  SessionResult result = RunSession(machine, "reset -fwui");
  ASSERT_TRUE(result.outcome.reset.has_value()) << result.transcript;
  // With no kind named, -fwui falls back to the cold reset, as a bare reset does.
  EXPECT_EQ(result.outcome.reset->type, EfiResetCold);
  uint32_t attributes = 0;
  auto indications = machine.Variable(u"OsIndications", gEfiGlobalVariableGuid, &attributes);
  ASSERT_TRUE(indications.has_value());
  EXPECT_EQ(*indications, Bytes64(0x11));
  // The rewrite must keep the attributes, the non-volatile one above all, since the request has to
  // outlast the reset.
  EXPECT_EQ(attributes, kIndicationsAttributes);
}

TEST(Reset, FirmwareUiIsNotRequestedWhereItIsNotOfferedButTheResetHappens) {
  host::TestMachine machine(FileMachineOptions());
  ASSERT_TRUE(machine.ok()) << machine.error();
  // The variable exists but its value is 0, so it is the bit that decides and not the mere
  // presence of the variable.
  ASSERT_EQ(machine.SetVariable(u"OsIndicationsSupported", gEfiGlobalVariableGuid,
                                EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS, Bytes64(0)),
            EFI_SUCCESS);
  SessionResult result = RunSession(machine, "reset -fwui -w");
  ASSERT_TRUE(result.outcome.reset.has_value()) << result.transcript;
  EXPECT_EQ(result.outcome.reset->type, EfiResetWarm);
  EXPECT_FALSE(machine.Variable(u"OsIndications", gEfiGlobalVariableGuid).has_value());
}

TEST(Reset, ARefusedLineWritesNoFirmwareUiRequest) {
  host::TestMachine machine(FileMachineOptions());
  ASSERT_TRUE(machine.ok()) << machine.error();
  // The firmware does offer the UI here, so a missing OsIndications at the end can only come from
  // the refusal. The flags must therefore be checked before the variable is written.
  ASSERT_EQ(machine.SetVariable(u"OsIndicationsSupported", gEfiGlobalVariableGuid,
                                EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS, Bytes64(1)),
            EFI_SUCCESS);
  SessionResult result = RunSession(machine, "reset -fwui -w -s\necho %lasterror%");
  EXPECT_FALSE(result.outcome.reset.has_value());
  EXPECT_EQ(LastErrorAt(result), "0x2");
  EXPECT_FALSE(machine.Variable(u"OsIndications", gEfiGlobalVariableGuid).has_value());
}

}  // namespace
