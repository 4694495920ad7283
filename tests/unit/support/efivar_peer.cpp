#include "efivar_peer.h"

// efivar.h first: the device-path header uses its types.
extern "C" {
#include <efivar/efivar.h>
// after efivar.h
#include <efivar/efivar-dp.h>
}

std::string PeerDevicePathText(const std::vector<uint8_t> &path) {
  // The peer reads some nodes past their end (SasEx as the larger SAS vendor node): zeros
  // there keep its text the same from run to run.
  std::vector<uint8_t> padded(path);
  padded.resize(path.size() + 64, 0);
  char buffer[4096];
  ssize_t n = efidp_format_device_path(buffer, sizeof buffer, reinterpret_cast<const_efidp>(padded.data()),
                                       static_cast<ssize_t>(path.size()));
  return n < 0 ? "<error>" : std::string(buffer);
}
