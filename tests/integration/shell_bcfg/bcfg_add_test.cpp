// bcfg add, addp, addh: what is written, under which number, where in the order, and
// what is left when a write fails; every option written is read back by libefiboot.
#include <gtest/gtest.h>

#include "bcfg_session.h"
#include "efi/global_variable.h"
#include "efiboot_peer.h"

namespace {

using Lines = std::vector<std::string>;

// Relative to the root of volume 0 and with forward slashes, as WriteFile takes it; the commands
// name the same file as fs0:\EFI\BOOT\BOOTAA64.EFI.
const char kLoader[] = "EFI/BOOT/BOOTAA64.EFI";

// The length is compared first because the subtraction is unsigned: a 3-character Text with a
// 4-character End would wrap round, and compare would throw std::out_of_range.
bool EndsWith(const std::string &Text, const std::string &End) {
  return Text.size() >= End.size() && Text.compare(Text.size() - End.size(), End.size(), End) == 0;
}

TEST(BcfgAdd, WithoutAnOrderTheFirstOptionStartsIt) {
  BcfgMachine m;
  m.machine().WriteFile(0, kLoader, "MZ");
  SessionResult r = m.Run("bcfg boot add 0 fs0:\\EFI\\BOOT\\BOOTAA64.EFI \"My OS\"\nbcfg boot dump\n");
  EXPECT_EQ(OutputOf(r, "bcfg boot add 0 fs0:\\EFI\\BOOT\\BOOTAA64.EFI \"My OS\""),
            (Lines{"Target = 0000.", "bcfg: Add Boot0000 as 0"}));
  EXPECT_EQ(m.Order(), (std::vector<uint16_t>{0}));
  uint32_t attributes = 0;
  std::optional<Bytes> option = m.Get(u"Boot0000", &attributes);
  // The option is dereferenced below, so a missing one must end the test here.
  ASSERT_TRUE(option);
  EXPECT_EQ(attributes, kNvBsRt);
  // This call overwrites attributes with those of BootOrder, so the next line checks the order and
  // no longer the option.
  EXPECT_EQ(m.Get(u"BootOrder", &attributes).has_value(), true);
  EXPECT_EQ(attributes, kNvBsRt);

  PeerLoadOption peer = PeerReadLoadOption(*option);
  ASSERT_TRUE(peer.valid);
  EXPECT_EQ(peer.attributes, 1u);
  EXPECT_EQ(peer.description, "My OS");
  EXPECT_TRUE(peer.optional_data.empty());
  // Only the end is compared, since the nodes before it describe the machine's disk and partition.
  EXPECT_TRUE(EndsWith(peer.path_text, "/File(\\EFI\\BOOT\\BOOTAA64.EFI)")) << peer.path_text;
  // dump shows the path as the peer reads it.
  Lines dump = OutputOf(r, "bcfg boot dump");
  // One option takes four lines: the heading, Desc, DevPath and Optional.
  ASSERT_EQ(dump.size(), 4u);
  EXPECT_EQ(dump[1], "  Desc    - My OS");
  EXPECT_TRUE(EndsWith(dump[2], "/\\EFI\\BOOT\\BOOTAA64.EFI")) << dump[2];
}

TEST(BcfgAdd, AddpKeepsThePathFromThePartitionOn) {
  BcfgMachine m;
  m.machine().WriteFile(0, kLoader, "MZ");
  SessionResult r = m.Run("bcfg boot addp 0 fs0:\\EFI\\BOOT\\BOOTAA64.EFI \"Short form\"\n");
  EXPECT_EQ(OutputOf(r, "bcfg boot addp 0 fs0:\\EFI\\BOOT\\BOOTAA64.EFI \"Short form\""),
            (Lines{"Target = 0000.", "bcfg: Add Boot0000 as 0"}));
  PeerLoadOption peer = PeerReadLoadOption(*m.Get(u"Boot0000"));
  ASSERT_TRUE(peer.valid);
  EXPECT_EQ(peer.description, "Short form");
  // rfind with position 0 can match at index 0 only, so this is a test for a prefix: the path
  // starts at the partition node, with no PciRoot before it.
  EXPECT_EQ(peer.path_text.rfind("HD(1,GPT,", 0), 0u) << peer.path_text;
  EXPECT_TRUE(EndsWith(peer.path_text, ")/File(\\EFI\\BOOT\\BOOTAA64.EFI)")) << peer.path_text;
}

// The order has three entries, so position 99 is cut down to 3, the end. The number is chosen
// separately, as the lowest one with no variable: 0 to 3 exist, which gives Boot0004.
TEST(BcfgAdd, ALargePositionAppendsAndTheNumberSkipsOptionsOutsideTheOrder) {
  BcfgMachine m;
  m.machine().WriteFile(0, kLoader, "MZ");
  for (const char16_t *name : {u"Boot0000", u"Boot0001", u"Boot0002", u"Boot0003"})
    m.PutOption(name, 1, SamplePath(), "existing");
  // Copied before the command runs, so that the comparison below can show the bytes are untouched.
  const Bytes outside = *m.Get(u"Boot0003");
  m.PutOrder({0, 2, 1});
  SessionResult r = m.Run("bcfg boot add 99 fs0:\\EFI\\BOOT\\BOOTAA64.EFI \"New\"\n");
  // Boot0003 is in no order, but it exists: it is not overwritten.
  EXPECT_EQ(OutputOf(r, "bcfg boot add 99 fs0:\\EFI\\BOOT\\BOOTAA64.EFI \"New\""),
            (Lines{"Target = 0004.", "bcfg: Add Boot0004 as 3"}));
  EXPECT_EQ(m.Order(), (std::vector<uint16_t>{0, 2, 1, 4}));
  EXPECT_EQ(m.Get(u"Boot0003"), outside);
  EXPECT_EQ(PeerReadLoadOption(*m.Get(u"Boot0004")).description, "New");
}

// Position and number are independent. Driver0000 is the lowest free number, and position 1 puts
// it between the two entries: {5, 6} becomes {5, 0, 6}.
TEST(BcfgAdd, InsertsAtThePositionGiven) {
  BcfgMachine m;
  m.machine().WriteFile(0, "drv.efi", "MZ");
  m.PutOption(u"Driver0005", 1, SamplePath(), "five");
  m.PutOption(u"Driver0006", 1, SamplePath(), "six");
  m.PutOrder({5, 6}, u"DriverOrder");
  SessionResult r = m.Run("bcfg driver add 1 fs0:\\drv.efi \"Middle\"\n");
  EXPECT_EQ(OutputOf(r, "bcfg driver add 1 fs0:\\drv.efi \"Middle\""),
            (Lines{"Target = 0000.", "bcfg: Add Driver0000 as 1"}));
  EXPECT_EQ(m.Order(u"DriverOrder"), (std::vector<uint16_t>{5, 0, 6}));
  PeerLoadOption peer = PeerReadLoadOption(*m.Get(u"Driver0000"));
  ASSERT_TRUE(peer.valid);
  EXPECT_EQ(peer.description, "Middle");
  EXPECT_TRUE(EndsWith(peer.path_text, "/File(\\drv.efi)")) << peer.path_text;
  // Driver options keep an order of their own; adding one must not create a BootOrder.
  EXPECT_FALSE(m.Get(u"BootOrder"));
}

// The option is written before the order, so a refused order would leave a Boot0001 that nothing
// refers to. The command must delete it again, and the old order {0} must survive.
TEST(BcfgAdd, AnOptionIsTakenBackWhenItsOrderCannotBeWritten) {
  BcfgMachine m;
  m.machine().WriteFile(0, kLoader, "MZ");
  m.PutOption(u"Boot0000", 1, SamplePath(), "existing");
  m.PutOrder({0});
  // Set after PutOrder has stored {0}, so that the write refused is the one bcfg makes.
  m.machine().machine().runtime().MarkReadOnly(u"BootOrder", gEfiGlobalVariableGuid);
  SessionResult r = m.Run("bcfg boot add 1 fs0:\\EFI\\BOOT\\BOOTAA64.EFI x\n");
  EXPECT_EQ(OutputOf(r, "bcfg boot add 1 fs0:\\EFI\\BOOT\\BOOTAA64.EFI x"),
            (Lines{"Target = 0001.", "bcfg: Unable to write to 'BootOrder'"}));
  EXPECT_FALSE(m.Get(u"Boot0001"));
  EXPECT_EQ(m.Order(), (std::vector<uint16_t>{0}));
}

TEST(BcfgAdd, AFailedOptionWriteLeavesTheOrderAlone) {
  BcfgMachine m;
  m.machine().WriteFile(0, kLoader, "MZ");
  // Boot0000 does not exist yet; marking its name makes the attempt to create it fail.
  m.machine().machine().runtime().MarkReadOnly(u"Boot0000", gEfiGlobalVariableGuid);
  SessionResult r = m.Run("bcfg boot add 0 fs0:\\EFI\\BOOT\\BOOTAA64.EFI x\n");
  EXPECT_EQ(OutputOf(r, "bcfg boot add 0 fs0:\\EFI\\BOOT\\BOOTAA64.EFI x"),
            (Lines{"Target = 0000.", "bcfg: Unable to set Boot0000"}));
  // Had the order been written first, it would now name an option that does not exist.
  EXPECT_FALSE(m.Get(u"BootOrder"));
}

// The pattern a?.efi matches both a1.efi and a2.efi, and none.efi matches nothing. Each is refused
// before a target number is chosen, so no "Target" line appears and no variable is written.
TEST(BcfgAdd, FilesMustNameExactlyOneFile) {
  BcfgMachine m;
  m.machine().WriteFile(0, "a1.efi", "MZ");
  m.machine().WriteFile(0, "a2.efi", "MZ");
  SessionResult r = m.Run(
      "bcfg boot add 1 fs0:\\a?.efi \"two\"\n"
      "bcfg boot add 1 fs0:\\none.efi \"none\"\n"
      "bcfg boot addp 1 fs0:\\none.efi \"none\"\n");
  EXPECT_EQ(OutputOf(r, "bcfg boot add 1 fs0:\\a?.efi \"two\""),
            (Lines{"bcfg: The file 'fs0:\\a?.efi' matches multiple files."}));
  EXPECT_EQ(OutputOf(r, "bcfg boot add 1 fs0:\\none.efi \"none\""),
            (Lines{"bcfg: Cannot open file - 'fs0:\\none.efi'"}));
  EXPECT_EQ(OutputOf(r, "bcfg boot addp 1 fs0:\\none.efi \"none\""),
            (Lines{"bcfg: Cannot open file - 'fs0:\\none.efi'"}));
  EXPECT_FALSE(m.Get(u"BootOrder"));
  EXPECT_FALSE(m.Get(u"Boot0000"));
}

// OutputOf picks out a command's output by its text, so the strings below must repeat the script
// lines exactly. None of the files named exists here: where another error is expected, it has to
// be found before the file is looked up.
TEST(BcfgAdd, ArgumentsAreChecked) {
  BcfgMachine m;
  SessionResult r = m.Run(
      "bcfg boot add 1 fs0:\\x.efi\n"
      "bcfg boot add zz fs0:\\x.efi \"d\"\n"
      "bcfg boot addh 0 zz \"d\"\n"
      "bcfg boot addh 0 7777 \"d\"\n"
      "bcfg boot add -v 1 fs0:\\x.efi d\n"
      "bcfg floppy dump\n"
      "bcfg boot\n"
      "bcfg boot -x\n"
      "bcfg boot frobnicate\n");
  EXPECT_EQ(OutputOf(r, "bcfg boot add 1 fs0:\\x.efi"), (Lines{"bcfg: Too few arguments."}));
  EXPECT_EQ(OutputOf(r, "bcfg boot add zz fs0:\\x.efi \"d\""), (Lines{"bcfg: Invalid argument - 'zz'"}));
  EXPECT_EQ(OutputOf(r, "bcfg boot addh 0 zz \"d\""), (Lines{"bcfg: Invalid argument - 'zz'"}));
  // 7777 is a well-formed number, unlike zz, so it passes parsing and fails at the handle lookup.
  // That is why the message names the argument and not its text.
  EXPECT_EQ(OutputOf(r, "bcfg boot addh 0 7777 \"d\""), (Lines{"bcfg: Invalid argument - 'Handle Number'"}));
  EXPECT_EQ(OutputOf(r, "bcfg boot add -v 1 fs0:\\x.efi d"), (Lines{"bcfg: Invalid argument - '-v (without dump)'"}));
  EXPECT_EQ(OutputOf(r, "bcfg floppy dump"), (Lines{"bcfg: Driver or Boot must be selected."}));
  EXPECT_EQ(OutputOf(r, "bcfg boot"), (Lines{"bcfg: Too few arguments."}));
  EXPECT_EQ(OutputOf(r, "bcfg boot -x"), (Lines{"bcfg: Unknown flag - '-x'"}));
  EXPECT_EQ(OutputOf(r, "bcfg boot frobnicate"), (Lines{"bcfg: Invalid argument - 'frobnicate'"}));
}

}  // namespace
