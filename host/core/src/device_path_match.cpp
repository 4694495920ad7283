/*
 * Measures device paths, reads file names out of file-path nodes and builds a path from a name.
 * Both size functions share one walk, which ends at an instance's end or at that of the entire
 * path. Node lengths are checked before they are used to step, and malformed input gives SIZE_MAX
 * or false.
 */
#include "device_path_match.h"

#include <cstdint>
#include <cstring>

namespace host {
namespace {

// A path longer than this is taken as malformed rather than walked for ever.
constexpr UINTN kMaxPathBytes = 64 * 1024;

// With nodes of 12 and 20 bytes and a 4-byte end node, the instance size is 32, without the end,
// and the total size 36, with it.
UINTN WalkToEnd(const EFI_DEVICE_PATH_PROTOCOL *path, bool entire) {
  UINTN size = 0;
  const EFI_DEVICE_PATH_PROTOCOL *node = path;
  for (;;) {
    UINTN length = NodeLength(node);
    // A length below the header size, 0 included, could keep the walk from moving on.
    if (length < sizeof(EFI_DEVICE_PATH_PROTOCOL) || size + length > kMaxPathBytes) return SIZE_MAX;
    if (IsEndNode(node) && (!entire || node->SubType == END_ENTIRE_DEVICE_PATH_SUBTYPE))
      return entire ? size + length : size;
    size += length;
    node = NextNode(node);
  }
}

}  // namespace

UINTN InstanceSize(const EFI_DEVICE_PATH_PROTOCOL *path) { return WalkToEnd(path, false); }
UINTN TotalSize(const EFI_DEVICE_PATH_PROTOCOL *path) { return WalkToEnd(path, true); }

// On false, *text may still hold parts read before the bad node.
bool FilePathText(const EFI_DEVICE_PATH_PROTOCOL *node, std::u16string *text) {
  text->clear();
  UINTN walked = 0;
  while (!IsEndNode(node)) {
    UINTN length = NodeLength(node);
    if (node->Type != MEDIA_DEVICE_PATH || node->SubType != MEDIA_FILEPATH_DP ||
        length < SIZE_OF_FILEPATH_DEVICE_PATH || walked + length > kMaxPathBytes)
      return false;
    // The name need not be terminated inside the node; take what the node holds.
    const UINT8 *bytes = reinterpret_cast<const UINT8 *>(node) + SIZE_OF_FILEPATH_DEVICE_PATH;
    std::u16string part;
    const UINTN payload = length - SIZE_OF_FILEPATH_DEVICE_PATH;
    for (UINTN i = 0; i + sizeof(char16_t) <= payload; i += sizeof(char16_t)) {
      char16_t c;
      std::memcpy(&c, bytes + i, sizeof c);
      if (c == 0) break;
      part.push_back(c);
    }
    // Adds a separator only where neither side has one: "\EFI" and "boot.efi" give
    // "\EFI\boot.efi".
    if (!text->empty() && !part.empty() && text->back() != u'\\' && part.front() != u'\\') text->push_back(u'\\');
    *text += part;
    walked += length;
    node = NextNode(node);
  }
  return true;
}

std::vector<UINT8> MakeFilePath(const std::u16string &full_name) {
  // A node's length is 16 bits.
  const std::u16string name = full_name.substr(0, 0x7F00);
  // The longest name, 0x7F00 units, gives 4 + 32513 * 2 = 65030 bytes, which fits. The zero-filled
  // vector supplies the terminator.
  const UINTN node_size = SIZE_OF_FILEPATH_DEVICE_PATH + (name.size() + 1) * sizeof(char16_t);
  std::vector<UINT8> path(node_size + sizeof(EFI_DEVICE_PATH_PROTOCOL), 0);
  auto *node = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(path.data());
  node->Type = MEDIA_DEVICE_PATH;
  node->SubType = MEDIA_FILEPATH_DP;
  node->Length[0] = static_cast<UINT8>(node_size & 0xff);
  node->Length[1] = static_cast<UINT8>(node_size >> 8);
  std::memcpy(path.data() + SIZE_OF_FILEPATH_DEVICE_PATH, name.data(), name.size() * sizeof(char16_t));
  auto *end = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(path.data() + node_size);
  end->Type = END_DEVICE_PATH_TYPE;
  end->SubType = END_ENTIRE_DEVICE_PATH_SUBTYPE;
  end->Length[0] = sizeof(EFI_DEVICE_PATH_PROTOCOL);
  return path;
}

}  // namespace host
