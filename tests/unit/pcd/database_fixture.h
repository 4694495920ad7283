// Loading generated database images into the service as its entry would, and reading
// or damaging their fields by the published layout (offsets as the layout table gives
// them, not through the loader's own definitions).
#pragma once
#include <string>
#include <vector>

#include "config_database.h"
#include "efi/protocol/pcd.h"
#include "efi/protocol/pcd_info.h"
#include "fake_firmware.h"
#include "protocol_instances.h"

namespace pcdtest {

// The fixtures' GUIDs, as their descriptions give them.
inline const EFI_GUID SpaceA = EFI_GUID_INIT(0x6d5c0c3a, 0x4b1e, 0x4f7a, 0x9c, 0x2d, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e, 0x6f);
inline const EFI_GUID SpaceB = EFI_GUID_INIT(0x2e4f6a8c, 0x1b3d, 0x4e5f, 0x8a, 0x9b, 0x0c, 0x1d, 0x2e, 0x3f, 0x4a, 0x5b);
inline const EFI_GUID Unknown = EFI_GUID_INIT(0x01234567, 0x89ab, 0x4cde, 0x80, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77);
inline const EFI_GUID KnobVendor =
    EFI_GUID_INIT(0xb1e6a0d2, 0x6c1f, 0x4d8e, 0x9a, 0x3b, 0x5c, 0x7d, 0x9e, 0x1f, 0x2a, 0x3b);
inline const EFI_GUID OtherVendor =
    EFI_GUID_INIT(0x0f1e2d3c, 0x4b5a, 0x4978, 0x86, 0x95, 0xa4, 0xb3, 0xc2, 0xd1, 0xe0, 0xf9);

// The bytes pcdgen wrote for a fixture: "<name>.dxe" or "<name>.pei".
std::vector<uint8_t> ReadFixture(const std::string &file);

// Header fields, at the offsets of the layout table.
namespace field {
constexpr size_t Length = 20, SystemSkuId = 24, UninitDataSize = 32, LocalTokenTable = 36, ExMap = 40, GuidTable = 44,
                 StringTable = 48, SizeTable = 52, SkuIdTable = 56, NameTable = 60, LocalTokenCount = 64,
                 ExTokenCount = 66, GuidTableCount = 68;
}
uint16_t Get16(const std::vector<uint8_t> &image, size_t at);
uint32_t Get32(const std::vector<uint8_t> &image, size_t at);
void Put16(std::vector<uint8_t> &image, size_t at, uint16_t value);
void Put32(std::vector<uint8_t> &image, size_t at, uint32_t value);
void Put64(std::vector<uint8_t> &image, size_t at, uint64_t value);
// The local-token word of the token at Index of its image, and its location bits.
uint32_t TokenWord(const std::vector<uint8_t> &image, size_t index);
uint32_t TokenLocation(const std::vector<uint8_t> &image, size_t index);

// VPD values live at fixed addresses below 4 GiB; this maps the page the fixtures use.
constexpr uintptr_t VpdBase = 0x7E000000;
uint8_t *VpdWindow();

class DatabaseTest : public FakeFirmware {
 protected:
  void TearDown() override;

  // As the entry: copies the DXE image, takes the PEI bytes in place (empty: no hand-off
  // block), checks both and sets the database up.
  EFI_STATUS Load(const std::vector<uint8_t> &dxe, const std::vector<uint8_t> &pei);
  // Loads "<name>.dxe" and "<name>.pei"; fails the test when refused.
  void LoadFixture(const std::string &name, bool withPei = true);

  PcdTokenProtocol &pcd = knobstore::gPcdTokenProtocol;
  EFI_PCD_PROTOCOL &piPcd = knobstore::gEfiPcdProtocol;
  GetPcdInfoProtocol &info = knobstore::gGetPcdInfoProtocol;
  EFI_GET_PCD_INFO_PROTOCOL &piInfo = knobstore::gEfiGetPcdInfoProtocol;

 private:
  std::vector<uint8_t> pei_;  // used in place, like the hand-off block it stands for
  bool loaded_ = false;
};

}  // namespace pcdtest
