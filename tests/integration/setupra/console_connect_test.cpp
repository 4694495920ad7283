// Console connection on the hosted machine: a console variable holding a dead and a live
// instance keeps only the live one, and the system table's console is the live device.
#include <cstring>

#include "base/globals.h"
#include "boot_machine.h"
#include "connect.h"
#include "efi/global_variable.h"
#include "efi/protocol/simple_text_output.h"
#include "support/device_path.h"

namespace {

// A device nobody has: VenHw(a fixed GUID).
const std::vector<uint8_t> kDeadInstance = {1,    4,    20,   0,    0x10, 0x32, 0x54, 0x76, 0x98, 0xba,
                                            0xdc, 0xfe, 0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};

// The size includes the end node, so the copy is a complete path that can be stored or compared as
// it is.
std::vector<uint8_t> Bytes(const EFI_DEVICE_PATH_PROTOCOL *path) {
  const auto *raw = reinterpret_cast<const uint8_t *>(path);
  return std::vector<uint8_t>(raw, raw + GetDevicePathSize(path));
}

class ConsoleConnect : public BootMachine {
 protected:
  // Read from the system table at each call, so it must run before a test clears ConsoleOutHandle.
  std::vector<uint8_t> LiveConsole() { return Bytes(GetHandleDevicePath(gST->ConsoleOutHandle)); }
  // Dead instance, End Instance, live instance, End Entire.
  std::vector<uint8_t> DeadThenLive() {
    std::vector<uint8_t> value = kDeadInstance;
    // Subtype 0x01 ends one instance and lets another follow; 0xFF would end the whole path and
    // hide the live one.
    value.insert(value.end(), {0x7F, 0x01, 4, 0});
    std::vector<uint8_t> live = LiveConsole();
    value.insert(value.end(), live.begin(), live.end());
    return value;
  }
};

TEST_F(ConsoleConnect, ADeadInstanceIsPrunedAndTheLiveOneKept) {
  const std::vector<uint8_t> live = LiveConsole();
  // An end node alone takes 4 bytes, so a longer path names a real device.
  ASSERT_GT(live.size(), 4u);
  // All three variables get the output device's path, ConIn included.
  for (const char16_t *name : {u"ConOut", u"ConIn", u"ErrOut"})
    ASSERT_EQ(machine_.SetVariable(name, gEfiGlobalVariableGuid, 7, DeadThenLive()), EFI_SUCCESS);
  EXPECT_EQ(ConnectAllConsoles(), EFI_SUCCESS);
  for (const char16_t *name : {u"ConOut", u"ConIn", u"ErrOut"}) {
    uint32_t attributes = 0;
    auto value = machine_.Variable(name, gEfiGlobalVariableGuid, &attributes);
    ASSERT_TRUE(value);
    // Equality with the bare live path also shows that the separator went with the dead instance.
    EXPECT_EQ(*value, live);
    EXPECT_EQ(attributes, 7u);
  }
}

TEST_F(ConsoleConnect, TheSystemTableTakesTheLiveDevice) {
  // The value is built from the live handle, so it has to be stored before the handle is cleared
  // below.
  ASSERT_EQ(machine_.SetVariable(u"ConOut", gEfiGlobalVariableGuid, 7, DeadThenLive()), EFI_SUCCESS);
  EFI_HANDLE live = gST->ConsoleOutHandle;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out = gST->ConOut;
  // With both fields empty, the device can only be found again through the variable. The saved
  // values show that it is the same one.
  gST->ConsoleOutHandle = nullptr;
  gST->ConOut = nullptr;
  EXPECT_TRUE(UpdateSystemTableConsole(u"ConOut", &gEfiSimpleTextOutProtocolGuid, &gST->ConsoleOutHandle,
                                       reinterpret_cast<VOID **>(&gST->ConOut)));
  EXPECT_EQ(gST->ConsoleOutHandle, live);
  EXPECT_EQ(gST->ConOut, out);
  // Held already: nothing changes.
  EXPECT_FALSE(UpdateSystemTableConsole(u"ConOut", &gEfiSimpleTextOutProtocolGuid, &gST->ConsoleOutHandle,
                                        reinterpret_cast<VOID **>(&gST->ConOut)));
}

TEST_F(ConsoleConnect, OnlyDeadInstancesFailAndEmptyTheVariable) {
  std::vector<uint8_t> dead = kDeadInstance;
  // No live path follows here to bring an end node, so the value needs its own.
  dead.insert(dead.end(), {0x7F, 0xFF, 4, 0});
  for (const char16_t *name : {u"ConOut", u"ConIn", u"ErrOut"})
    ASSERT_EQ(machine_.SetVariable(name, gEfiGlobalVariableGuid, 7, dead), EFI_SUCCESS);
  EXPECT_EQ(ConnectConsoleVariable(kConOut), EFI_NOT_FOUND);
  // Pruning the only instance leaves nothing to store, and the variable is gone.
  EXPECT_FALSE(machine_.Variable(u"ConOut", gEfiGlobalVariableGuid));
  // ConOut is already missing at this point, while ConIn and ErrOut still hold their dead
  // instance.
  EXPECT_EQ(ConnectAllConsoles(), EFI_DEVICE_ERROR);
}

TEST_F(ConsoleConnect, AMalformedOrMissingVariableIsUnsupported) {
  // ErrOut has not been set yet: this is the missing case.
  EXPECT_EQ(ConnectConsoleVariable(kErrOut), EFI_UNSUPPORTED);
  // The first node gives its length as 2, less than its own 4-byte header, so no walk over the
  // path can step past it properly.
  ASSERT_EQ(machine_.SetVariable(u"ErrOut", gEfiGlobalVariableGuid, 7, {1, 4, 2, 0, 0x7F, 0xFF, 4, 0}), EFI_SUCCESS);
  EXPECT_EQ(ConnectConsoleVariable(kErrOut), EFI_UNSUPPORTED);
  EXPECT_TRUE(machine_.Variable(u"ErrOut", gEfiGlobalVariableGuid)) << "a malformed value is left as it is";
}

}  // namespace
