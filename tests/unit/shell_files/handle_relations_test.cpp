// Handle index numbers and the relations of handles over a fabricated handle database: a
// bus driver that manages one controller and created two children on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "efi/protocol/component_name2.h"
#include "efi/protocol/driver_binding.h"
#include "efi/protocol/loaded_image.h"
#include "hosted_shell_fixture.h"
#include "shell/handle_info.h"

namespace {

// The controller carries kBusGuid; the children and the bystander carry kChildGuid. Sharing a
// protocol with the children must not make the bystander one of them.
constexpr EFI_GUID kBusGuid = EFI_GUID_INIT(0x3b9a61e0, 0x52c4, 0x4d1f, 0x9e, 0x07, 0x6a, 0x10, 0x2c, 0x55, 0x41, 0x01);
constexpr EFI_GUID kChildGuid = EFI_GUID_INIT(0x3b9a61e0, 0x52c4, 0x4d1f, 0x9e, 0x07, 0x6a, 0x10, 0x2c, 0x55, 0x41, 0x02);

// Answers only for "en" and leaves the name untouched otherwise, even though the protocol below
// also lists "fr". The name points at static text, so it stays valid after the call and must not
// be freed.
EFI_STATUS EFIAPI DriverName(EFI_COMPONENT_NAME2_PROTOCOL *, const CHAR8 *language, CHAR16 **name) {
  static CHAR16 text[] = u"Test Bus Driver";
  // The null check has to come first, because building a std::string from a null pointer is
  // undefined.
  if (language == nullptr || std::string(reinterpret_cast<const char *>(language)) != "en") return EFI_UNSUPPORTED;
  *name = text;
  return EFI_SUCCESS;
}

// Builds the relations by hand: the protocols on a handle say what it is, and the open records on
// the controller say who manages it and whose children were made on it. The idle driver and the
// bystander take part in no open, so they show what a handle looks like without relations.
class HandleRelationsTest : public HostedShellTest {
 protected:
  void SetUp() override {
    // The index list lives outside the fixture, so numbers kept from an earlier test would refer
    // to handles of another core.
    FreeHandleIndexList();
    // The bus driver: an image with Driver Binding and Component Name 2.
    ASSERT_EQ(gBS->InstallMultipleProtocolInterfaces(&driver, &gEfiDriverBindingProtocolGuid, &binding,
                                                     &gEfiComponentName2ProtocolGuid, &names,
                                                     &gEfiLoadedImageProtocolGuid, &image, nullptr),
              EFI_SUCCESS);
    ASSERT_EQ(gBS->InstallMultipleProtocolInterfaces(&idleDriver, &gEfiDriverBindingProtocolGuid, &idleBinding, nullptr),
              EFI_SUCCESS);
    ASSERT_EQ(gBS->InstallMultipleProtocolInterfaces(&controller, &gEfiDevicePathProtocolGuid,
                                                     Path(u"PciRoot(0x0)/Pci(0x2,0x0)"), &kBusGuid, &busInterface,
                                                     nullptr),
              EFI_SUCCESS);
    for (int i = 0; i < 2; ++i) {
      // The digit is made by adding i to '0', giving Ctrl(0x0) and Ctrl(0x1); this form works only
      // for single digits.
      std::u16string text = u"PciRoot(0x0)/Pci(0x2,0x0)/Ctrl(0x" + std::u16string(1, u'0' + i) + u")";
      ASSERT_EQ(gBS->InstallMultipleProtocolInterfaces(&children[i], &gEfiDevicePathProtocolGuid, Path(text),
                                                       &kChildGuid, &childInterface[i], nullptr),
                EFI_SUCCESS);
    }
    ASSERT_EQ(gBS->InstallMultipleProtocolInterfaces(&bystander, &kChildGuid, &bystanderInterface, nullptr),
              EFI_SUCCESS);
    VOID *interface = nullptr;
    // An open by driver names the driver as agent and the controller itself as the controller
    // handle; this record makes the driver its manager.
    ASSERT_EQ(gBS->OpenProtocol(controller, &kBusGuid, &interface, driver, controller, EFI_OPEN_PROTOCOL_BY_DRIVER),
              EFI_SUCCESS);
    for (EFI_HANDLE child : children) {
      // The same protocol is opened once for each child, now with the child as the controller
      // handle. These records tie the children to the controller, so both child handles must exist
      // by now.
      ASSERT_EQ(gBS->OpenProtocol(controller, &kBusGuid, &interface, driver, child,
                                  EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER),
                EFI_SUCCESS);
    }
  }
  void TearDown() override {
    // The list is dropped first, while the core and its handles still exist; the base class then
    // frees the device paths.
    FreeHandleIndexList();
    HostedShellTest::TearDown();
  }

  // The bits of the handles this test made, by name.
  std::map<std::string, UINT64> Classify(EFI_HANDLE forDriver, EFI_HANDLE forController) {
    UINTN count = 0;
    EFI_HANDLE *handles = nullptr;
    UINT64 *bits = nullptr;
    EXPECT_EQ(ClassifyHandles(forDriver, forController, &count, &handles, &bits), EFI_SUCCESS);
    // The core holds other handles too, such as its own image, so only those made here are kept,
    // under readable names. The tests compare whole maps, and a handle missing from the database
    // therefore fails them as well.
    std::map<EFI_HANDLE, std::string> names = {{driver, "driver"},         {idleDriver, "idle driver"},
                                               {controller, "controller"}, {children[0], "child 0"},
                                               {children[1], "child 1"},   {bystander, "bystander"}};
    std::map<std::string, UINT64> result;
    for (UINTN i = 0; i < count; ++i) {
      auto name = names.find(handles[i]);
      if (name != names.end()) result[name->second] = bits[i];
    }
    // Both arrays belong to the caller and run in parallel: bits[i] describes handles[i].
    gBS->FreePool(handles);
    gBS->FreePool(bits);
    return result;
  }

  // Installing a protocol stores only the pointer to its interface, so these are members and
  // outlive SetUp.
  EFI_DRIVER_BINDING_PROTOCOL binding{};
  EFI_DRIVER_BINDING_PROTOCOL idleBinding{};
  // The second entry, which would name a controller, is null, so tests may ask only for the
  // driver's own name.
  EFI_COMPONENT_NAME2_PROTOCOL names{DriverName, nullptr, const_cast<CHAR8 *>(reinterpret_cast<const CHAR8 *>("en;fr"))};
  EFI_LOADED_IMAGE_PROTOCOL image{};
  int busInterface = 0;
  int childInterface[2] = {};
  int bystanderInterface = 0;
  EFI_HANDLE driver = nullptr;
  EFI_HANDLE idleDriver = nullptr;
  EFI_HANDLE controller = nullptr;
  EFI_HANDLE children[2] = {};
  EFI_HANDLE bystander = nullptr;
};

// These bits come from the three protocols on the driver handle and hold whichever driver or
// controller is asked about. The idle driver has Driver Binding alone and so gets just one of
// them.
constexpr UINT64 kDriverOwnBits = Rel::Image | Rel::BindingDriver | Rel::Named;

TEST_F(HandleRelationsTest, ClassifiedWithTheDriver) {
  std::map<std::string, UINT64> expected = {
      {"driver", kDriverOwnBits | Rel::ManagingDriver | Rel::ChildCreator},
      {"idle driver", Rel::BindingDriver},
      {"controller", Rel::Device | Rel::Managed},
      {"child 0", Rel::Device | Rel::Child},
      {"child 1", Rel::Device | Rel::Child},
      {"bystander", 0},
  };
  // Device goes with the device path here: the controller and the children have one, while the
  // bystander has none and ends with no bits at all.
  EXPECT_EQ(Classify(driver, nullptr), expected);
}

TEST_F(HandleRelationsTest, ClassifiedWithTheController) {
  std::map<std::string, UINT64> expected = {
      {"driver", kDriverOwnBits | Rel::ManagingDriver | Rel::ChildCreator},
      {"idle driver", Rel::BindingDriver},
      {"controller", Rel::Device | Rel::Managed},
      {"child 0", Rel::Device | Rel::Child},
      {"child 1", Rel::Device | Rel::Child},
      {"bystander", 0},
  };
  // Starting from the controller must find the same relations as starting from the driver, since
  // both read the same open records.
  EXPECT_EQ(Classify(nullptr, controller), expected);
}

TEST_F(HandleRelationsTest, ClassifiedWithAChildItsParentShows) {
  std::map<std::string, UINT64> expected = {
      {"driver", kDriverOwnBits},     {"idle driver", Rel::BindingDriver},
      {"controller", Rel::Device | Rel::Parent}, {"child 0", Rel::Device | Rel::Managed},
      {"child 1", Rel::Device},       {"bystander", 0},
  };
  // Seen from a child, the roles shift: the real controller becomes the parent, the child itself
  // counts as managed, and its sibling is just a device. The driver loses its managing and
  // creating bits because it opened nothing on the child's own handle.
  EXPECT_EQ(Classify(nullptr, children[0]), expected);
}

TEST_F(HandleRelationsTest, ClassifiedWithBoth) {
  std::map<std::string, UINT64> expected = {
      {"driver", kDriverOwnBits | Rel::ManagingDriver | Rel::ChildCreator},
      {"idle driver", Rel::BindingDriver},
      {"controller", Rel::Device | Rel::Managed},
      {"child 0", Rel::Device | Rel::Child},
      {"child 1", Rel::Device | Rel::Child},
      {"bystander", 0},
  };
  EXPECT_EQ(Classify(driver, controller), expected);
  // The idle driver manages nothing there and made no children.
  std::map<std::string, UINT64> idle = Classify(idleDriver, controller);
  // The controller asked about gets Managed even when the given driver does not manage it, but the
  // driver gains no managing bit from that.
  EXPECT_EQ(idle["controller"], Rel::Device | Rel::Managed);
  EXPECT_EQ(idle["child 0"], Rel::Device);
  EXPECT_EQ(idle["idle driver"], Rel::BindingDriver);
}

TEST_F(HandleRelationsTest, SelectsTheChildrenOfTheDriver) {
  UINTN count = 0;
  EFI_HANDLE *array = nullptr;
  // A handle must have every bit of the mask: the controller has Device without Child and stays
  // out, which leaves two.
  ASSERT_EQ(SelectRelatedHandles(driver, nullptr, Rel::Device | Rel::Child, &count, &array), EFI_SUCCESS);
  ASSERT_EQ(count, 2U);
  std::vector<EFI_HANDLE> selected(array, array + count);
  // One null entry follows the counted handles, so the array can also be walked without the count.
  EXPECT_EQ(array[count], nullptr);
  EXPECT_TRUE(std::find(selected.begin(), selected.end(), children[0]) != selected.end());
  EXPECT_TRUE(std::find(selected.begin(), selected.end(), children[1]) != selected.end());
  gBS->FreePool(array);
}

TEST_F(HandleRelationsTest, RefusesMasksOutsideTheRelationBits) {
  // Starts at 7 so that the zero checked at the end must have been written by one of the calls.
  UINTN count = 7;
  EXPECT_EQ(SelectRelatedHandles(driver, nullptr, 0x1, &count, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(SelectRelatedHandles(driver, nullptr, 0x1000, &count, nullptr), EFI_INVALID_PARAMETER);
  // A controller alone is not enough to select by Child, although ClassifyHandles does set that
  // bit when given only a controller.
  EXPECT_EQ(SelectRelatedHandles(nullptr, controller, Rel::Child, &count, nullptr), EFI_INVALID_PARAMETER);
  // With neither a driver nor a controller no handle can be a parent, and an empty selection is
  // reported as not found.
  EXPECT_EQ(SelectHandlesByMask(nullptr, nullptr, Rel::Parent, &count, nullptr), EFI_NOT_FOUND);
  EXPECT_EQ(count, 0U);
}

TEST_F(HandleRelationsTest, ListsTheControllersChildren) {
  UINTN count = 0;
  EFI_HANDLE *array = nullptr;
  ASSERT_EQ(ListControllerChildren(controller, &count, &array), EFI_SUCCESS);
  ASSERT_EQ(count, 2U);
  std::vector<EFI_HANDLE> listed(array, array + count);
  // Both lists are sorted because the order of the children is not part of what is checked.
  std::sort(listed.begin(), listed.end());
  std::vector<EFI_HANDLE> expected(children, children + 2);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listed, expected);
  gBS->FreePool(array);

  // Nobody manages the bystander.
  array = reinterpret_cast<EFI_HANDLE *>(1);
  // The pointer starts out non-null to show that the call clears it. Having no children counts as
  // success, with nothing to free.
  EXPECT_EQ(ListControllerChildren(bystander, &count, &array), EFI_SUCCESS);
  EXPECT_EQ(count, 0U);
  EXPECT_EQ(array, nullptr);
}

TEST_F(HandleRelationsTest, NamesTheDriverInThePlatformLanguage) {
  CHAR16 *name = GetDriverDisplayName(driver, reinterpret_cast<const CHAR8 *>("en"));
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(std::u16string(name), u"Test Bus Driver");
  // The idle driver has no Component Name 2, so there is nothing to ask and the result is null.
  EXPECT_EQ(GetDriverDisplayName(idleDriver, nullptr), nullptr);
}

TEST_F(HandleRelationsTest, CollectsHandlesByProtocol) {
  EFI_HANDLE *withChild = CollectHandlesForGuid(&kChildGuid);
  ASSERT_NE(withChild, nullptr);
  std::vector<EFI_HANDLE> found;
  // The list carries no count and ends at a null handle.
  for (EFI_HANDLE *h = withChild; *h != nullptr; ++h) found.push_back(*h);
  // The two children and the bystander carry this protocol.
  EXPECT_EQ(found.size(), 3U);
  gBS->FreePool(withChild);

  // Each handle once, in the order of the GUID list.
  const EFI_GUID *guids[] = {&kBusGuid, &gEfiDevicePathProtocolGuid, nullptr};
  EFI_HANDLE *any = CollectHandlesForGuids(guids);
  ASSERT_NE(any, nullptr);
  std::vector<EFI_HANDLE> all;
  for (EFI_HANDLE *h = any; *h != nullptr; ++h) all.push_back(*h);
  // Only the controller has the first GUID, so it leads the list; it also has a device path, the
  // second GUID, and must not be added again for that.
  EXPECT_EQ(all.front(), controller);
  EXPECT_EQ(std::count(all.begin(), all.end(), controller), 1);
  EXPECT_TRUE(std::find(all.begin(), all.end(), children[1]) != all.end());
  gBS->FreePool(any);

  constexpr EFI_GUID kNobody = EFI_GUID_INIT(0x3b9a61e0, 0x52c4, 0x4d1f, 0x9e, 0x07, 0x6a, 0x10, 0x2c, 0x55, 0x41, 0x7f);
  // When no handle matches the result is null, not an empty list, so a caller has to check before
  // walking it.
  EXPECT_EQ(CollectHandlesForGuid(&kNobody), nullptr);
}

TEST_F(HandleRelationsTest, IndexNumbersAreStableAndNeverReused) {
  UINTN count = 0;
  EFI_HANDLE *handles = nullptr;
  ASSERT_EQ(gBS->LocateHandleBuffer(AllHandles, nullptr, nullptr, &count, &handles), EFI_SUCCESS);
  // The first look-up numbers every handle in the firmware's order.
  EXPECT_EQ(IndexFromHandle(handles[count - 1]), count);
  for (UINTN k = 0; k < count; ++k) EXPECT_EQ(HandleFromIndex(k + 1), handles[k]);
  gBS->FreePool(handles);

  // A handle made later gets the next number at its first look-up.
  int late = 0;
  EFI_HANDLE newcomer = nullptr;
  ASSERT_EQ(gBS->InstallMultipleProtocolInterfaces(&newcomer, &kChildGuid, &late, nullptr), EFI_SUCCESS);
  EXPECT_EQ(IndexFromHandle(newcomer), count + 1);
  // The second look-up must find the number given by the first one, not hand out another.
  EXPECT_EQ(IndexFromHandle(newcomer), count + 1);

  // A handle that is gone has no number, and its number stays unused.
  UINT64 number = IndexFromHandle(bystander);
  // Zero stands for no number, so a live handle never has it.
  ASSERT_NE(number, 0U);
  // This removes the handle's only protocol, and with it the handle itself.
  ASSERT_EQ(gBS->UninstallMultipleProtocolInterfaces(bystander, &kChildGuid, &bystanderInterface, nullptr),
            EFI_SUCCESS);
  EXPECT_EQ(HandleFromIndex(number), nullptr);
  // Asked twice, because the first look-up may already have noticed that the handle is gone and
  // the answer must stay the same.
  EXPECT_EQ(HandleFromIndex(number), nullptr);
  EXPECT_EQ(IndexFromHandle(bystander), 0U);
  // The newcomer took count + 1, so this number has not been given to any handle.
  EXPECT_EQ(HandleFromIndex(count + 2), nullptr);
  EXPECT_EQ(HandleFromIndex(0), nullptr);
  // The handle no longer exists, so the member must not keep pointing at it.
  bystander = nullptr;
}

}  // namespace

// The platform's own test bus driver, loaded and connected as on a running machine.
#include "../../images/core_bus_driver/test_bus.h"

namespace {

constexpr EFI_GUID kTestBusGuid = TEST_BUS_PROTOCOL_GUID;
constexpr EFI_GUID kTestChildGuid = TEST_CHILD_PROTOCOL_GUID;

// Asks the same questions about a driver that makes its own open records and child handles when it
// is connected, so the relations do not depend on the hand-made setup above.
class BusDriverRelationsTest : public HostedShellTest {
 protected:
  void SetUp() override {
    FreeHandleIndexList();
    ASSERT_EQ(core_.LoadDriver(CORE_TEST_BUS_DRIVER, &busDriver), EFI_SUCCESS);
    ASSERT_EQ(gBS->InstallMultipleProtocolInterfaces(&controller, &gEfiDevicePathProtocolGuid, Path(u"PciRoot(0x0)"),
                                                     &kTestBusGuid, &bus, nullptr),
              EFI_SUCCESS);
    // The driver has to be loaded and the bus protocol installed before this call, which lets the
    // driver bind to the controller and create its children. No driver is named, so the core picks
    // it.
    ASSERT_EQ(gBS->ConnectController(controller, nullptr, nullptr, FALSE), EFI_SUCCESS);
  }
  void TearDown() override {
    // Disconnecting comes first so that the driver can let go of the controller and its children
    // while the device path is still allocated; the base class frees that path last.
    gBS->DisconnectController(controller, nullptr, nullptr);
    FreeHandleIndexList();
    HostedShellTest::TearDown();
  }
  std::vector<EFI_HANDLE> Children() {
    EFI_HANDLE *handles = nullptr;
    UINTN count = 0;
    std::vector<EFI_HANDLE> result;
    // With no child handles the look-up fails and the result stays empty, which is why the test
    // asserts the size before using the children.
    if (gBS->LocateHandleBuffer(ByProtocol, &kTestChildGuid, nullptr, &count, &handles) != EFI_SUCCESS) return result;
    result.assign(handles, handles + count);
    gBS->FreePool(handles);
    return result;
  }
  UINT64 BitsOf(EFI_HANDLE handle, EFI_HANDLE forDriver, EFI_HANDLE forController) {
    UINTN count = 0;
    EFI_HANDLE *handles = nullptr;
    UINT64 *bits = nullptr;
    EXPECT_EQ(ClassifyHandles(forDriver, forController, &count, &handles, &bits), EFI_SUCCESS);
    // All bits set marks a handle that was not found, because 0 is a real answer for a handle
    // without relations.
    UINT64 result = ~static_cast<UINT64>(0);
    for (UINTN i = 0; i < count; ++i) {
      if (handles[i] == handle) result = bits[i];
    }
    gBS->FreePool(handles);
    gBS->FreePool(bits);
    return result;
  }

  EFI_HANDLE busDriver = nullptr;
  EFI_HANDLE controller = nullptr;
  TEST_BUS_PROTOCOL bus{2};
};

TEST_F(BusDriverRelationsTest, ClassifiesTheDriverItsControllerAndItsChildren) {
  std::vector<EFI_HANDLE> children = Children();
  ASSERT_EQ(children.size(), 2U);
  EXPECT_EQ(BitsOf(controller, busDriver, nullptr), Rel::Device | Rel::Managed);
  for (EFI_HANDLE child : children) EXPECT_EQ(BitsOf(child, busDriver, nullptr), Rel::Device | Rel::Child);
  // The other bits depend on what else the loaded driver's handle carries, so only the three that
  // matter here are compared.
  EXPECT_EQ(BitsOf(busDriver, busDriver, nullptr) & (Rel::ManagingDriver | Rel::ChildCreator | Rel::BindingDriver),
            Rel::ManagingDriver | Rel::ChildCreator | Rel::BindingDriver);
  // Seen from either child, the controller is its parent and no longer counts as managed.
  for (EFI_HANDLE child : children) EXPECT_EQ(BitsOf(controller, nullptr, child), Rel::Device | Rel::Parent);

  UINTN count = 0;
  EFI_HANDLE *listed = nullptr;
  // No driver is passed: the children are found from the controller alone.
  ASSERT_EQ(ListControllerChildren(controller, &count, &listed), EFI_SUCCESS);
  EXPECT_EQ(count, 2U);
  gBS->FreePool(listed);
}

}  // namespace
