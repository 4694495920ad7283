// The machine description: a small text file saying what a hosted machine has and
// boots. The format is in host/machine/README.md. Parsing is strict: a malformed
// description is refused with "FILE:LINE: problem".
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/serial.h"

namespace host {

struct MachineDescription {
  struct Volume {
    std::filesystem::path folder;
    bool read_only = false;
    std::u16string label;
    int line = 0;
  };
  struct Disk {
    std::filesystem::path image;
    bool read_only = false;
    int line = 0;
  };
  struct Driver {
    std::filesystem::path image;
    int line = 0;
  };
  // A network card: on a named in-process switch (cards naming the same switch share it)
  // or on a TAP device that already exists inside a network namespace.
  struct Network {
    enum class Kind { kSwitch, kTap } kind = Kind::kSwitch;
    std::string switch_name;    // kSwitch
    std::string netns, device;  // kTap
    std::array<uint8_t, 6> mac{};
    bool mac_given = false;
    uint32_t mtu = 1500;
    int line = 0;
  };
  // A firmware volume file, and optionally a hosted driver started as a file of it (as
  // a platform's dispatcher starts the drivers a volume holds).
  struct FirmwareVolume {
    std::filesystem::path file;
    std::filesystem::path driver;  // empty: none
    std::array<uint8_t, 16> driver_file{};  // the driver's file name in the volume (GUID, stored form)
    int line = 0;
  };
  // A GUID-extension block of the hand-off block list: its name and a file holding its data.
  struct HandOffBlock {
    std::array<uint8_t, 16> name{};  // GUID, stored form
    std::filesystem::path data;
    int line = 0;
  };
  // Where the SMBIOS tables come from: the host's own, none, or a dump file (one of each
  // entry point kind).
  struct Smbios {
    enum class Kind { kHost, kNone, kDump } kind = Kind::kHost;
    std::filesystem::path dump;  // kDump
    int line = 0;
  };
  // Where the PCI functions' configuration spaces come from: none (no PCI Root Bridge
  // I/O), the host's own (sysfs), or saved images in lspci's dump form.
  struct Pci {
    enum class Source { kNone, kHost, kSaved } source = Source::kNone;
    std::filesystem::path images;  // kSaved
    int line = 0;
  };
  // A serial port: its line (loopback or pty, with the pty's link) and its defaults.
  struct Serial {
    SerialSettings settings;
    int line = 0;
  };
  struct Boot {
    std::filesystem::path image;
    std::vector<std::string> arguments;
    int line = 0;
  };

  std::string file_name;  // as errors name it
  int columns = 80;
  int rows = 25;
  bool pointer = false;  // a Simple Pointer on the headless console
  std::filesystem::path variable_file;  // empty: variables live in memory only
  std::vector<Volume> volumes;
  std::vector<Disk> disks;
  std::vector<Driver> drivers;
  std::vector<Network> networks;
  std::vector<FirmwareVolume> firmware_volumes;
  std::vector<HandOffBlock> hand_off_blocks;
  std::vector<Serial> serial_ports;
  std::vector<Smbios> smbios;  // empty: the host's own tables when it has them
  Pci pci;
  bool cpu_io = false;  // CPU I/O 2 over the simulated I/O space
  std::optional<Boot> boot;
  std::filesystem::path key_script;  // for headless runs; empty: none
};

// Relative paths are taken from base_folder.
bool ParseMachineDescription(std::string_view text, const std::string &file_name,
                             const std::filesystem::path &base_folder, MachineDescription *out, std::string *error);

// Reads and parses a file; relative paths are taken from its folder.
bool LoadMachineDescription(const std::filesystem::path &file, MachineDescription *out, std::string *error);

}  // namespace host
