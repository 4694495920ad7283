/*
 * Builds binary EFI device paths as byte vectors. Each path starts with the same controller nodes,
 * in which only the SATA port varies, may continue with a hard drive node, and closes with an end
 * node. Append stamps the header on each node before the end, so callers fill in just the payload.
 * FolderVolumePartition supplies a made-up partition, letting a folder use the same path builder
 * as a real one.
 */
#include "storage_device_path.h"

#include <cstring>

#include "efi/protocol/device_path.h"

namespace host::storage {

namespace {

// Works on its own copy of the node and writes its raw bytes, so Node must be a packed device path
// struct that starts with Header. The length counts the header and is stored low byte first: a
// 42-byte node gives 0x2A, 0x00.
template <typename Node>
void Append(std::vector<uint8_t> *path, Node node, uint8_t type, uint8_t sub_type) {
  node.Header.Type = type;
  node.Header.SubType = sub_type;
  node.Header.Length[0] = static_cast<uint8_t>(sizeof(Node) & 0xFF);
  node.Header.Length[1] = static_cast<uint8_t>(sizeof(Node) >> 8);
  const uint8_t *bytes = reinterpret_cast<const uint8_t *>(&node);
  path->insert(path->end(), bytes, bytes + sizeof(Node));
}

void AppendController(std::vector<uint8_t> *path, uint16_t port) {
  ACPI_HID_DEVICE_PATH root{};
  // PNP0A03 is the ID of a PCI root bridge, which gives the PciRoot(0x0) part.
  root.HID = EISA_PNP_ID(0x0A03);
  root.UID = 0;
  Append(path, root, ACPI_DEVICE_PATH, ACPI_DP);
  PCI_DEVICE_PATH pci{};
  pci.Device = 0x1;
  pci.Function = 0x0;
  Append(path, pci, HARDWARE_DEVICE_PATH, HW_PCI_DP);
  SATA_DEVICE_PATH sata{};
  sata.HBAPortNumber = port;
  sata.PortMultiplierPortNumber = 0xFFFF;  // directly attached
  sata.Lun = 0;
  Append(path, sata, MESSAGING_DEVICE_PATH, MSG_SATA_DP);
}

void AppendEnd(std::vector<uint8_t> *path) {
  // The length of 4 is the header alone, as an end node has no payload.
  EFI_DEVICE_PATH_PROTOCOL end{END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, {4, 0}};
  const uint8_t *bytes = reinterpret_cast<const uint8_t *>(&end);
  path->insert(path->end(), bytes, bytes + sizeof end);
}

}  // namespace

std::vector<uint8_t> DiskDevicePath(uint16_t port) {
  std::vector<uint8_t> path;
  AppendController(&path, port);
  AppendEnd(&path);
  return path;
}

std::vector<uint8_t> PartitionDevicePath(uint16_t port, const Partition &partition) {
  std::vector<uint8_t> path;
  AppendController(&path, port);
  HARDDRIVE_DEVICE_PATH hd{};
  hd.PartitionNumber = partition.number;
  hd.PartitionStart = partition.first_block;
  hd.PartitionSize = partition.block_count;
  // Copies all 16 bytes; for an MBR partition, those after the 4-byte disk signature are zero.
  std::memcpy(hd.Signature, partition.signature, sizeof hd.Signature);
  hd.MBRType = partition.mbr_type;
  hd.SignatureType = partition.signature_type;
  Append(&path, hd, MEDIA_DEVICE_PATH, MEDIA_HARDDRIVE_DP);
  AppendEnd(&path);
  return path;
}

Partition FolderVolumePartition(uint16_t port) {
  // GUID 8F1B6A30-54C2-4D1E-9A3B-5C0DE000xxxx, its last two bytes the port (stored as
  // the GUID's byte form: three little-endian fields, then eight bytes as written).
  static const uint8_t kBase[16] = {0x30, 0x6A, 0x1B, 0x8F, 0xC2, 0x54, 0x1E, 0x4D,
                                    0x9A, 0x3B, 0x5C, 0x0D, 0xE0, 0x00, 0x00, 0x00};
  Partition partition{};
  partition.number = 1;
  partition.first_block = 0x800;
  partition.block_count = 0x100000;  // a nominal 512 MiB; the folder has no fixed size
  std::memcpy(partition.signature, kBase, sizeof kBase);
  // The high byte goes first, since this part of a GUID is stored as written: port 0x0102 ends in
  // 01 02.
  partition.signature[14] = static_cast<uint8_t>(port >> 8);
  partition.signature[15] = static_cast<uint8_t>(port & 0xFF);
  // Marked as GPT with a GUID signature, the same pair of values ReadGptAt sets.
  partition.mbr_type = 2;
  partition.signature_type = 2;
  return partition;
}

}  // namespace host::storage
