// Installing and removing interfaces, locating handles and interfaces, protocol
// notifications and LocateDevicePath.
#include <cstring>

#include "core_test.h"

namespace core_test {
namespace {

constexpr EFI_GUID kDevicePathGuid = EFI_DEVICE_PATH_PROTOCOL_GUID;

#pragma pack(push, 1)
// The 4-byte header and the 4-byte number make 8 bytes without padding. sizeof(Node) serves both
// as the node's stored length and as the step between nodes when the tests compute offsets.
struct Node {
  EFI_DEVICE_PATH_PROTOCOL header;
  UINT32 number;
};
#pragma pack(pop)

// A path of controller nodes with the given numbers.
std::vector<UINT8> PathOf(std::initializer_list<UINT32> numbers) {
  std::vector<UINT8> path;
  for (UINT32 number : numbers) {
    // The length field is two bytes, low byte first. 8 fits in the low byte, so the high byte is
    // 0.
    Node node{{HARDWARE_DEVICE_PATH, HW_CONTROLLER_DP, {sizeof(Node), 0}}, number};
    const UINT8 *bytes = reinterpret_cast<const UINT8 *>(&node);
    path.insert(path.end(), bytes, bytes + sizeof node);
  }
  // A 4-byte end node closes the path, so PathOf({1, 2}) is 8 + 8 + 4 = 20 bytes. Tests install a
  // pointer into such a vector, which therefore has to stay alive and unchanged while it is
  // installed.
  path.insert(path.end(), {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0});
  return path;
}

// The key is used for ByRegisterNotify searches, where it carries the registration. Any failure
// gives an empty vector, so tests that care about the exact status call the boot service directly.
std::vector<EFI_HANDLE> Located(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID *protocol, void *key = nullptr) {
  UINTN count = 0;
  EFI_HANDLE *buffer = nullptr;
  std::vector<EFI_HANDLE> result;
  if (BS()->LocateHandleBuffer(type, protocol, key, &count, &buffer) != EFI_SUCCESS) return result;
  result.assign(buffer, buffer + count);
  // The handles have been copied out, and the pool buffer belongs to the caller of
  // LocateHandleBuffer.
  BS()->FreePool(buffer);
  return result;
}

TEST_F(CoreTest, InstallMakesAHandleAndRefusesADoubleProtocol) {
  int widget = 0, other = 0;
  EFI_HANDLE handle = nullptr;
  ASSERT_EQ(bs->InstallProtocolInterface(&handle, &kWidgetGuid, EFI_NATIVE_INTERFACE, &widget), EFI_SUCCESS);
  ASSERT_NE(handle, nullptr);
  // The handle is no longer null, so this call tries to add to it. A different interface pointer
  // does not help: a handle takes one interface per GUID.
  EXPECT_EQ(bs->InstallProtocolInterface(&handle, &kWidgetGuid, EFI_NATIVE_INTERFACE, &other), EFI_INVALID_PARAMETER);
  // The core never handed out this value, so it must be refused instead of being taken as a handle
  // or as a request for a new one.
  EFI_HANDLE bogus = reinterpret_cast<EFI_HANDLE>(0x10);
  EXPECT_EQ(bs->InstallProtocolInterface(&bogus, &kWidgetGuid, EFI_NATIVE_INTERFACE, &other), EFI_INVALID_PARAMETER);
  EXPECT_EQ(bs->InstallProtocolInterface(nullptr, &kWidgetGuid, EFI_NATIVE_INTERFACE, &other), EFI_INVALID_PARAMETER);
}

TEST_F(CoreTest, AHandleEndsWithItsLastInterface) {
  int widget = 0, gadget = 0;
  EFI_HANDLE handle = nullptr;
  ASSERT_EQ(bs->InstallMultipleProtocolInterfaces(&handle, &kWidgetGuid, &widget, &kGadgetGuid, &gadget, nullptr),
            EFI_SUCCESS);
  ASSERT_EQ(bs->UninstallProtocolInterface(handle, &kWidgetGuid, &widget), EFI_SUCCESS);
  void *interface = nullptr;
  // The gadget still keeps the handle alive after the widget has gone.
  EXPECT_EQ(bs->HandleProtocol(handle, &kGadgetGuid, &interface), EFI_SUCCESS);
  ASSERT_EQ(bs->UninstallProtocolInterface(handle, &kGadgetGuid, &gadget), EFI_SUCCESS);
  // The handle itself is gone now, hence EFI_INVALID_PARAMETER. UEFI uses EFI_UNSUPPORTED for a
  // live handle that merely lacks the protocol.
  EXPECT_EQ(bs->HandleProtocol(handle, &kGadgetGuid, &interface), EFI_INVALID_PARAMETER);
}

TEST_F(CoreTest, InstallMultipleIsAllOrNothing) {
  int widget = 0, gadget = 0;
  EFI_HANDLE handle = nullptr;
  // The second widget fails, so the first widget and the gadget must not stay.
  EXPECT_EQ(bs->InstallMultipleProtocolInterfaces(&handle, &kWidgetGuid, &widget, &kGadgetGuid, &gadget, &kWidgetGuid,
                                                  &widget, nullptr),
            EFI_INVALID_PARAMETER);
  // The handle was created inside the failed call, so the caller's variable has to go back to null
  // and not keep a dead handle.
  EXPECT_EQ(handle, nullptr);
  EXPECT_TRUE(Located(ByProtocol, &kWidgetGuid).empty());
  EXPECT_TRUE(Located(ByProtocol, &kGadgetGuid).empty());
}

TEST_F(CoreTest, InstallMultipleRefusesADevicePathAlreadyThere) {
  std::vector<UINT8> path = PathOf({1, 2});
  // Equal bytes in a separate buffer: the duplicate has to be found by comparing contents, since
  // the pointers differ.
  std::vector<UINT8> same = PathOf({1, 2});
  std::vector<UINT8> longer = PathOf({1, 2, 3});
  EFI_HANDLE first = nullptr, second = nullptr, third = nullptr;
  ASSERT_EQ(bs->InstallMultipleProtocolInterfaces(&first, &kDevicePathGuid, path.data(), nullptr), EFI_SUCCESS);
  EXPECT_EQ(bs->InstallMultipleProtocolInterfaces(&second, &kDevicePathGuid, same.data(), nullptr),
            EFI_ALREADY_STARTED);
  EXPECT_EQ(second, nullptr);
  // Sharing the nodes 1 and 2 is no conflict. Only a path equal over its whole length counts as
  // already there.
  EXPECT_EQ(bs->InstallMultipleProtocolInterfaces(&third, &kDevicePathGuid, longer.data(), nullptr), EFI_SUCCESS);
}

TEST_F(CoreTest, UninstallMultipleIsAllOrNothing) {
  int widget = 0, gadget = 0, stranger = 0;
  EFI_HANDLE handle = nullptr;
  ASSERT_EQ(bs->InstallMultipleProtocolInterfaces(&handle, &kWidgetGuid, &widget, &kGadgetGuid, &gadget, nullptr),
            EFI_SUCCESS);
  // The widget pair is right and comes first, but the gadget's interface pointer does not match
  // the installed one. The checks below require the widget to be present again with its original
  // pointer.
  EXPECT_EQ(bs->UninstallMultipleProtocolInterfaces(handle, &kWidgetGuid, &widget, &kGadgetGuid, &stranger, nullptr),
            EFI_INVALID_PARAMETER);
  void *interface = nullptr;
  ASSERT_EQ(bs->HandleProtocol(handle, &kWidgetGuid, &interface), EFI_SUCCESS);
  EXPECT_EQ(interface, &widget);
  EXPECT_EQ(bs->UninstallMultipleProtocolInterfaces(handle, &kWidgetGuid, &widget, &kGadgetGuid, &gadget, nullptr),
            EFI_SUCCESS);
  EXPECT_TRUE(Located(ByProtocol, &kWidgetGuid).empty());
}

TEST_F(CoreTest, LocateHandleReportsTheSizeItNeeds) {
  int a = 0, b = 0;
  EFI_HANDLE first = nullptr, second = nullptr;
  ASSERT_EQ(bs->InstallProtocolInterface(&first, &kWidgetGuid, EFI_NATIVE_INTERFACE, &a), EFI_SUCCESS);
  ASSERT_EQ(bs->InstallProtocolInterface(&second, &kWidgetGuid, EFI_NATIVE_INTERFACE, &b), EFI_SUCCESS);
  // There is room for one handle while two match. The failed call raises size to what two handles
  // need, and the next call passes that value straight back.
  UINTN size = sizeof(EFI_HANDLE);
  EFI_HANDLE buffer[2] = {};
  EXPECT_EQ(bs->LocateHandle(ByProtocol, &kWidgetGuid, nullptr, &size, buffer), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 2 * sizeof(EFI_HANDLE));
  ASSERT_EQ(bs->LocateHandle(ByProtocol, &kWidgetGuid, nullptr, &size, buffer), EFI_SUCCESS);
  EXPECT_EQ(buffer[0], first);
  EXPECT_EQ(buffer[1], second);
  EXPECT_EQ(bs->LocateHandle(ByProtocol, &kGadgetGuid, nullptr, &size, buffer), EFI_NOT_FOUND);
  // A ByProtocol search cannot do without a GUID, so a null one is a parameter error and not an
  // empty result.
  EXPECT_EQ(bs->LocateHandle(ByProtocol, nullptr, nullptr, &size, buffer), EFI_INVALID_PARAMETER);

  std::vector<EFI_HANDLE> all = Located(AllHandles, nullptr);
  EXPECT_EQ(all.front(), core.PlatformImageHandle());  // creation order
  // The newest handle comes last because the second widget's handle was the last one created.
  EXPECT_EQ(all.back(), second);
}

TEST_F(CoreTest, ProtocolsPerHandleListsTheInstallationOrder) {
  int widget = 0, gadget = 0;
  EFI_HANDLE handle = nullptr;
  ASSERT_EQ(bs->InstallMultipleProtocolInterfaces(&handle, &kGadgetGuid, &gadget, &kWidgetGuid, &widget, nullptr),
            EFI_SUCCESS);
  EFI_GUID **guids = nullptr;
  UINTN count = 0;
  ASSERT_EQ(bs->ProtocolsPerHandle(handle, &guids, &count), EFI_SUCCESS);
  ASSERT_EQ(count, 2u);
  // The array holds pointers to GUIDs, so the entries are dereferenced and compared by value.
  EXPECT_EQ(*guids[0], kGadgetGuid);
  EXPECT_EQ(*guids[1], kWidgetGuid);
  // Only the array is the caller's to free; the GUIDs it points to are not.
  EXPECT_EQ(bs->FreePool(guids), EFI_SUCCESS);
}

// Counted at namespace scope because the notification is created without a context. The test that
// uses it sets it back to 0 first.
int gNotified = 0;
VOID EFIAPI CountNotify(EFI_EVENT, VOID *) { ++gNotified; }

TEST_F(CoreTest, RegisterProtocolNotifyHandsOutEachNewHandleOnce) {
  gNotified = 0;
  EFI_EVENT event = nullptr;
  ASSERT_EQ(bs->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, CountNotify, nullptr, &event), EFI_SUCCESS);
  void *registration = nullptr;
  ASSERT_EQ(bs->RegisterProtocolNotify(&kWidgetGuid, event, &registration), EFI_SUCCESS);
  int a = 0, b = 0;
  EFI_HANDLE first = nullptr, second = nullptr;
  ASSERT_EQ(bs->InstallProtocolInterface(&first, &kWidgetGuid, EFI_NATIVE_INTERFACE, &a), EFI_SUCCESS);
  // Installation happens at application level, so the TPL_CALLBACK notification has already run
  // when the call returns.
  EXPECT_EQ(gNotified, 1);
  ASSERT_EQ(bs->InstallProtocolInterface(&second, &kWidgetGuid, EFI_NATIVE_INTERFACE, &b), EFI_SUCCESS);
  EXPECT_EQ(gNotified, 2);

  // Both handles are waiting under this registration, yet one search hands out just the oldest.
  EXPECT_EQ(Located(ByRegisterNotify, nullptr, registration), std::vector<EFI_HANDLE>{first});
  void *interface = nullptr;
  // LocateProtocol draws on the same waiting list. The first handle was taken above, so this call
  // gets the second one's interface, &b, and the next call finds nothing and sets the pointer to
  // null.
  ASSERT_EQ(bs->LocateProtocol(&kWidgetGuid, registration, &interface), EFI_SUCCESS);
  EXPECT_EQ(interface, &b);
  EXPECT_EQ(bs->LocateProtocol(&kWidgetGuid, registration, &interface), EFI_NOT_FOUND);
  EXPECT_EQ(interface, nullptr);

  // Reinstalling counts as new.
  int c = 0;
  // The handle stays the same and only its interface changes from &a to &c. It is notified and
  // listed again, then handed out once as before.
  ASSERT_EQ(bs->ReinstallProtocolInterface(first, &kWidgetGuid, &a, &c), EFI_SUCCESS);
  EXPECT_EQ(gNotified, 3);
  EXPECT_EQ(Located(ByRegisterNotify, nullptr, registration), std::vector<EFI_HANDLE>{first});
  EXPECT_TRUE(Located(ByRegisterNotify, nullptr, registration).empty());

  // Closing the event ends the registration.
  ASSERT_EQ(bs->CloseEvent(event), EFI_SUCCESS);
  UINTN size = 0;
  // LocateHandle is called directly because Located would hide the status. The registration key
  // itself must be rejected, which differs from having no new handles.
  EXPECT_EQ(bs->LocateHandle(ByRegisterNotify, nullptr, registration, &size, nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(CoreTest, LocateProtocolFindsTheFirstInterface) {
  int a = 0, b = 0;
  EFI_HANDLE first = nullptr, second = nullptr;
  // The pointer starts as its own address, which is not null, so the null check below proves that
  // the failed search cleared it.
  void *interface = &interface;
  EXPECT_EQ(bs->LocateProtocol(&kWidgetGuid, nullptr, &interface), EFI_NOT_FOUND);
  EXPECT_EQ(interface, nullptr);
  ASSERT_EQ(bs->InstallProtocolInterface(&first, &kWidgetGuid, EFI_NATIVE_INTERFACE, &a), EFI_SUCCESS);
  ASSERT_EQ(bs->InstallProtocolInterface(&second, &kWidgetGuid, EFI_NATIVE_INTERFACE, &b), EFI_SUCCESS);
  ASSERT_EQ(bs->LocateProtocol(&kWidgetGuid, nullptr, &interface), EFI_SUCCESS);
  EXPECT_EQ(interface, &a);
}

TEST_F(CoreTest, LocateDevicePathTakesTheLongestMatchAndAdvances) {
  std::vector<UINT8> root = PathOf({1}), bridge = PathOf({1, 2}), unrelated = PathOf({7});
  int widget = 0;
  EFI_HANDLE root_handle = nullptr, bridge_handle = nullptr, other = nullptr;
  ASSERT_EQ(bs->InstallMultipleProtocolInterfaces(&root_handle, &kDevicePathGuid, root.data(), &kWidgetGuid, &widget,
                                                  nullptr),
            EFI_SUCCESS);
  ASSERT_EQ(bs->InstallMultipleProtocolInterfaces(&bridge_handle, &kDevicePathGuid, bridge.data(), nullptr),
            EFI_SUCCESS);
  ASSERT_EQ(bs->InstallMultipleProtocolInterfaces(&other, &kDevicePathGuid, unrelated.data(), nullptr), EFI_SUCCESS);

  std::vector<UINT8> wanted = PathOf({1, 2, 3});
  auto *path = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(wanted.data());
  EFI_HANDLE device = nullptr;
  // The root matches one node and the bridge two, so the bridge wins. The path is moved past the
  // matched nodes, 2 * 8 = 16 bytes, and now points at node 3.
  ASSERT_EQ(bs->LocateDevicePath(&kDevicePathGuid, &path, &device), EFI_SUCCESS);
  EXPECT_EQ(device, bridge_handle);
  EXPECT_EQ(reinterpret_cast<UINT8 *>(path), wanted.data() + 2 * sizeof(Node));

  // Only handles with the protocol asked for count.
  path = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(wanted.data());
  // The call above moved path, so it was set back to the start. The bridge has no widget, which
  // leaves the root with its one matching node, and the path moves on by 8 bytes.
  ASSERT_EQ(bs->LocateDevicePath(&kWidgetGuid, &path, &device), EFI_SUCCESS);
  EXPECT_EQ(device, root_handle);
  EXPECT_EQ(reinterpret_cast<UINT8 *>(path), wanted.data() + sizeof(Node));

  // The second node equals the bridge's second node, but the first differs from every installed
  // path. Matching starts at the first node, so nothing fits and the path must stay where it was.
  std::vector<UINT8> elsewhere = PathOf({9, 2});
  path = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(elsewhere.data());
  EXPECT_EQ(bs->LocateDevicePath(&kDevicePathGuid, &path, &device), EFI_NOT_FOUND);
  EXPECT_EQ(reinterpret_cast<UINT8 *>(path), elsewhere.data());
  EXPECT_EQ(bs->LocateDevicePath(&kDevicePathGuid, nullptr, &device), EFI_INVALID_PARAMETER);
}

}  // namespace
}  // namespace core_test
