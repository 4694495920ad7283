// Keyboard layouts from keyboard-layout packages: finding, reading, choosing one.
#include <cstring>
#include <vector>

#include "hii_fixture.h"

namespace {

constexpr EFI_GUID kUs = EFI_GUID_INIT(0xa1b2c3d4, 0x0001, 0x4000, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01);
constexpr EFI_GUID kFr = EFI_GUID_INIT(0xa1b2c3d4, 0x0002, 0x4000, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02);
constexpr EFI_GUID kLayoutEvent =
    EFI_GUID_INIT(0x14982a4f, 0xb0ed, 0x45b8, 0xa8, 0x11, 0x5a, 0x7a, 0x9b, 0xc2, 0x32, 0xdf);

// A layout with no key descriptors: its 23-byte head and a 4-byte descriptor string.
Bytes Layout(const EFI_GUID &guid, uint8_t tag) {
  Bytes guid_bytes(sizeof guid);
  std::memcpy(guid_bytes.data(), &guid, sizeof guid);
  // The head is 2 bytes of length, 16 of GUID, 4 of offset and 1 of descriptor count, 23 in all.
  // The descriptor string starts there, and its 4 bytes bring the length to 27. The tag makes
  // layouts differ beyond their GUID.
  return Join({U16(27), guid_bytes, U32(23), {0}, {tag, tag, tag, tag}});
}

Bytes LayoutPackage(std::initializer_list<Bytes> layouts) {
  // The body opens with the number of layouts; the layouts follow without padding.
  Bytes body = U16(static_cast<uint16_t>(layouts.size()));
  for (const Bytes &layout : layouts) body = Join({body, layout});
  return Package(EFI_HII_PACKAGE_KEYBOARD_LAYOUT, body);
}

int gSignals = 0;
VOID EFIAPI CountSignal(EFI_EVENT, VOID *) { ++gSignals; }

class KeyboardLayoutTest : public HiiTest {
 protected:
  // Both layouts share one package, and FindListsEveryLayout relies on their order.
  void SetUp() override { Register(PackageList(kListA, {LayoutPackage({Layout(kUs, 0x11), Layout(kFr, 0x22)})})); }

  // A null guid asks for the current layout. The first call fetches the length, the second the
  // bytes; *status keeps the answer of the last call made.
  std::optional<Bytes> Read(const EFI_GUID *guid, EFI_STATUS *status) {
    UINT16 length = 0;
    *status = db()->GetKeyboardLayout(db(), guid, &length, nullptr);
    if (*status != EFI_BUFFER_TOO_SMALL) return std::nullopt;
    Bytes layout(length);
    *status = db()->GetKeyboardLayout(db(), guid, &length, reinterpret_cast<EFI_HII_KEYBOARD_LAYOUT *>(layout.data()));
    if (*status != EFI_SUCCESS) return std::nullopt;
    return layout;
  }
};

TEST_F(KeyboardLayoutTest, FindListsEveryLayout) {
  EFI_GUID guids[4];
  UINT16 length = 0;
  EXPECT_EQ(db()->FindKeyboardLayouts(db(), &length, guids), EFI_BUFFER_TOO_SMALL);
  // The length is in bytes, not entries: two GUIDs make 32, which fits the array of four.
  EXPECT_EQ(length, 2 * sizeof(EFI_GUID));
  ASSERT_EQ(db()->FindKeyboardLayouts(db(), &length, guids), EFI_SUCCESS);
  EXPECT_EQ(guids[0], kUs);
  EXPECT_EQ(guids[1], kFr);
}

TEST_F(KeyboardLayoutTest, ALayoutIsReadByItsGuid) {
  EFI_STATUS status;
  EXPECT_EQ(Read(&kFr, &status), Layout(kFr, 0x22));
  EXPECT_EQ(Read(&kListB, &status), std::nullopt);
  EXPECT_EQ(status, EFI_NOT_FOUND);
}

TEST_F(KeyboardLayoutTest, TheChosenLayoutIsTheCurrentOneAndItsGroupIsSignalled) {
  EFI_STATUS status;
  // Registering layouts does not choose one, so there is no current layout yet.
  EXPECT_EQ(Read(nullptr, &status), std::nullopt);
  EXPECT_EQ(status, EFI_NOT_FOUND);

  EFI_EVENT event = nullptr;
  gSignals = 0;
  // The event joins the group named by kLayoutEvent, so choosing a layout signals it without
  // knowing of it.
  ASSERT_EQ(bs()->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, CountSignal, nullptr, &kLayoutEvent, &event),
            EFI_SUCCESS);
  EXPECT_EQ(db()->SetKeyboardLayout(db(), &kUs), EFI_SUCCESS);
  EXPECT_EQ(Read(nullptr, &status), Layout(kUs, 0x11));
  EXPECT_EQ(gSignals, 1);
  EXPECT_EQ(db()->SetKeyboardLayout(db(), &kListB), EFI_NOT_FOUND);
  // A refused choice leaves the earlier one in force.
  EXPECT_EQ(Read(nullptr, &status), Layout(kUs, 0x11));
  bs()->CloseEvent(event);
}

TEST_F(KeyboardLayoutTest, ALayoutPastItsPackageIsRefused) {
  Bytes broken = LayoutPackage({Layout(kUs, 0x11)});
  // Index 6 follows the 4-byte package header and the 2-byte count. It is the low byte of the
  // length, so 27 becomes 200 in a package of 33 bytes.
  broken[6] = 200;  // the layout's length
  EFI_HII_HANDLE handle = nullptr;
  // kListA is already registered by SetUp; using kListB rules out a duplicate GUID as the cause of
  // the refusal.
  EXPECT_EQ(Register(PackageList(kListB, {broken}), &handle), EFI_INVALID_PARAMETER);
}

}  // namespace
