// setvar: the data item grammar, the attributes of new and existing variables, and the
// errors, read back from the machine's variable store.
#include <gtest/gtest.h>

#include "efi/global_variable.h"
#include "efi_test/shell_session.h"

namespace {

using efi_test::Lines;
using efi_test::OutputOf;
using Bytes = std::vector<uint8_t>;

// The same GUID as kVendorText, which is what the commands type. The two have to change together,
// or setvar and the checks would look at different variables; the PVenHw row below spells it out a
// third time.
constexpr EFI_GUID kVendor = EFI_GUID_INIT(0x12345678, 0x1234, 0x5678, 0x9a, 0xbc, 0xde, 0xf0, 0x12, 0x34, 0x56, 0x78);
constexpr char kVendorText[] = "12345678-1234-5678-9ABC-DEF012345678";

// Data items as typed after the name and flags, and the bytes the variable must then hold.
struct ItemCase {
  const char *items;
  Bytes expected;
};

class SetvarItems : public testing::TestWithParam<ItemCase> {};

// Each row runs on its own machine, so Item is new every time. A successful write prints nothing,
// which is why the expected output is empty.
TEST_P(SetvarItems, WriteTheBytesTheyStandFor) {
  host::TestMachine machine(efi_test::QuickMachineOptions());
  ASSERT_TRUE(machine.ok()) << machine.error();
  std::string line = std::string("setvar Item -guid ") + kVendorText + " -bs " + GetParam().items;
  efi_test::ShellSession session = efi_test::RunShellSession(machine, line + "\n");
  EXPECT_EQ(OutputOf(session, line), Lines{}) << session.transcript;
  // Read from the machine's store and not with setvar, so a fault in how setvar displays data
  // can't hide one in how it writes it.
  auto data = machine.Variable(u"Item", kVendor);
  ASSERT_TRUE(data.has_value()) << session.transcript;
  EXPECT_EQ(*data, GetParam().expected);
}

// A 0x number is stored low byte first in 1, 2, 4 or 8 bytes: 0x12345 needs three and takes four,
// 45 23 01 00. Without a prefix, an even run of hex digits gives bytes ("ab" is AB) and other text
// its characters ("abc"). H, S, L and P force hex bytes, one-byte text, two-byte text and a device
// path, in capitals only: "hab" is plain text. Items are joined in order, and a bare "0x" adds
// nothing. The path node's length 0x14 is 4 header bytes plus the 16 of the GUID.
INSTANTIATE_TEST_SUITE_P(
    Grammar, SetvarItems,
    testing::Values(ItemCase{"=0x1", {0x01}}, ItemCase{"=0x123", {0x23, 0x01}},
                    ItemCase{"=0x12345", {0x45, 0x23, 0x01, 0x00}},
                    ItemCase{"=0X123456789", {0x89, 0x67, 0x45, 0x23, 0x01, 0x00, 0x00, 0x00}},
                    ItemCase{"=0x =0x1", {0x01}}, ItemCase{"=H0A0B", {0x0A, 0x0B}}, ItemCase{"=0a0b", {0x0A, 0x0B}},
                    ItemCase{"=ab", {0xAB}}, ItemCase{"=abc", {'a', 'b', 'c'}}, ItemCase{"=Sab", {'a', 'b'}},
                    ItemCase{"=Lab", {'a', 0, 'b', 0}}, ItemCase{"=hab", {'h', 'a', 'b'}},
                    ItemCase{"=0x1 =Sab =H0C", {0x01, 'a', 'b', 0x0C}},
                    // A vendor device path node (type 1, subtype 4) and the end node.
                    ItemCase{"=PVenHw(12345678-1234-5678-9ABC-DEF012345678)",
                             {0x01, 0x04, 0x14, 0x00, 0x78, 0x56, 0x34, 0x12, 0x34, 0x12, 0x78, 0x56, 0x9A, 0xBC, 0xDE,
                              0xF0, 0x12, 0x34, 0x56, 0x78, 0x7F, 0xFF, 0x04, 0x00}}));

TEST(Setvar, ShowsAVariable) {
  host::TestMachine machine(efi_test::QuickMachineOptions());
  ASSERT_TRUE(machine.ok()) << machine.error();
  ASSERT_EQ(machine.SetVariable(u"Shown", kVendor, EFI_VARIABLE_BOOTSERVICE_ACCESS, {0x01, 0xAB, 0x10}), EFI_SUCCESS);
  std::string line = std::string("setvar Shown -guid ") + kVendorText;
  efi_test::ShellSession session = efi_test::RunShellSession(machine, line + "\nsetvar NoSuch\n");
  // The size is shown in four digits, and each byte is followed by a space, the last one included.
  EXPECT_EQ(OutputOf(session, line), (Lines{std::string(kVendorText) + " - Shown - 0003 Bytes", "01 AB 10 "}));
  // Without -guid, setvar looks under the global variable GUID, which is the one in this message.
  EXPECT_EQ(OutputOf(session, "setvar NoSuch"),
            Lines{"setvar: Unable to get - 8BE4DF61-93CA-11D2-AA0D-00E098032B8C - NoSuch"});
}

TEST(Setvar, NewVariablesTakeTheFlagsAndExistingOnesKeepTheirAttributes) {
  host::TestMachine machine(efi_test::QuickMachineOptions());
  ASSERT_TRUE(machine.ok()) << machine.error();
  ASSERT_EQ(machine.SetVariable(u"Kept", kVendor, EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS, {0x01}),
            EFI_SUCCESS);
  std::string guid = std::string(" -guid ") + kVendorText;
  // Kept already exists and is given -bs alone, which must not strip its non-volatile attribute.
  // Fresh is given -rt and -nv without -bs, and must still get boot service access, since runtime
  // access requires it.
  efi_test::RunShellSession(machine, "setvar Kept" + guid + " -bs =0x02\nsetvar Fresh" + guid +
                                         " -rt -nv =0x03\nsetvar Boot" + guid + " -bs =0x04\n");
  // Shared by the three reads below; each fills it again before it is compared.
  uint32_t attributes = 0;
  ASSERT_EQ(machine.Variable(u"Kept", kVendor, &attributes), Bytes{0x02});
  EXPECT_EQ(attributes, EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS);
  ASSERT_EQ(machine.Variable(u"Fresh", kVendor, &attributes), Bytes{0x03});
  EXPECT_EQ(attributes, EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS);
  ASSERT_EQ(machine.Variable(u"Boot", kVendor, &attributes), Bytes{0x04});
  EXPECT_EQ(attributes, EFI_VARIABLE_BOOTSERVICE_ACCESS);
}

struct ErrorCase {
  const char *line;
  Lines output;
};

class SetvarErrors : public testing::TestWithParam<ErrorCase> {};

// Old sits under the global variable GUID because most rows give no -guid; under another vendor
// those commands would never touch it, and the last check would prove nothing.
TEST_P(SetvarErrors, PrintTheMessageAndLeaveTheVariable) {
  host::TestMachine machine(efi_test::QuickMachineOptions());
  ASSERT_TRUE(machine.ok()) << machine.error();
  ASSERT_EQ(machine.SetVariable(u"Old", gEfiGlobalVariableGuid, EFI_VARIABLE_BOOTSERVICE_ACCESS, {0x55}), EFI_SUCCESS);
  std::string line = GetParam().line;
  efi_test::ShellSession session = efi_test::RunShellSession(machine, line + "\necho %lasterror%\n");
  EXPECT_EQ(OutputOf(session, line), GetParam().output) << session.transcript;
  EXPECT_EQ(machine.Variable(u"Old", gEfiGlobalVariableGuid), Bytes{0x55});
}

// Follows the message about a bad data item. The rows that fail on a flag, the GUID or the
// argument count expect their one message without it.
const char kCannotSetOld[] = "setvar: Unable to set - 8BE4DF61-93CA-11D2-AA0D-00E098032B8C - Old";

// The bad items are an odd count of hex digits, 17 digits where 64 bits hold 16, a digit that
// isn't hex, an item without its "=", and a device path with no text. In "=0x1 =0xZ" the first
// item is good, yet Old keeps 0x55: all items are read before anything is written. The last GUID
// is a valid one with a single character too many.
INSTANTIATE_TEST_SUITE_P(
    Refused, SetvarErrors,
    testing::Values(ErrorCase{"setvar Old =H0A0", {"setvar: Invalid argument - 'H0A0'", kCannotSetOld}},
                    ErrorCase{"setvar Old =0x12345678901234567", {"setvar: Invalid argument - '0x12345678901234567'",
                                                                  kCannotSetOld}},
                    ErrorCase{"setvar Old =0x1 =0xZ", {"setvar: Invalid argument - '0xZ'", kCannotSetOld}},
                    ErrorCase{"setvar Old =0x1 0x2", {"setvar: Invalid argument - '0x2'", kCannotSetOld}},
                    ErrorCase{"setvar Old =P",
                              {"setvar: DevicePathFromText conversion was not successful.",
                               "setvar: Invalid argument - 'P'", kCannotSetOld}},
                    ErrorCase{"setvar Old -nv -nv =0x1", {"setvar: Duplicate flag - '-nv'"}},
                    ErrorCase{"setvar -bs", {"setvar: Too few arguments."}},
                    ErrorCase{"setvar Old -q =0x1", {"setvar: Unknown flag - '-q'"}},
                    ErrorCase{"setvar Old -guid 1234 =0x1", {"setvar: Invalid argument - '1234'"}},
                    ErrorCase{"setvar Old -guid 8BE4DF61-93CA-11D2-AA0D-00E098032B8C0 =0x1",
                              {"setvar: Invalid argument - '8BE4DF61-93CA-11D2-AA0D-00E098032B8C0'"}}));

// The same echo line is typed three times, so the last argument of OutputOf picks which one to
// read, counted from 1. The third status shows that a successful setvar brings 0x0 back after two
// failures.
TEST(Setvar, StatusesAreTheArgumentAndAccessErrors) {
  host::TestMachine machine(efi_test::QuickMachineOptions());
  ASSERT_TRUE(machine.ok()) << machine.error();
  efi_test::ShellSession session = efi_test::RunShellSession(
      machine, "setvar\necho %lasterror%\nsetvar NoSuch\necho %lasterror%\nsetvar New -bs =0x1\necho %lasterror%\n");
  EXPECT_EQ(OutputOf(session, "echo %lasterror%", 1), Lines{"0x2"});
  EXPECT_EQ(OutputOf(session, "echo %lasterror%", 2), Lines{"0xF"});
  EXPECT_EQ(OutputOf(session, "echo %lasterror%", 3), Lines{"0x0"});
}

}  // namespace
