// The outside readers and writers the tests compare with: libefiboot's view of a stored
// load option, load options built by it, and libefivar's text of a device path. Their
// definitions clash with ours, so no file includes both their headers and ours.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct PeerLoadOption {
  bool valid = false;       // efi_loadopt_is_valid
  uint32_t attributes = 0;
  uint16_t path_length = 0;
  std::string description;  // UTF-8
  std::string path_text;    // libefivar's text of the path
  std::vector<uint8_t> optional_data;
};

PeerLoadOption PeerReadLoadOption(const std::vector<uint8_t> &data);

// efi_loadopt_create of those fields; empty on failure.
std::vector<uint8_t> PeerCreateLoadOption(uint32_t attributes, const std::vector<uint8_t> &path,
                                          const std::string &description, const std::vector<uint8_t> &optional_data);

// libefivar's text of a device path, or "<error>".
std::string PeerDevicePathText(const std::vector<uint8_t> &path);
