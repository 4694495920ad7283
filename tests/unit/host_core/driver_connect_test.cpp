// ConnectController and DisconnectController with the test bus driver image, the order
// in which drivers are tried, and how Uninstall and Reinstall treat drivers that hold an
// interface BY_DRIVER.
#include <algorithm>
#include <cstring>

#include "../../images/core_bus_driver/test_bus.h"
#include "core_test.h"
#include "efi/protocol/bus_specific_driver_override.h"
#include "efi/protocol/platform_driver_override.h"

namespace core_test {
namespace {

// Drivers are connected to and disconnected from controllers through the boot services of a host
// core, and the tests check the resulting opens, child handles and driver logs. BusTest loads a
// bus driver image and gives it a controller with two children. DriverOrder lets three recording
// drivers compete for one interface under different overrides. HeldWidget starts with a driver
// already holding an interface and then tries to remove or replace it. Protocols must be installed
// before the connect that is meant to find them.
constexpr EFI_GUID kBusGuid = TEST_BUS_PROTOCOL_GUID;
constexpr EFI_GUID kChildGuid = TEST_CHILD_PROTOCOL_GUID;
constexpr EFI_GUID kDevicePathGuid = EFI_DEVICE_PATH_PROTOCOL_GUID;

#pragma pack(push, 1)
// Device path nodes follow one another without gaps, so these structs are packed: a 12-byte node
// and then the 4-byte end node.
struct RootPath {
  ACPI_HID_DEVICE_PATH acpi;
  EFI_DEVICE_PATH_PROTOCOL end;
};
// The path expected on a child: the controller's own node, a node with the child's index, then the
// end. It is compared byte by byte, so padding would break the comparison.
struct ChildPath {
  ACPI_HID_DEVICE_PATH acpi;
  CONTROLLER_DEVICE_PATH controller;
  EFI_DEVICE_PATH_PROTOCOL end;
};
#pragma pack(pop)

// The last pair is the node's length, low byte first. An end node is just its 4-byte header.
constexpr EFI_DEVICE_PATH_PROTOCOL kEnd{END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, {4, 0}};
constexpr ACPI_HID_DEVICE_PATH kRootNode{{ACPI_DEVICE_PATH, ACPI_DP, {12, 0}}, EISA_PNP_ID(0x0A03), 0};

class BusTest : public CoreTest {
 protected:
  // Loads the driver and creates the controller but connects nothing, so each test chooses how to
  // connect. The null controller handle makes the install call create a new handle, and the final
  // nullptr ends its argument list.
  void SetUp() override {
    ASSERT_EQ(core.LoadDriver(CORE_TEST_BUS_DRIVER, &bus_driver), EFI_SUCCESS);
    ASSERT_NE(bus_driver, nullptr);
    ASSERT_EQ(bs->InstallMultipleProtocolInterfaces(&controller, &kDevicePathGuid, &root_path, &kBusGuid, &bus,
                                                    nullptr),
              EFI_SUCCESS);
  }

  // Returns the handles that carry the child protocol, or an empty vector when there are none. The
  // located buffer belongs to the caller, so it is copied and then freed.
  std::vector<EFI_HANDLE> Children() {
    EFI_HANDLE *handles = nullptr;
    UINTN count = 0;
    std::vector<EFI_HANDLE> result;
    if (bs->LocateHandleBuffer(ByProtocol, &kChildGuid, nullptr, &count, &handles) != EFI_SUCCESS) return result;
    result.assign(handles, handles + count);
    bs->FreePool(handles);
    return result;
  }

  // UINT32_MAX stands for a child without the protocol, besides the failed expectation.
  UINT32 IndexOf(EFI_HANDLE child) {
    void *protocol = nullptr;
    EXPECT_EQ(bs->HandleProtocol(child, &kChildGuid, &protocol), EFI_SUCCESS);
    return protocol ? static_cast<TEST_CHILD_PROTOCOL *>(protocol)->Index : UINT32_MAX;
  }

  // Attributes must be equal, not just contain the bits asked for, and opens by agents other than
  // the bus driver are left out.
  int CountOpens(UINT32 attributes) {
    auto opens = Opens(controller, kBusGuid);
    return static_cast<int>(std::count_if(opens.begin(), opens.end(), [&](const auto &open) {
      return open.Attributes == attributes && open.AgentHandle == bus_driver;
    }));
  }

  EFI_HANDLE bus_driver = nullptr;
  EFI_HANDLE controller = nullptr;
  // The 2 goes with the two children the tests expect after a full connect.
  TEST_BUS_PROTOCOL bus{2};
  RootPath root_path{kRootNode, kEnd};
  std::vector<std::string> log;
};

TEST_F(BusTest, StartCreatesChildrenOpenedByChildController) {
  EXPECT_EQ(bs->ConnectController(controller, nullptr, nullptr, FALSE), EFI_SUCCESS);
  std::vector<EFI_HANDLE> children = Children();
  ASSERT_EQ(children.size(), 2u);
  // The driver holds the bus once for itself and once more on behalf of each child.
  EXPECT_EQ(CountOpens(EFI_OPEN_PROTOCOL_BY_DRIVER), 1);
  EXPECT_EQ(CountOpens(EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER), 2);
  for (EFI_HANDLE child : children) {
    void *path = nullptr;
    ASSERT_EQ(bs->HandleProtocol(child, &kDevicePathGuid, &path), EFI_SUCCESS);
    // The index comes from the child itself, so the test does not depend on the order in which
    // handles are located.
    ChildPath expected{kRootNode, {{HARDWARE_DEVICE_PATH, HW_CONTROLLER_DP, {8, 0}}, IndexOf(child)}, kEnd};
    EXPECT_EQ(std::memcmp(path, &expected, sizeof expected), 0);
  }
}

TEST_F(BusTest, ConnectingAgainStartsNothing) {
  ASSERT_EQ(bs->ConnectController(controller, nullptr, nullptr, FALSE), EFI_SUCCESS);
  // The bus driver already holds the bus BY_DRIVER, so nothing can start, and a connect that
  // starts nothing reports EFI_NOT_FOUND.
  EXPECT_EQ(bs->ConnectController(controller, nullptr, nullptr, FALSE), EFI_NOT_FOUND);
  EXPECT_EQ(Children().size(), 2u);
}

TEST_F(BusTest, AControllerNoDriverWantsIsNotFound) {
  // The new handle carries only the marker protocol. Having no driver for it is a different answer
  // from having no controller at all.
  EXPECT_EQ(bs->ConnectController(NewHandle(), nullptr, nullptr, TRUE), EFI_NOT_FOUND);
  EXPECT_EQ(bs->ConnectController(nullptr, nullptr, nullptr, TRUE), EFI_INVALID_PARAMETER);
}

TEST_F(BusTest, RemainingDevicePathReachesTheDriver) {
  // The array serves as a buffer for a path: a controller node for index 1, then an end node
  // copied over the start of the second element. The driver must create that child alone.
  CONTROLLER_DEVICE_PATH second[2] = {{{HARDWARE_DEVICE_PATH, HW_CONTROLLER_DP, {8, 0}}, 1}, {}};
  std::memcpy(&second[1], &kEnd, sizeof kEnd);
  ASSERT_EQ(bs->ConnectController(controller, nullptr, reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(second), FALSE),
            EFI_SUCCESS);
  std::vector<EFI_HANDLE> children = Children();
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(IndexOf(children[0]), 1u);
}

TEST_F(BusTest, RecursiveConnectReachesTheChildren) {
  TestDriver leaf("leaf", kChildGuid, 1, &log);
  leaf.Install();
  ASSERT_EQ(bs->ConnectController(controller, nullptr, nullptr, FALSE), EFI_SUCCESS);
  // Without the recursive flag the children exist, but no driver is connected to them.
  EXPECT_EQ(std::count(log.begin(), log.end(), "start leaf"), 0);
  // Removes the children, so the recursive connect below starts from the same state as the first
  // one.
  ASSERT_EQ(bs->DisconnectController(controller, nullptr, nullptr), EFI_SUCCESS);

  log.clear();
  ASSERT_EQ(bs->ConnectController(controller, nullptr, nullptr, TRUE), EFI_SUCCESS);
  // One start for each of the two children.
  EXPECT_EQ(std::count(log.begin(), log.end(), "start leaf"), 2);
}

TEST_F(BusTest, DisconnectStopsChildrenFirstThenTheBus) {
  TestDriver leaf("leaf", kChildGuid, 1, &log);
  leaf.Install();
  ASSERT_EQ(bs->ConnectController(controller, nullptr, nullptr, TRUE), EFI_SUCCESS);
  log.clear();
  EXPECT_EQ(bs->DisconnectController(controller, nullptr, nullptr), EFI_SUCCESS);
  // Leaf held both children. The bus driver does not write to this log, so its own stop shows in
  // the missing children and opens below.
  EXPECT_EQ(std::count(log.begin(), log.end(), "stop leaf"), 2);
  EXPECT_TRUE(Children().empty());
  EXPECT_TRUE(Opens(controller, kBusGuid).empty());
}

TEST_F(BusTest, DisconnectOfOneChildLeavesTheRest) {
  ASSERT_EQ(bs->ConnectController(controller, nullptr, nullptr, FALSE), EFI_SUCCESS);
  std::vector<EFI_HANDLE> children = Children();
  ASSERT_EQ(children.size(), 2u);
  // Remembered by index, because the vector is filled again after the disconnect.
  const UINT32 kept = IndexOf(children[1]);
  EXPECT_EQ(bs->DisconnectController(controller, bus_driver, children[0]), EFI_SUCCESS);
  children = Children();
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(IndexOf(children[0]), kept);
  // Losing one child does not stop the driver: it still manages the controller and keeps the open
  // for the other child.
  EXPECT_EQ(CountOpens(EFI_OPEN_PROTOCOL_BY_DRIVER), 1);
  EXPECT_EQ(CountOpens(EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER), 1);
}

TEST_F(BusTest, DisconnectOfADriverThatDoesNotManageIsHarmless) {
  TestDriver other("other", kGadgetGuid, 1, &log);
  other.Install();
  ASSERT_EQ(bs->ConnectController(controller, nullptr, nullptr, FALSE), EFI_SUCCESS);
  // The other driver wants a protocol this controller lacks, so it never started here. Naming it
  // succeeds and changes nothing, whereas 0x10 below is not a handle at all and is refused.
  EXPECT_EQ(bs->DisconnectController(controller, other.handle, nullptr), EFI_SUCCESS);
  EXPECT_EQ(Children().size(), 2u);
  EXPECT_EQ(bs->DisconnectController(controller, reinterpret_cast<EFI_HANDLE>(0x10), nullptr),
            EFI_INVALID_PARAMETER);
}

TEST_F(BusTest, UnloadDisconnectsAndRemovesTheDriver) {
  ASSERT_EQ(bs->ConnectController(controller, nullptr, nullptr, FALSE), EFI_SUCCESS);
  // Unloading does the disconnecting itself; the test makes no such call beforehand.
  EXPECT_EQ(bs->UnloadImage(bus_driver), EFI_SUCCESS);
  EXPECT_TRUE(Children().empty());
  EXPECT_TRUE(Opens(controller, kBusGuid).empty());
  UINTN count = 0;
  EFI_HANDLE *handles = nullptr;
  // This test installs no other driver, so no driver binding may remain. The image handle is gone
  // as well, which makes a second unload invalid.
  EXPECT_EQ(bs->LocateHandleBuffer(ByProtocol, &kDriverBindingGuid, nullptr, &count, &handles), EFI_NOT_FOUND);
  EXPECT_EQ(bs->UnloadImage(bus_driver), EFI_INVALID_PARAMETER);
}

// --- which driver is asked first ---------------------------------------------------

EFI_HANDLE gPlatformChoice = nullptr;
// The override functions are plain function pointers, so the test leaves its choices in globals
// for them. A row without an override does not install that protocol, so a value left by an
// earlier row is not used.
EFI_HANDLE gBusChoice = nullptr;

EFI_STATUS EFIAPI PlatformGetDriver(EFI_PLATFORM_DRIVER_OVERRIDE_PROTOCOL *, EFI_HANDLE, EFI_HANDLE *driver) {
  // The caller asks repeatedly and passes in the previous answer. Null means the first question;
  // anything else gets EFI_NOT_FOUND, which ends the list after one driver.
  if (*driver != nullptr) return EFI_NOT_FOUND;  // one choice
  *driver = gPlatformChoice;
  return EFI_SUCCESS;
}
// These two only fill the protocol's table; the choice is made through PlatformGetDriver.
EFI_STATUS EFIAPI PlatformGetDriverPath(EFI_PLATFORM_DRIVER_OVERRIDE_PROTOCOL *, EFI_HANDLE,
                                        EFI_DEVICE_PATH_PROTOCOL **) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI PlatformDriverLoaded(EFI_PLATFORM_DRIVER_OVERRIDE_PROTOCOL *, EFI_HANDLE, EFI_DEVICE_PATH_PROTOCOL *,
                                       EFI_HANDLE) {
  return EFI_UNSUPPORTED;
}
// No controller is passed, because this protocol is installed on the controller it speaks for.
EFI_STATUS EFIAPI BusGetDriver(EFI_BUS_SPECIFIC_DRIVER_OVERRIDE_PROTOCOL *, EFI_HANDLE *driver) {
  if (*driver != nullptr) return EFI_NOT_FOUND;
  *driver = gBusChoice;
  return EFI_SUCCESS;
}

// kNone means that the row gives no choice at that level.
enum Pick { kNone, kV1, kV2, kV3 };

struct OrderCase {
  const char *name;
  Pick context, platform, bus;
  std::vector<std::string> expected;
};

// Expected is the whole log in order. The first driver asked finds the widget free and starts; the
// others are still asked, but their open fails in Supported, so they log no start. In
// platform_before_bus the platform's v2 comes first, then the bus's v1, and v3 is left for the
// order by version. A driver named by an override is not asked again later.
const OrderCase kOrders[] = {
    {"by_version", kNone, kNone, kNone, {"supported v3", "start v3", "supported v2", "supported v1"}},
    {"bus_override_first", kNone, kNone, kV1, {"supported v1", "start v1", "supported v3", "supported v2"}},
    {"platform_before_bus", kNone, kV2, kV1, {"supported v2", "start v2", "supported v1", "supported v3"}},
    {"context_before_platform", kV1, kV2, kNone, {"supported v1", "start v1", "supported v2", "supported v3"}},
};

class DriverOrder : public CoreTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(DriverOrder, FollowsTheOverridesThenTheVersions) {
  const OrderCase &row = GetParam();
  std::vector<std::string> log;
  // All three want the same interface, so only the first asked gets it.
  TestDriver v1("v1", kWidgetGuid, 1, &log), v3("v3", kWidgetGuid, 3, &log), v2("v2", kWidgetGuid, 2, &log);
  // Installed as 1, 3, 2, so that neither this order nor its reverse looks like the order by
  // version, 3, 2, 1.
  v1.Install();
  v3.Install();
  v2.Install();
  auto handle_of = [&](Pick pick) -> EFI_HANDLE {
    return pick == kV1 ? v1.handle : pick == kV2 ? v2.handle : pick == kV3 ? v3.handle : nullptr;
  };

  int widget = 0;
  EFI_HANDLE device = NewHandle();
  ASSERT_EQ(bs->InstallProtocolInterface(&device, &kWidgetGuid, EFI_NATIVE_INTERFACE, &widget), EFI_SUCCESS);
  EFI_PLATFORM_DRIVER_OVERRIDE_PROTOCOL platform{PlatformGetDriver, PlatformGetDriverPath, PlatformDriverLoaded};
  EFI_BUS_SPECIFIC_DRIVER_OVERRIDE_PROTOCOL bus_override{BusGetDriver};
  constexpr EFI_GUID kPlatformGuid = EFI_PLATFORM_DRIVER_OVERRIDE_PROTOCOL_GUID;
  constexpr EFI_GUID kBusOverrideGuid = EFI_BUS_SPECIFIC_DRIVER_OVERRIDE_PROTOCOL_GUID;
  if (row.platform != kNone) {
    gPlatformChoice = handle_of(row.platform);
    // A null handle puts the platform override on a handle of its own, while the bus override
    // below goes on the device itself.
    EFI_HANDLE holder = nullptr;
    ASSERT_EQ(bs->InstallProtocolInterface(&holder, &kPlatformGuid, EFI_NATIVE_INTERFACE, &platform), EFI_SUCCESS);
  }
  if (row.bus != kNone) {
    gBusChoice = handle_of(row.bus);
    ASSERT_EQ(bs->InstallProtocolInterface(&device, &kBusOverrideGuid, EFI_NATIVE_INTERFACE, &bus_override),
              EFI_SUCCESS);
  }
  // The list of context drivers ends with a null handle. A row without one passes no list at all.
  EFI_HANDLE context[2] = {handle_of(row.context), nullptr};

  EXPECT_EQ(bs->ConnectController(device, row.context != kNone ? context : nullptr, nullptr, FALSE), EFI_SUCCESS);
  EXPECT_EQ(log, row.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, DriverOrder, ::testing::ValuesIn(kOrders),
                         [](const auto &info) { return std::string(info.param.name); });

// --- Uninstall and Reinstall against drivers ----------------------------------------

class HeldWidget : public CoreTest {
 protected:
  // The connect makes the driver hold the widget BY_DRIVER. Clearing the log afterwards leaves
  // only what a test itself causes.
  void SetUp() override {
    driver.Install();
    device = NewHandle();
    ASSERT_EQ(bs->InstallProtocolInterface(&device, &kWidgetGuid, EFI_NATIVE_INTERFACE, &widget), EFI_SUCCESS);
    ASSERT_EQ(bs->ConnectController(device, nullptr, nullptr, FALSE), EFI_SUCCESS);
    log.clear();
  }
  std::vector<std::string> log;
  TestDriver driver{"d", kWidgetGuid, 1, &log};
  EFI_HANDLE device = nullptr;
  int widget = 0;
  // Its address serves as an interface that differs from the installed one.
  int new_widget = 0;
};

TEST_F(HeldWidget, UninstallStopsTheDriverFirst) {
  EXPECT_EQ(bs->UninstallProtocolInterface(device, &kWidgetGuid, &widget), EFI_SUCCESS);
  EXPECT_EQ(log, (std::vector<std::string>{"stop d"}));
  void *interface = nullptr;
  // The marker protocol keeps the handle alive, so the answer is that the protocol is missing and
  // not that the handle is invalid.
  EXPECT_EQ(bs->HandleProtocol(device, &kWidgetGuid, &interface), EFI_UNSUPPORTED);
}

TEST_F(HeldWidget, UninstallIsRefusedWhileTheDriverHoldsOn) {
  // Stop now fails without closing its open, so the interface must stay installed with the same
  // pointer.
  driver.refuse_stop = true;
  EXPECT_EQ(bs->UninstallProtocolInterface(device, &kWidgetGuid, &widget), EFI_ACCESS_DENIED);
  void *interface = nullptr;
  EXPECT_EQ(bs->HandleProtocol(device, &kWidgetGuid, &interface), EFI_SUCCESS);
  EXPECT_EQ(interface, &widget);
}

TEST_F(HeldWidget, UninstallOfAnotherInterfaceValueIsNotFound) {
  // The interface pointer has to match as well as the GUID. A mismatch is found before the driver
  // is disturbed, as the empty log shows.
  EXPECT_EQ(bs->UninstallProtocolInterface(device, &kWidgetGuid, &new_widget), EFI_NOT_FOUND);
  EXPECT_TRUE(log.empty());
}

TEST_F(HeldWidget, ReinstallStopsAndRestartsTheDriver) {
  EXPECT_EQ(bs->ReinstallProtocolInterface(device, &kWidgetGuid, &widget, &new_widget), EFI_SUCCESS);
  // The driver lets go of the old interface, then is asked and started again by a new connect,
  // which finds the new pointer.
  EXPECT_EQ(log, (std::vector<std::string>{"stop d", "supported d", "start d"}));
  void *interface = nullptr;
  EXPECT_EQ(bs->HandleProtocol(device, &kWidgetGuid, &interface), EFI_SUCCESS);
  EXPECT_EQ(interface, &new_widget);
}

TEST_F(HeldWidget, ReinstallIsRefusedWhileTheDriverHoldsOn) {
  driver.refuse_stop = true;
  EXPECT_EQ(bs->ReinstallProtocolInterface(device, &kWidgetGuid, &widget, &new_widget), EFI_ACCESS_DENIED);
  void *interface = nullptr;
  EXPECT_EQ(bs->HandleProtocol(device, &kWidgetGuid, &interface), EFI_SUCCESS);
  // A refused replacement leaves the old pointer in place.
  EXPECT_EQ(interface, &widget);
}

TEST_F(CoreTest, UninstallIsRefusedWhileAnApplicationHoldsItExclusively) {
  int widget = 0;
  EFI_HANDLE device = NewHandle();
  ASSERT_EQ(bs->InstallProtocolInterface(&device, &kWidgetGuid, EFI_NATIVE_INTERFACE, &widget), EFI_SUCCESS);
  EFI_HANDLE application = NewHandle();
  void *interface = nullptr;
  ASSERT_EQ(bs->OpenProtocol(device, &kWidgetGuid, &interface, application, nullptr, EFI_OPEN_PROTOCOL_EXCLUSIVE),
            EFI_SUCCESS);
  // The holder is an application with no driver binding to stop, so the uninstall is refused until
  // it closes the protocol itself.
  EXPECT_EQ(bs->UninstallProtocolInterface(device, &kWidgetGuid, &widget), EFI_ACCESS_DENIED);
  // Names the same agent and the same null controller as the open it ends.
  ASSERT_EQ(bs->CloseProtocol(device, &kWidgetGuid, application, nullptr), EFI_SUCCESS);
  // Informational opens do not keep an interface.
  ASSERT_EQ(bs->OpenProtocol(device, &kWidgetGuid, &interface, application, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL),
            EFI_SUCCESS);
  EXPECT_EQ(bs->UninstallProtocolInterface(device, &kWidgetGuid, &widget), EFI_SUCCESS);
}

}  // namespace
}  // namespace core_test
