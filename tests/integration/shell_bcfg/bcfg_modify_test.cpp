// bcfg mod, modf, modp, modh: one field replaced, the rest of the option kept, as
// libefiboot reads it.
#include <gtest/gtest.h>

#include "bcfg_session.h"
#include "efiboot_peer.h"

namespace {

using Lines = std::vector<std::string>;

// Four different, non-zero bytes, so that a shifted or shortened copy does not compare equal.
const Bytes kOptional = {1, 2, 3, 4};

// The commands address the option by its position in the order, 0, and not by its number, 4. The
// attributes 0x109 differ from the 1 that add writes, so an option rebuilt with that value instead
// of edited would be noticed.
class BcfgModify : public ::testing::Test {
 protected:
  void SetUp() override {
    m.PutOption(u"Boot0004", 0x109, SamplePath(), "Old text", kOptional);
    m.PutOrder({4});
    m.machine().WriteFile(0, "EFI/new.efi", "MZ");
  }
  BcfgMachine m;
};

TEST_F(BcfgModify, ModReplacesTheDescriptionOnly) {
  SessionResult r = m.Run("bcfg boot mod 0 \"New text\"\n");
  // Success prints nothing, so the empty output is itself part of the check.
  EXPECT_EQ(OutputOf(r, "bcfg boot mod 0 \"New text\""), Lines{});
  PeerLoadOption peer = PeerReadLoadOption(*m.Get(u"Boot0004"));
  ASSERT_TRUE(peer.valid);
  EXPECT_EQ(peer.description, "New text");
  EXPECT_EQ(peer.attributes, 0x109u);
  EXPECT_EQ(peer.path_text, PeerDevicePathText(SamplePath()));
  EXPECT_EQ(peer.optional_data, kOptional);
}

TEST_F(BcfgModify, ModfAndModpReplaceThePathOnly) {
  SessionResult r = m.Run("bcfg boot modf 0 fs0:\\EFI\\new.efi\n");
  EXPECT_EQ(OutputOf(r, "bcfg boot modf 0 fs0:\\EFI\\new.efi"), Lines{});
  PeerLoadOption peer = PeerReadLoadOption(*m.Get(u"Boot0004"));
  ASSERT_TRUE(peer.valid);
  EXPECT_EQ(peer.description, "Old text");
  EXPECT_EQ(peer.attributes, 0x109u);
  EXPECT_EQ(peer.optional_data, kOptional);
  // modf stores the full path from the root bridge on; modp, run next on the same option, must cut
  // it down to start at the partition.
  EXPECT_EQ(peer.path_text.rfind("PciRoot(", 0), 0u) << peer.path_text;
  EXPECT_NE(peer.path_text.find("/HD(1,GPT,"), std::string::npos) << peer.path_text;

  r = m.Run("bcfg boot modp 0 fs0:\\EFI\\new.efi\n");
  peer = PeerReadLoadOption(*m.Get(u"Boot0004"));
  ASSERT_TRUE(peer.valid);
  EXPECT_EQ(peer.path_text.rfind("HD(1,GPT,", 0), 0u) << peer.path_text;
  // 18 is the length of File(\EFI\new.efi).
  EXPECT_EQ(peer.path_text.substr(peer.path_text.size() - 18), "File(\\EFI\\new.efi)");
  EXPECT_EQ(peer.optional_data, kOptional);
}

// A path list length of 0 makes the option invalid. mod then answers as if there were no option,
// where dump would call it corrupt, and must leave the stored bytes as they were.
TEST_F(BcfgModify, AnOptionThatDoesNotCheckIsNotFound) {
  m.Put(u"Boot0004", StoredOption(1, 0, u"bad", SamplePath()));
  const Bytes before = *m.Get(u"Boot0004");
  SessionResult r = m.Run("bcfg boot mod 0 \"New\"\n");
  EXPECT_EQ(OutputOf(r, "bcfg boot mod 0 \"New\""), (Lines{"No options found."}));
  EXPECT_EQ(m.Get(u"Boot0004"), before);
}

TEST_F(BcfgModify, ArgumentsAreChecked) {
  SessionResult r = m.Run(
      "bcfg boot mod 1 \"x\"\n"
      "bcfg boot mod 0\n"
      "bcfg boot modf 0 fs0:\\missing.efi\n"
      "bcfg boot modh 0 7777\n"
      "bcfg boot modh 0 zz\n");
  // The order has one entry, so 0 is the only position accepted.
  EXPECT_EQ(OutputOf(r, "bcfg boot mod 1 \"x\""), (Lines{"bcfg: Numbers must be under 1."}));
  EXPECT_EQ(OutputOf(r, "bcfg boot mod 0"), (Lines{"bcfg: Too few arguments."}));
  EXPECT_EQ(OutputOf(r, "bcfg boot modf 0 fs0:\\missing.efi"), (Lines{"bcfg: Cannot open file - 'fs0:\\missing.efi'"}));
  EXPECT_EQ(OutputOf(r, "bcfg boot modh 0 7777"), (Lines{"bcfg: Invalid argument - 'Handle Number'"}));
  EXPECT_EQ(OutputOf(r, "bcfg boot modh 0 zz"), (Lines{"bcfg: Invalid argument - 'zz'"}));
  // After five refused commands the description must still be the one SetUp stored.
  PeerLoadOption peer = PeerReadLoadOption(*m.Get(u"Boot0004"));
  EXPECT_EQ(peer.description, "Old text");
}

}  // namespace
