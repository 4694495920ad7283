// Device path helpers the core needs: sizes, prefix matching and file-path nodes.
#pragma once

#include <string>
#include <vector>

#include "efi/protocol/device_path.h"

namespace host {

inline UINTN NodeLength(const EFI_DEVICE_PATH_PROTOCOL *node) {
  return static_cast<UINTN>(node->Length[0]) | (static_cast<UINTN>(node->Length[1]) << 8);
}
inline bool IsEndNode(const EFI_DEVICE_PATH_PROTOCOL *node) { return node->Type == END_DEVICE_PATH_TYPE; }
inline EFI_DEVICE_PATH_PROTOCOL *NextNode(const EFI_DEVICE_PATH_PROTOCOL *node) {
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(const_cast<UINT8 *>(reinterpret_cast<const UINT8 *>(node)) +
                                                      NodeLength(node));
}

// Bytes of the first instance, its end node excluded; SIZE_MAX for a malformed path
// (a node shorter than its header, or no end within the limit).
UINTN InstanceSize(const EFI_DEVICE_PATH_PROTOCOL *path);
// Bytes of the whole path, the final end node included; SIZE_MAX when malformed.
UINTN TotalSize(const EFI_DEVICE_PATH_PROTOCOL *path);

// The file name the file-path nodes from node on spell, joined with '\'. False when a
// node other than a file path comes before the end.
bool FilePathText(const EFI_DEVICE_PATH_PROTOCOL *node, std::u16string *text);

// A file-path node for name followed by the end node.
std::vector<UINT8> MakeFilePath(const std::u16string &name);  // long names are cut to fit

}  // namespace host
