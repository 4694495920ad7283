// bcfg dump: options as libefiboot stores them are listed as their fields say, and
// malformed stored options are reported without reading outside them.
#include <gtest/gtest.h>

#include "bcfg_session.h"
#include "efiboot_peer.h"

namespace {

using Lines = std::vector<std::string>;

TEST(BcfgDump, WithoutAnOrderThereAreNoOptions) {
  BcfgMachine m;
  SessionResult r = m.Run("bcfg boot dump\nbcfg driver dump -v\n");
  EXPECT_EQ(OutputOf(r, "bcfg boot dump"), (Lines{"No options found."}));
  EXPECT_EQ(OutputOf(r, "bcfg driver dump -v"), (Lines{"No options found."}));
}

// The listing follows the order, not the numbers: Boot000A comes first as option 00, Boot0002
// second as 01. The path texts expected come from the peer, so dump is compared with an
// independent reading of the same bytes.
TEST(BcfgDump, ListsOptionsLibefibootBuiltAsTheirFieldsSay) {
  BcfgMachine m;
  const Bytes first = SamplePath();
  const Bytes second = Join({PciNode(3, 1), FileNode(u"\\vmlinuz"), EndNode()});
  m.PutOption(u"Boot0002", 1, first, "Debian GNU/Linux");
  // "quiet" in UTF-16 takes 10 bytes; with the two-byte terminator and 0xFF the data is 13 bytes
  // long. The odd last byte shows that dump treats it as bytes and not as text.
  m.PutOption(u"Boot000A", 9, second, "Rescue", {'q', 0, 'u', 0, 'i', 0, 'e', 0, 't', 0, 0, 0, 0xFF});
  m.PutOrder({0x000A, 0x0002});
  SessionResult r = m.Run("bcfg boot dump -v\nbcfg boot dump\n");
  EXPECT_EQ(OutputOf(r, "bcfg boot dump -v"),
            (Lines{"Option: 00. Variable: Boot000A   ",
                   "  Desc    - Rescue",
                   "  DevPath - " + PeerDisplayText(second),
                   "  Optional- Y",
                   "  00000000: 71 00 75 00 69 00 65 00-74 00 00 00 FF           *q.u.i.e.t....*",
                   "Option: 01. Variable: Boot0002   ",
                   "  Desc    - Debian GNU/Linux",
                   "  DevPath - " + PeerDisplayText(first),
                   "  Optional- N"}));
  // Without -v the optional data is only announced.
  Lines plain = OutputOf(r, "bcfg boot dump");
  // Four lines for each option. The hex row is gone, so the second option starts at index 4 and
  // not at 5.
  ASSERT_EQ(plain.size(), 8u);
  EXPECT_EQ(plain[3], "  Optional- Y");
  EXPECT_EQ(plain[4], "Option: 01. Variable: Boot0002   ");
}

// Boot0001 shares the number 1, so reading the wrong kind of variable would show "Not a driver".
// The capitals check that the keywords are matched without regard to case.
TEST(BcfgDump, DriverOptionsComeFromDriverOrder) {
  BcfgMachine m;
  m.PutOption(u"Driver0001", 1, SamplePath(u"\\net.efi"), "Network");
  m.PutOption(u"Boot0001", 1, SamplePath(), "Not a driver");
  m.PutOrder({1}, u"DriverOrder");
  SessionResult r = m.Run("bcfg DRIVER DUMP\n");
  Lines out = OutputOf(r, "bcfg DRIVER DUMP");
  ASSERT_EQ(out.size(), 4u);
  // The name is padded to 11 columns: one blank after Driver0001, three after Boot0002.
  EXPECT_EQ(out[0], "Option: 00. Variable: Driver0001 ");
  EXPECT_EQ(out[1], "  Desc    - Network");
}

struct MalformedCase {
  const char *what;
  Bytes data;
};

// Stored options dump must refuse: each is followed in the order by a sound option,
// which is still listed.
std::vector<MalformedCase> MalformedOptions() {
  const Bytes path = SamplePath();
  // A node header takes 4 bytes, so a length of 2 is impossible and a length of 0 would keep a
  // walk on the same node for ever. The PCI node is 6 bytes long: a list length of 8 then covers
  // just 2 of the end node's 4 bytes, while 10 would hold both nodes, had the first not claimed
  // 200.
  const Bytes pci = PciNode(1, 0);
  return {
      {"short", Join({U32(1), U16(4), {0x41}})},
      {"header only", Join({U32(1), U16(4)})},
      {"description without terminator", Join({U32(1), U16(4), Ucs2(u"Disk", false)})},
      {"FilePathListLength 0", StoredOption(1, 0, u"Disk", path)},
      {"FilePathListLength past the end", StoredOption(1, static_cast<uint16_t>(path.size() + 1), u"Disk", path)},
      {"node of length 2", StoredOption(1, 8, u"Disk", Join({{1, 1, 2, 0}, EndNode()}))},
      {"node of length 0", StoredOption(1, 8, u"Disk", Join({{1, 1, 0, 0}, EndNode()}))},
      {"node length past FilePathListLength", StoredOption(1, 10, u"Disk", Join({Node(1, 1, {0, 1}, 200), EndNode()}))},
      {"end header straddles FilePathListLength", StoredOption(1, 8, u"Disk", Join({pci, EndNode()}))},
      {"no end node", StoredOption(1, static_cast<uint16_t>(pci.size()), u"Disk", pci)},
  };
}

TEST(BcfgDump, MalformedOptionsAreReportedAsCorrupt) {
  for (const MalformedCase &c : MalformedOptions()) {
    SCOPED_TRACE(c.what);
    BcfgMachine m;
    m.Put(u"Boot0001", c.data);
    m.PutOption(u"Boot0002", 1, SamplePath(), "Sound");
    m.PutOrder({1, 2});
    SessionResult r = m.Run("bcfg boot dump -v\n");
    Lines out = OutputOf(r, "bcfg boot dump -v");
    // One line for the corrupt option and four for the sound one, which keeps its position 01
    // although nothing was listed as 00.
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[0], "bcfg: Variable 'Boot0001' corrupt.");
    EXPECT_EQ(out[1], "Option: 01. Variable: Boot0002   ");
    EXPECT_EQ(out[2], "  Desc    - Sound");
  }
}

// A missing variable gets a read error of its own, distinct from the "corrupt" message for one
// that exists but does not parse.
TEST(BcfgDump, AnOptionTheOrderNamesButThatIsMissingIsReported) {
  BcfgMachine m;
  m.PutOrder({7});
  SessionResult r = m.Run("bcfg boot dump\nbcfg boot dump extra\n");
  EXPECT_EQ(OutputOf(r, "bcfg boot dump"), (Lines{"bcfg: Unable to read from 'Boot0007'"}));
  EXPECT_EQ(OutputOf(r, "bcfg boot dump extra"), (Lines{"bcfg: Too many arguments"}));
}

}  // namespace

namespace {

TEST(BcfgStatus, LeavesLastErrorAlone) {
  BcfgMachine m;
  SessionResult r = m.Run("ls fs0:\\missing\necho %lasterror%\nbcfg boot rm 5\necho %lasterror%\n");
  std::vector<std::string> echoes;
  for (const std::string &line : OutputOf(r, "echo %lasterror%")) echoes.push_back(line);
  // The same echo command is run twice but one line is returned, so the second result has to be
  // looked for in the transcript.
  ASSERT_EQ(echoes.size(), 1u);
  EXPECT_EQ(echoes[0], "0xE");
  // The second echo, after bcfg failed with 2, still shows ls's status.
  size_t first = r.transcript.find("0xE");
  ASSERT_NE(first, std::string::npos);
  // Starts 3 characters on, past the first "0xE", so that the same occurrence is not found twice.
  EXPECT_NE(r.transcript.find("0xE", first + 3), std::string::npos) << r.transcript;
  EXPECT_EQ(r.transcript.find("0x2"), std::string::npos) << r.transcript;
}

}  // namespace
