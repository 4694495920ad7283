// bcfg -opt: optional data from a quoted text or a file, and hot keys "Key####".
#include <gtest/gtest.h>

#include <zlib.h>

#include "bcfg_session.h"
#include "efiboot_peer.h"

namespace {

using Lines = std::vector<std::string>;

class BcfgOptionalData : public ::testing::Test {
 protected:
  // Runs before each test, so the variables one test changes do not reach the next.
  void SetUp() override {
    for (const char16_t *name : {u"Boot0000", u"Boot0001", u"Boot0002", u"Boot0003"})
      m.PutOption(name, 1, SamplePath(), "option", {9, 9});
    // Position 0 is Boot0002, 1 is Boot0000, 2 is Boot0003 and 3 is Boot0001. No position equals
    // its option's number, so a command that took its index for a number would change the wrong
    // variable.
    m.PutOrder({2, 0, 3, 1});
  }
  BcfgMachine m;
};

TEST_F(BcfgOptionalData, AQuotedTextBecomesUcs2WithItsNul) {
  // Carets keep the quotes from the command-line processor, so bcfg sees them.
  SessionResult r = m.Run("bcfg boot -opt 0 ^\"abc^\"\n");
  EXPECT_EQ(OutputOf(r, "bcfg boot -opt 0 ^\"abc^\""), Lines{});
  PeerLoadOption peer = PeerReadLoadOption(*m.Get(u"Boot0002"));
  ASSERT_TRUE(peer.valid);
  // Three characters and the NUL at two bytes each, low byte first, make eight bytes. The quotes
  // are not stored.
  EXPECT_EQ(peer.optional_data, (Bytes{'a', 0, 'b', 0, 'c', 0, 0, 0}));
  EXPECT_EQ(peer.description, "option");
  EXPECT_EQ(peer.path_text, PeerDevicePathText(SamplePath()));
  // Boot0000 is what would change if the 0 were read as an option number.
  EXPECT_EQ(PeerReadLoadOption(*m.Get(u"Boot0000")).optional_data, (Bytes{9, 9}));
}

TEST_F(BcfgOptionalData, AFileGivesItsBytes) {
  // The length 6 is passed because the data has a zero at index 1, where a string built from a
  // plain literal would end.
  m.machine().WriteFile(0, "args.bin", std::string("\x01\x00\xFFxyz", 6));
  SessionResult r = m.Run("bcfg boot -opt 3 fs0:\\args.bin\n");
  EXPECT_EQ(OutputOf(r, "bcfg boot -opt 3 fs0:\\args.bin"), Lines{});
  EXPECT_EQ(PeerReadLoadOption(*m.Get(u"Boot0001")).optional_data, (Bytes{1, 0, 0xFF, 'x', 'y', 'z'}));
}

TEST_F(BcfgOptionalData, ValuesAreChecked) {
  // The order has four entries, so 4 is the first position past its end. The other lines name
  // position 0 or give no index.
  SessionResult r = m.Run(
      "bcfg boot -opt 4 ^\"x^\"\n"
      "bcfg boot -opt 0 ^\"x\n"
      "bcfg boot -opt 0 fs0:\\missing.bin\n"
      "bcfg boot -opt\n"
      "bcfg boot -opt 0\n");
  EXPECT_EQ(OutputOf(r, "bcfg boot -opt 4 ^\"x^\""), (Lines{"bcfg: Invalid argument - 'Option Index'"}));
  EXPECT_EQ(OutputOf(r, "bcfg boot -opt 0 ^\"x"), (Lines{"bcfg: Invalid argument - '\"x'"}));
  EXPECT_EQ(OutputOf(r, "bcfg boot -opt 0 fs0:\\missing.bin"), (Lines{"bcfg: File not found - 'fs0:\\missing.bin'"}));
  EXPECT_EQ(OutputOf(r, "bcfg boot -opt"), (Lines{"bcfg: Missing argument for flag - '-opt'"}));
  EXPECT_EQ(OutputOf(r, "bcfg boot -opt 0"), (Lines{"bcfg: Invalid argument - 'Option Index'"}));
  // Position 0 was named by three of the refused commands; its two bytes must survive them.
  EXPECT_EQ(PeerReadLoadOption(*m.Get(u"Boot0002")).optional_data, (Bytes{9, 9}));
}

TEST_F(BcfgOptionalData, ACorruptOptionIsNotRewritten) {
  const Bytes bad = StoredOption(1, 200, u"bad", SamplePath());
  // Put stores the bytes as given, where PutOption would have libefiboot build a well-formed
  // option.
  m.Put(u"Boot0002", bad);
  SessionResult r = m.Run("bcfg boot -opt 0 ^\"abc^\"\n");
  EXPECT_EQ(OutputOf(r, "bcfg boot -opt 0 ^\"abc^\""), (Lines{"bcfg: Variable 'Boot0002' corrupt."}));
  EXPECT_EQ(m.Get(u"Boot0002"), bad);
}

TEST_F(BcfgOptionalData, AHotKeyNamesItsOptionWithTheOptionsCrc) {
  m.Put(u"Key0000", {1, 2, 3});
  SessionResult r = m.Run("bcfg boot -opt 3 0x40000200 0 0x42\n");
  EXPECT_EQ(OutputOf(r, "bcfg boot -opt 3 0x40000200 0 0x42"), Lines{});
  // The first free number: Key0000 is taken.
  uint32_t attributes = 0;
  std::optional<Bytes> key = m.Get(u"Key0001", &attributes);
  ASSERT_TRUE(key);
  EXPECT_EQ(attributes, kNvBsRt);
  // Position 3 of the order is option number 1, so the key must carry 1 and not 3.
  const Bytes option = *m.Get(u"Boot0001");
  // The sum covers the whole stored variable, description, path and optional data included, so a
  // later change to the option makes the key's sum stale.
  uint32_t crc = static_cast<uint32_t>(crc32(0, option.data(), static_cast<uInt>(option.size())));
  // KeyData (Ctrl, one key), the option's CRC-32, its number, then scan code 0 and 'B'.
  EXPECT_EQ(*key, Join({U32(0x40000200), U32(crc), U16(1), U16(0), U16(0x42)}));
}

TEST_F(BcfgOptionalData, HotKeysAreForBootOptionsOnly) {
  // With a driver option at position 0 the index is valid, which leaves the choice of driver as
  // the reason for the refusal.
  m.PutOption(u"Driver0000", 1, SamplePath(), "driver");
  m.PutOrder({0}, u"DriverOrder");
  // 0x1FFFFFFFF needs 33 bits and the key data has 32. In 0x80000000 the top two bits are 2, so
  // two pairs follow, and the second scan code, 0x10000, is one above the 16-bit limit. The
  // messages quote from the bad word to the end of the line.
  SessionResult r = m.Run(
      "bcfg driver -opt 0 0x40000200 0 0x42\n"
      "bcfg boot -opt 0 0x40000200 zz 0x42\n"
      "bcfg boot -opt 0 0x1FFFFFFFF 0 0x42\n"
      "bcfg boot -opt 0 0x80000000 1 0x41 0x10000 0x42\n");
  EXPECT_EQ(OutputOf(r, "bcfg driver -opt 0 0x40000200 0 0x42"),
            (Lines{"bcfg: Boot must be selected for hot key options."}));
  EXPECT_EQ(OutputOf(r, "bcfg boot -opt 0 0x40000200 zz 0x42"), (Lines{"bcfg: Invalid argument - 'zz 0x42'"}));
  EXPECT_EQ(OutputOf(r, "bcfg boot -opt 0 0x1FFFFFFFF 0 0x42"),
            (Lines{"bcfg: Invalid argument - '0x1FFFFFFFF 0 0x42'"}));
  EXPECT_EQ(OutputOf(r, "bcfg boot -opt 0 0x80000000 1 0x41 0x10000 0x42"),
            (Lines{"bcfg: Invalid argument - '0x10000 0x42'"}));
  // The last command had a good first pair before the bad one, and still no key is stored.
  EXPECT_FALSE(m.Get(u"Key0000"));
}

}  // namespace
