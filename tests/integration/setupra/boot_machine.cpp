/*
 * Builds UEFI device paths as raw bytes and wraps them in boot records for the tests. FileNode
 * makes the tail that ends a path; FullPath sets it behind a volume's whole path,
 * HardDriveShortForm behind the hard-drive node alone. The resulting bytes go to Record, which
 * reports a failed build as a test failure but still returns the record.
 */
#include "boot_machine.h"

#include <cstring>

#include "efi/global_variable.h"

std::vector<uint8_t> BootMachine::FileNode(const char16_t *file) {
  std::vector<uint8_t> path;
  if (file) {
    // The terminating null counts: a three-character name takes 8 bytes, and 12 with the node
    // header, stored low byte first.
    const size_t bytes = (std::char_traits<char16_t>::length(file) + 1) * 2;
    const size_t length = 4 + bytes;
    path = {4, 4, static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)};
    const auto *raw = reinterpret_cast<const uint8_t *>(file);
    path.insert(path.end(), raw, raw + bytes);
  }
  path.insert(path.end(), {0x7F, 0xFF, 4, 0});
  return path;
}

std::vector<uint8_t> BootMachine::FullPath(size_t volume, const char16_t *file) {
  const auto *volumePath = reinterpret_cast<const uint8_t *>(VolumePath(volume));
  const size_t size = GetDevicePathSize(VolumePath(volume));
  // The volume's 4-byte end node is dropped, since the tail brings its own. Without a file the
  // result equals the volume's path.
  std::vector<uint8_t> path(volumePath, volumePath + size - 4);
  std::vector<uint8_t> tail = FileNode(file);
  path.insert(path.end(), tail.begin(), tail.end());
  return path;
}

std::vector<uint8_t> BootMachine::HardDriveShortForm(size_t volume, const char16_t *file) {
  const EFI_DEVICE_PATH_PROTOCOL *node = VolumePath(volume);
  const EFI_DEVICE_PATH_PROTOCOL *hd = nullptr;
  for (; !IsEndEntireNode(node); node = StepToNextNode(node))
    if (node->Type == 4 && node->SubType == 1) hd = node;
  EXPECT_NE(hd, nullptr);
  // EXPECT_NE does not leave the function, so this keeps the null node from being read below.
  if (!hd) return {};
  const auto *raw = reinterpret_cast<const uint8_t *>(hd);
  std::vector<uint8_t> path(raw, raw + DeviceNodeLength(hd));
  std::vector<uint8_t> tail = FileNode(file);
  path.insert(path.end(), tail.begin(), tail.end());
  return path;
}

LoadOptionRecord BootMachine::Record(const std::vector<uint8_t> &path, const char16_t *description,
                                     const std::vector<uint8_t> &optional) {
  LoadOptionRecord record{};
  EXPECT_EQ(BuildLoadOptionRecord(&record, LoadOptionNoNumber, LoadOptionBoot, 1, description,
                                  reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(path.data()),
                                  optional.empty() ? nullptr : optional.data(),
                                  static_cast<UINT32>(optional.size())),
            EFI_SUCCESS);
  return record;
}

std::optional<std::vector<uint8_t>> BootMachine::Variable(const std::u16string &name) const {
  return machine_.Variable(name, gEfiGlobalVariableGuid);
}
