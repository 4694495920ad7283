// The hosted platform's storage: folder-backed volumes with Simple File System, and disk
// image files with Block I/O and Disk I/O on the whole disk and on each MBR or GPT
// partition found in them. Every volume and disk sits on its own port of one SATA
// controller (PciRoot(0x0)/Pci(0x1,0x0)/Sata(port,0xFFFF,0x0)), in the order added, so
// device paths and the shell's consistent mapping names look as on a real machine.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "efi/system_table.h"

namespace host {

struct VolumeConfig {
  std::filesystem::path folder;
  bool read_only = false;
  std::u16string label;
};

struct DiskConfig {
  std::filesystem::path image;
  bool read_only = false;
};

class Storage {
 public:
  // The protocols are installed through these boot services, as a driver would.
  explicit Storage(EFI_BOOT_SERVICES *boot_services);
  ~Storage();  // uninstalls what it installed
  Storage(const Storage &) = delete;
  Storage &operator=(const Storage &) = delete;

  // A volume over a host folder: one handle with Device Path and Simple File System.
  // On failure *error says why (the folder named).
  EFI_STATUS AddVolume(const VolumeConfig &config, EFI_HANDLE *handle, std::string *error);

  // A disk over an image file: handles[0] is the whole disk, then one handle per
  // partition in table order, each with Device Path, Block I/O and Disk I/O.
  EFI_STATUS AddDisk(const DiskConfig &config, std::vector<EFI_HANDLE> *handles, std::string *error);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace host
