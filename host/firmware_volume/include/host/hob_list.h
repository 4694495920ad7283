// The hand-off block list the earlier boot phase leaves for the drivers, in the system
// table's configuration table under HOB_LIST_GUID.
//
// Stand-in for that phase: the list holds a hand-off information table (its end-of-list
// address set), the GUID-extension blocks added here in order, and the end block.
#pragma once

#include <cstdint>
#include <vector>

#include "efi/system_table.h"
#include "host/core.h"

namespace host {

class HobList {
 public:
  HobList() = default;
  ~HobList();  // takes the configuration table entry away again
  HobList(const HobList &) = delete;
  HobList &operator=(const HobList &) = delete;

  // A GUID-extension block; the data is padded to 8 bytes. False when the block would
  // not fit its 16-bit length.
  bool AddGuidExtension(const EFI_GUID &name, const std::vector<uint8_t> &data);
  // Builds the list and publishes it; the list stays valid while this object lives.
  EFI_STATUS Install(Core &core);

  // Where the data of the first block named Name lies in the published list, or null.
  uint8_t *GuidExtensionData(const EFI_GUID &name);

 private:
  struct Block {
    EFI_GUID name;
    std::vector<uint8_t> data;
  };
  std::vector<Block> blocks_;
  std::vector<uint64_t> list_;  // 8-byte aligned, as the blocks are
  Core *core_ = nullptr;
};

}  // namespace host
