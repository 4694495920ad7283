// bcfg addh and modh: boot options from controllers, driver options from driver images,
// with the test drivers' bus (a host bridge that the bus driver manages) in the machine.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "bcfg_session.h"
#include "efiboot_peer.h"

namespace {

using Lines = std::vector<std::string>;

// Handle numbers as "dh" shows them, learnt from a first boot of the same machine.
struct Handles {
  std::string bridge;  // the bus driver's host bridge: a controller with a device path
  std::string driver;  // a driver image loaded from fs0: no device path, no controller
};

// Loads a driver from fs0 (so that its image has a device to name), then reads the
// numbers from "dh" in a boot of its own.
Handles FindHandles(BcfgMachine &M) {
  std::filesystem::copy_file(LOADABLE_DRIVER, M.machine().VolumeFolder(0) / "drv.efi");
  SessionResult loaded = M.Run("load fs0:\\drv.efi\n");
  EXPECT_EQ(OutputOf(loaded, "load fs0:\\drv.efi").size(), 1u) << loaded.transcript;
  Handles handles;
  SessionResult r = M.Run("dh\n");
  const std::regex bridge(R"(([0-9A-F]+): DevicePath\(PciRoot\(0x1\)\) .*)");
  const std::regex driver(R"(([0-9A-F]+): LoadedImage\(\\drv\.efi\) .*)");
  for (const std::string &line : OutputOf(r, "dh")) {
    std::smatch match;
    if (std::regex_match(line, match, bridge)) handles.bridge = match[1];
    if (std::regex_match(line, match, driver)) handles.driver = match[1];
  }
  EXPECT_FALSE(handles.bridge.empty()) << r.transcript;
  EXPECT_FALSE(handles.driver.empty()) << r.transcript;
  return handles;
}

std::string Hex2(const std::string &Number) { return Number.size() < 2 ? "0" + Number : Number; }

TEST(BcfgHandles, AddhTakesAControllersPathForABootOption) {
  BcfgMachine m(true);
  Handles h = FindHandles(m);
  const std::string line = "bcfg boot addh 0 " + h.bridge + " \"Bridge\"";
  SessionResult r = m.Run(line + "\n");
  EXPECT_EQ(OutputOf(r, line), (Lines{"Target = 0000.", "bcfg: Add Boot0000 as 0"}));
  PeerLoadOption peer = PeerReadLoadOption(*m.Get(u"Boot0000"));
  ASSERT_TRUE(peer.valid);
  EXPECT_EQ(peer.description, "Bridge");
  EXPECT_EQ(peer.path_text, "PciRoot(0x1)");
}

TEST(BcfgHandles, AddhTakesADriverImagesPathForADriverOption) {
  BcfgMachine m(true);
  Handles h = FindHandles(m);
  const std::string line = "bcfg driver addh 0 " + h.driver + " \"Bus driver\"";
  SessionResult r = m.Run(line + "\n");
  EXPECT_EQ(OutputOf(r, line), (Lines{"Target = 0000.", "bcfg: Add Driver0000 as 0"}));
  PeerLoadOption peer = PeerReadLoadOption(*m.Get(u"Driver0000"));
  ASSERT_TRUE(peer.valid);
  EXPECT_EQ(peer.description, "Bus driver");
  // The device the image came from, then its file.
  EXPECT_EQ(peer.path_text.rfind("PciRoot(0x0)/Pci(0x1,0x0)/Sata(0,65535,0)/HD(1,GPT,", 0), 0u) << peer.path_text;
  EXPECT_EQ(peer.path_text.substr(peer.path_text.size() - 16), ")/File(\\drv.efi)") << peer.path_text;
  EXPECT_EQ(m.Order(u"DriverOrder"), (std::vector<uint16_t>{0}));
}

TEST(BcfgHandles, AddhRefusesTheWrongKindOfHandle) {
  BcfgMachine m(true);
  Handles h = FindHandles(m);
  const std::string boot = "bcfg boot addh 0 " + h.driver + " \"x\"";
  const std::string driver = "bcfg driver addh 0 " + h.bridge + " \"x\"";
  SessionResult r = m.Run(boot + "\n" + driver + "\n");
  EXPECT_EQ(OutputOf(r, boot), (Lines{"bcfg: The handle [" + Hex2(h.driver) + "] does not have DevicePath."}));
  EXPECT_EQ(OutputOf(r, driver), (Lines{"bcfg: Invalid argument - 'Handle Number'"}));
  EXPECT_FALSE(m.Get(u"BootOrder"));
  EXPECT_FALSE(m.Get(u"DriverOrder"));
}

TEST(BcfgHandles, ModhReplacesThePathByTheHandlesAndRefusesTheWrongKind) {
  BcfgMachine m(true);
  m.PutOption(u"Boot0003", 1, SamplePath(), "Boot entry", {7});
  m.PutOrder({3});
  m.PutOption(u"Driver0001", 1, SamplePath(u"\\old.efi"), "Driver entry");
  m.PutOrder({1}, u"DriverOrder");
  Handles h = FindHandles(m);
  const std::string boot = "bcfg boot modh 0 " + h.bridge;
  const std::string wrongBoot = "bcfg boot modh 0 " + h.driver;
  const std::string wrongDriver = "bcfg driver modh 0 " + h.bridge;
  const std::string driver = "bcfg driver modh 0 " + h.driver;
  SessionResult r = m.Run(boot + "\n" + wrongBoot + "\n" + wrongDriver + "\n" + driver + "\n");
  EXPECT_EQ(OutputOf(r, boot), Lines{});
  EXPECT_EQ(OutputOf(r, wrongBoot), (Lines{"bcfg: Invalid argument - 'Handle should point to controller.'"}));
  EXPECT_EQ(OutputOf(r, wrongDriver), (Lines{"bcfg: Invalid argument - 'Handle should point to driver image.'"}));
  EXPECT_EQ(OutputOf(r, driver), Lines{});
  PeerLoadOption peer = PeerReadLoadOption(*m.Get(u"Boot0003"));
  ASSERT_TRUE(peer.valid);
  EXPECT_EQ(peer.path_text, "PciRoot(0x1)");
  EXPECT_EQ(peer.description, "Boot entry");
  EXPECT_EQ(peer.optional_data, (Bytes{7}));
  peer = PeerReadLoadOption(*m.Get(u"Driver0001"));
  ASSERT_TRUE(peer.valid);
  EXPECT_EQ(peer.path_text.substr(peer.path_text.size() - 16), ")/File(\\drv.efi)") << peer.path_text;
  EXPECT_EQ(peer.description, "Driver entry");
}

}  // namespace
