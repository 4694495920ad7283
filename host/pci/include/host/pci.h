// PCI for the hosted machine: configuration images of PCI functions (the host's own, read
// from sysfs, or saved ones in lspci's hexadecimal dump form), PCI Root Bridge I/O per
// segment and PCI I/O per function over private shadow copies of them (no write ever
// reaches the hardware), and CPU I/O 2 over a simulated 64 KiB I/O space.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "efi/protocol/cpu_io2.h"
#include "efi/protocol/pci_io.h"
#include "efi/protocol/pci_root_bridge_io.h"
#include "host/core.h"

namespace host {

constexpr size_t kPciConfigSize = 4096;

// One function's configuration space. Bytes past `length` (what the source held) read 0.
struct PciFunctionImage {
  uint32_t segment = 0;
  uint8_t bus = 0, device = 0, function = 0;
  std::array<uint8_t, kPciConfigSize> bytes{};
  size_t length = 0;
};

// Saved images as `lspci -xxxx` (or -x, -xxx) writes them and `lspci -F` reads them: a line
// "[DDDD:]BB:DD.F ..." opens a function, lines "OFF: hh hh ..." give its bytes. False with
// *error ("FILE:LINE: problem") on anything else.
bool ParseSavedPciImages(const std::string &text, const std::string &file_name, std::vector<PciFunctionImage> *out,
                         std::string *error);
bool LoadSavedPciImages(const std::filesystem::path &file, std::vector<PciFunctionImage> *out, std::string *error);
// The host's functions: every /sys/bus/pci/devices/*/config under sysfs_devices (as much
// as the host lets this process read: 64 bytes unprivileged, 256 or 4096 as root).
bool ReadHostPciImages(const std::filesystem::path &sysfs_devices, std::vector<PciFunctionImage> *out,
                       std::string *error);

// The I/O port space the processor and the root bridges share: ports no device decodes,
// which is all of them, read all ones until written; what is written is kept.
class IoSpace {
 public:
  static constexpr uint64_t kSize = 0x10000;
  IoSpace() { bytes_.fill(0xFF); }
  uint8_t *at(uint64_t port) { return &bytes_[port]; }

 private:
  std::array<uint8_t, kSize> bytes_;
};

// CPU I/O 2 on a handle of its own: Io reaches the I/O space, Mem the process's memory
// directly (as a processor reaches its own address space).
class CpuIo2 {
 public:
  CpuIo2(Core &core, std::shared_ptr<IoSpace> io);
  ~CpuIo2();
  CpuIo2(const CpuIo2 &) = delete;
  CpuIo2 &operator=(const CpuIo2 &) = delete;
  EFI_STATUS status() const { return status_; }
  EFI_CPU_IO2_PROTOCOL *protocol() { return &instance_.protocol; }
  IoSpace *io() { return io_.get(); }

  struct Instance {
    EFI_CPU_IO2_PROTOCOL protocol;
    CpuIo2 *owner;
  };

 private:
  Core &core_;
  std::shared_ptr<IoSpace> io_;
  Instance instance_;
  EFI_HANDLE handle_ = nullptr;
  EFI_STATUS status_ = EFI_SUCCESS;
};

// The PCI topology of the machine: a root bridge per segment (PcieRoot(segment), buses 0 to
// 0xFF, I/O ports 0 to 0xFFFF onto the I/O space, no memory aperture) and a PCI I/O handle per
// function below it, its path through the bridges whose secondary bus leads to it (a
// function on a bus no bridge leads to, whose path another function has, gets none). Each
// function's configuration space is a shadow copy taken when the machine is assembled;
// reads and writes work on it. Absent functions read all ones.
class PciPlatform {
 public:
  PciPlatform(Core &core, std::vector<PciFunctionImage> functions, std::shared_ptr<IoSpace> io);
  ~PciPlatform();
  PciPlatform(const PciPlatform &) = delete;
  PciPlatform &operator=(const PciPlatform &) = delete;
  EFI_STATUS status() const { return status_; }

  // The shadow of a function, null when there is none (for tests).
  PciFunctionImage *Shadow(uint32_t segment, uint8_t bus, uint8_t device, uint8_t function);

  struct RootBridge;
  struct Function;

 private:
  Core &core_;
  std::shared_ptr<IoSpace> io_;
  std::vector<PciFunctionImage> images_;  // the shadows, never moved once taken
  std::vector<std::unique_ptr<RootBridge>> bridges_;
  std::vector<std::unique_ptr<Function>> functions_;
  EFI_STATUS status_ = EFI_SUCCESS;
};

}  // namespace host
