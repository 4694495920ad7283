// Firmware volumes of the hosted machine: a volume file published on a handle of its own
// with Firmware Volume 2 and a firmware-volume device path, and drivers started from a
// volume as the platform's dispatcher would start them.
//
// Stand-in for a platform's firmware volume driver: the volume is read-only (no writes,
// no attribute changes, no volume information); files are found by name in FFS2 and
// FFS3 volumes; ReadSection reads leaf sections only (encapsulated sections, compressed or
// GUID-defined, are not opened).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "efi/system_table.h"
#include "host/core.h"

namespace host {

class FirmwareVolume {
 public:
  // Reads and checks a volume file and publishes it; null with *error on failure.
  static std::unique_ptr<FirmwareVolume> Open(Core &core, const std::string &path, std::string *error);
  static std::unique_ptr<FirmwareVolume> FromBytes(Core &core, std::vector<uint8_t> bytes, std::string *error);
  ~FirmwareVolume();  // takes the handle's protocols away again
  FirmwareVolume(const FirmwareVolume &) = delete;
  FirmwareVolume &operator=(const FirmwareVolume &) = delete;

  EFI_HANDLE Handle() const;
  // The volume's name: its extended header's, or one given to it on opening.
  const EFI_GUID &Name() const;

  // Loads a hosted driver image as file FileName of this volume and starts it: its
  // LoadedImage DeviceHandle is this volume's handle and its file path
  // FvVol(Name)/FvFile(FileName). Returns the entry's status; *image (optional) is the
  // image handle when the driver stayed, else null.
  EFI_STATUS StartDriver(const std::string &host_path, const EFI_GUID &file_name, EFI_HANDLE *image);

  struct Impl;

 private:
  explicit FirmwareVolume(Impl *impl);
  Impl *impl_;
};

}  // namespace host
