// The peer formatter, libefivar, behind a header of its own: its definitions clash with
// ours, so no file includes both.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// libefivar's text of a device path, or "<error>".
std::string PeerDevicePathText(const std::vector<uint8_t> &path);
