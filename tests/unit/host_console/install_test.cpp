// The console device in the system table: one handle with the three text protocols and
// a device path, ConIn/ConOut/StdErr pointing at it, the table's CRC kept right.
#include <cstring>

#include "console_fixture.h"
#include "efi/protocol/device_path.h"

namespace {

// The CRC field lies inside the bytes it covers, so it has to count as zero during the
// calculation. Working on a copy leaves the live table, and the stored value under test,
// untouched.
uint32_t TableCrc(EFI_SYSTEM_TABLE *st, EFI_BOOT_SERVICES *bs) {
  EFI_SYSTEM_TABLE copy = *st;
  copy.Hdr.CRC32 = 0;
  UINT32 crc = 0;
  bs->CalculateCrc32(&copy, copy.Hdr.HeaderSize, &crc);
  return crc;
}

TEST_F(ConsoleTest, InstallsOneDeviceAsConInConOutAndStdErr) {
  Open();
  EFI_HANDLE handle = console_->Handle();
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(st()->ConsoleInHandle, handle);
  EXPECT_EQ(st()->ConsoleOutHandle, handle);
  EXPECT_EQ(st()->StandardErrorHandle, handle);
  EXPECT_EQ(st()->StdErr, st()->ConOut);
  EXPECT_EQ(st()->Hdr.CRC32, TableCrc(st(), bs()));

  struct Expected {
    const EFI_GUID *guid;
    void *interface;
  };
  // Input Ex has no pointer in the system table to compare with, so its null entry asks only that
  // the protocol be found on the handle.
  const Expected expected[] = {
      {&gEfiSimpleTextInProtocolGuid, st()->ConIn},
      {&gEfiSimpleTextInputExProtocolGuid, nullptr},  // any interface
      {&gEfiSimpleTextOutProtocolGuid, st()->ConOut},
      {&gEfiDevicePathProtocolGuid, const_cast<EFI_DEVICE_PATH_PROTOCOL *>(console_->DevicePath())},
  };
  for (const Expected &e : expected) {
    void *p = nullptr;
    ASSERT_EQ(bs()->HandleProtocol(handle, e.guid, &p), EFI_SUCCESS);
    if (e.interface) EXPECT_EQ(p, e.interface);
  }
  ASSERT_NE(out()->Mode, nullptr);

  // A hardware vendor node (type 1, sub-type 4, 20 bytes), then the end node.
  const auto *path = reinterpret_cast<const UINT8 *>(console_->DevicePath());
  EXPECT_EQ(path[0], HARDWARE_DEVICE_PATH);
  EXPECT_EQ(path[1], HW_VENDOR_DP);
  // The node length is a little-endian 16-bit value: a 4-byte header plus a 16-byte vendor GUID
  // gives 20, so the next node starts at path[20].
  EXPECT_EQ(path[2] | path[3] << 8, 20);
  EXPECT_EQ(path[20], END_DEVICE_PATH_TYPE);
  EXPECT_EQ(path[21], END_ENTIRE_DEVICE_PATH_SUBTYPE);
  EXPECT_EQ(path[22] | path[23] << 8, 4);
}

TEST_F(ConsoleTest, LeavesTheSystemTableWhenDestroyed) {
  Open();
  // Saved before the reset, because console_ can no longer be asked for it afterwards.
  EFI_HANDLE handle = console_->Handle();
  console_.reset();
  EXPECT_EQ(st()->ConIn, nullptr);
  EXPECT_EQ(st()->ConOut, nullptr);
  EXPECT_EQ(st()->StdErr, nullptr);
  EXPECT_EQ(st()->ConsoleInHandle, nullptr);
  // Clearing the pointers changes bytes under the checksum, so removal has to recalculate it just
  // as installation does.
  EXPECT_EQ(st()->Hdr.CRC32, TableCrc(st(), bs()));
  void *p = nullptr;
  EXPECT_NE(bs()->HandleProtocol(handle, &gEfiSimpleTextOutProtocolGuid, &p), EFI_SUCCESS);
}

}  // namespace
