// A hosted machine for Knobstore: a core, the runtime (variables in memory), the
// generated firmware volume holding the DXE database, a hand-off block list holding the
// PEI database, and optionally the variable-lock service. The driver is started from the
// volume as the platform's dispatcher would start it.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "efi/protocol/pcd.h"
#include "efi/protocol/pcd_info.h"
#include "host/core.h"
#include "host/firmware_volume.h"
#include "host/hob_list.h"
#include "host/runtime.h"
#include "host/variable_lock_standin.h"

namespace knobstore_test {

inline constexpr EFI_GUID kPeiDatabaseHob =
    EFI_GUID_INIT(0xea296d92, 0x0b69, 0x423c, 0x8c, 0x28, 0x33, 0xb4, 0xe0, 0xa9, 0x12, 0x68);
inline constexpr EFI_GUID kPcdTokenProtocol = PCD_TOKEN_PROTOCOL_GUID;
inline constexpr EFI_GUID kEfiPcdProtocol = EFI_PCD_PROTOCOL_GUID;
inline constexpr EFI_GUID kGetPcdInfoProtocol = GET_PCD_INFO_PROTOCOL_GUID;
inline constexpr EFI_GUID kEfiGetPcdInfoProtocol = EFI_GET_PCD_INFO_PROTOCOL_GUID;
// The fixtures' GUIDs, as their descriptions give them.
inline constexpr EFI_GUID kSpaceA = EFI_GUID_INIT(0x6d5c0c3a, 0x4b1e, 0x4f7a, 0x9c, 0x2d, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e, 0x6f);
inline constexpr EFI_GUID kSpaceB = EFI_GUID_INIT(0x2e4f6a8c, 0x1b3d, 0x4e5f, 0x8a, 0x9b, 0x0c, 0x1d, 0x2e, 0x3f, 0x4a, 0x5b);
inline constexpr EFI_GUID kKnobVendor =
    EFI_GUID_INIT(0xb1e6a0d2, 0x6c1f, 0x4d8e, 0x9a, 0x3b, 0x5c, 0x7d, 0x9e, 0x1f, 0x2a, 0x3b);

std::vector<uint8_t> ReadFixture(const std::string &file);
// Offset of the database image in a generated volume: volume header (72 bytes), file
// header (24) and section header (4).
inline constexpr size_t kImageInVolume = 72 + 24 + 4;

// The page of the VPD addresses the fixtures use.
uint8_t *VpdWindow();

class KnobstoreMachine : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Publishes the volume and the hand-off block (empty bytes: none).
  void Publish(const std::vector<uint8_t> &volume, const std::vector<uint8_t> &pei);
  void PublishFixture(const std::string &name, bool withPei = true);
  // Starts the driver from the published volume.
  EFI_STATUS StartKnobstore();
  // Both at once.
  EFI_STATUS Start(const std::vector<uint8_t> &volume, const std::vector<uint8_t> &pei);
  EFI_STATUS StartFixture(const std::string &name, bool withPei = true);
  // Installs the variable-lock service now.
  void InstallLockService();

  template <typename T>
  T *Locate(const EFI_GUID &guid) {
    VOID *interface = nullptr;
    if (EFI_ERROR(BS()->LocateProtocol(&guid, nullptr, &interface))) return nullptr;
    return static_cast<T *>(interface);
  }
  EFI_BOOT_SERVICES *BS() { return core->BootServices(); }
  EFI_RUNTIME_SERVICES *RT() { return core->SystemTable()->RuntimeServices; }
  // No protocol of the service is installed.
  void ExpectNothingInstalled();

  std::unique_ptr<host::Core> core;
  std::unique_ptr<host::Runtime> runtime;
  std::unique_ptr<host::HobList> hobs;
  std::unique_ptr<host::FirmwareVolume> volume;
  std::unique_ptr<host::VariableLockStandin> locks;
  EFI_HANDLE image = nullptr;
};

}  // namespace knobstore_test
