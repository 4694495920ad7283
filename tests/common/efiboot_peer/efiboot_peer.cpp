/*
 * Every function works on its own copy of the input, padded for the formatter or writable for the
 * load option calls, and returns owned strings and vectors, so no library pointer escapes. Reading
 * a load option checks validity first, then gathers the fields and passes the path bytes through
 * the device path formatter. Building one asks for the size, then writes.
 */
#include "efiboot_peer.h"

extern "C" {
#include <efivar/efivar.h>
// after efivar.h
#include <efivar/efiboot.h>
}

std::string PeerDevicePathText(const std::vector<uint8_t> &path) {
  // The formatter reads some nodes past their end (SasEx as the larger SAS vendor node):
  // zeros there keep its text the same from run to run.
  std::vector<uint8_t> padded(path);
  padded.resize(path.size() + 64, 0);
  char buffer[4096];
  // The length given is the unpadded one, so the 64 extra zeros can be read past the end but do
  // not count as part of the path.
  ssize_t n = efidp_format_device_path(buffer, sizeof buffer, reinterpret_cast<const_efidp>(padded.data()),
                                       static_cast<ssize_t>(path.size()));
  return n < 0 ? "<error>" : std::string(buffer);
}

PeerLoadOption PeerReadLoadOption(const std::vector<uint8_t> &data) {
  PeerLoadOption result;
  std::vector<uint8_t> copy(data);
  auto *option = reinterpret_cast<efi_load_option *>(copy.data());
  ssize_t size = static_cast<ssize_t>(copy.size());
  result.valid = efi_loadopt_is_valid(option, copy.size()) != 0;
  // An invalid option leaves every other field at its default.
  if (!result.valid) return result;
  result.attributes = efi_loadopt_attrs(option);
  result.path_length = efi_loadopt_pathlen(option, size);
  const unsigned char *description = efi_loadopt_desc(option, size);
  if (description) result.description = reinterpret_cast<const char *>(description);
  efidp path = efi_loadopt_path(option, size);
  if (path) {
    const auto *bytes = reinterpret_cast<const uint8_t *>(path);
    // The path points into the local copy, so its bytes must be taken before this function
    // returns.
    result.path_text = PeerDevicePathText(std::vector<uint8_t>(bytes, bytes + result.path_length));
  }
  unsigned char *optional = nullptr;
  size_t length = 0;
  if (efi_loadopt_optional_data(option, copy.size(), &optional, &length) == 0 && optional)
    result.optional_data.assign(optional, optional + length);
  return result;
}

std::vector<uint8_t> PeerCreateLoadOption(uint32_t attributes, const std::vector<uint8_t> &path,
                                          const std::string &description, const std::vector<uint8_t> &optional_data) {
  std::vector<uint8_t> dp(path);
  std::string text(description);
  std::vector<uint8_t> optional(optional_data);
  auto *descriptionBytes = reinterpret_cast<unsigned char *>(text.data());
  uint8_t *optionalBytes = optional.empty() ? nullptr : optional.data();
  // With a null buffer of size 0 the call only reports how many bytes the option needs.
  ssize_t need = efi_loadopt_create(nullptr, 0, attributes, reinterpret_cast<efidp>(dp.data()),
                                    static_cast<ssize_t>(dp.size()), descriptionBytes, optionalBytes, optional.size());
  if (need <= 0) return {};
  std::vector<uint8_t> buffer(static_cast<size_t>(need));
  ssize_t made = efi_loadopt_create(buffer.data(), need, attributes, reinterpret_cast<efidp>(dp.data()),
                                    static_cast<ssize_t>(dp.size()), descriptionBytes, optionalBytes, optional.size());
  // A second result that differs from the first counts as failure and gives an empty vector.
  if (made != need) return {};
  return buffer;
}
