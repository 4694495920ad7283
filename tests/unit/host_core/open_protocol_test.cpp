// OpenProtocol and CloseProtocol: the attribute conflict table, parameter checks, open
// counts and OpenProtocolInformation.
#include "core_test.h"

namespace core_test {
namespace {

constexpr UINT32 kByHandle = EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL;
constexpr UINT32 kGet = EFI_OPEN_PROTOCOL_GET_PROTOCOL;
constexpr UINT32 kTest = EFI_OPEN_PROTOCOL_TEST_PROTOCOL;
constexpr UINT32 kChild = EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER;
constexpr UINT32 kDriver = EFI_OPEN_PROTOCOL_BY_DRIVER;
constexpr UINT32 kExcl = EFI_OPEN_PROTOCOL_EXCLUSIVE;
// The one combination of attributes that the conflict table opens with; other mixes, such as kGet
// | kDriver, are refused as invalid.
constexpr UINT32 kDriverExcl = kDriver | kExcl;

// Says whether the second open comes from the handle that made the first. For BY_DRIVER this
// decides between EFI_ALREADY_STARTED and EFI_ACCESS_DENIED.
enum class Agent { Same, Other };
enum class Holder { LetsGo, Refuses };

// One row is two opens of the same protocol on one device, with the status of the second and the
// fate of the first.
struct Conflict {
  const char *name;
  UINT32 existing;      // opened first by agent A
  UINT32 requested;     // then by A again or by B
  Agent agent;
  Holder holder;        // what A's driver does when asked to stop
  EFI_STATUS expected;
  // False just where an exclusive request makes a plain BY_DRIVER holder let go. If the holder
  // refuses, the request is denied and the first open stays.
  bool existing_survives;
};

// The rules as the UEFI specification lists them for OpenProtocol.
const Conflict kConflicts[] = {
    {"driver_then_same_driver", kDriver, kDriver, Agent::Same, Holder::LetsGo, EFI_ALREADY_STARTED, true},
    {"driver_then_other_driver", kDriver, kDriver, Agent::Other, Holder::LetsGo, EFI_ACCESS_DENIED, true},
    {"driver_then_same_driver_exclusive", kDriver, kDriverExcl, Agent::Same, Holder::LetsGo, EFI_ALREADY_STARTED, true},
    {"driver_then_other_driver_exclusive", kDriver, kDriverExcl, Agent::Other, Holder::LetsGo, EFI_SUCCESS, false},
    {"driver_refusing_then_driver_exclusive", kDriver, kDriverExcl, Agent::Other, Holder::Refuses, EFI_ACCESS_DENIED,
     true},
    {"driver_then_exclusive", kDriver, kExcl, Agent::Other, Holder::LetsGo, EFI_SUCCESS, false},
    {"driver_refusing_then_exclusive", kDriver, kExcl, Agent::Other, Holder::Refuses, EFI_ACCESS_DENIED, true},
    {"driver_then_get", kDriver, kGet, Agent::Other, Holder::LetsGo, EFI_SUCCESS, true},
    {"driver_then_by_handle", kDriver, kByHandle, Agent::Other, Holder::LetsGo, EFI_SUCCESS, true},
    {"driver_then_test", kDriver, kTest, Agent::Other, Holder::LetsGo, EFI_SUCCESS, true},
    {"driver_then_child", kDriver, kChild, Agent::Other, Holder::LetsGo, EFI_SUCCESS, true},
    {"driver_exclusive_then_same_driver", kDriverExcl, kDriver, Agent::Same, Holder::LetsGo, EFI_ALREADY_STARTED, true},
    {"driver_exclusive_then_other_driver", kDriverExcl, kDriver, Agent::Other, Holder::LetsGo, EFI_ACCESS_DENIED, true},
    {"driver_exclusive_then_same_driver_exclusive", kDriverExcl, kDriverExcl, Agent::Same, Holder::LetsGo,
     EFI_ALREADY_STARTED, true},
    {"driver_exclusive_then_other_driver_exclusive", kDriverExcl, kDriverExcl, Agent::Other, Holder::LetsGo,
     EFI_ACCESS_DENIED, true},
    {"driver_exclusive_then_exclusive", kDriverExcl, kExcl, Agent::Other, Holder::LetsGo, EFI_ACCESS_DENIED, true},
    {"driver_exclusive_then_get", kDriverExcl, kGet, Agent::Other, Holder::LetsGo, EFI_SUCCESS, true},
    {"exclusive_then_driver", kExcl, kDriver, Agent::Other, Holder::LetsGo, EFI_ACCESS_DENIED, true},
    {"exclusive_then_driver_exclusive", kExcl, kDriverExcl, Agent::Other, Holder::LetsGo, EFI_ACCESS_DENIED, true},
    {"exclusive_then_exclusive", kExcl, kExcl, Agent::Other, Holder::LetsGo, EFI_ACCESS_DENIED, true},
    {"exclusive_then_same_exclusive", kExcl, kExcl, Agent::Same, Holder::LetsGo, EFI_ACCESS_DENIED, true},
    {"exclusive_then_child", kExcl, kChild, Agent::Other, Holder::LetsGo, EFI_SUCCESS, true},
    {"get_then_driver", kGet, kDriver, Agent::Other, Holder::LetsGo, EFI_SUCCESS, true},
    {"get_then_exclusive", kGet, kExcl, Agent::Other, Holder::LetsGo, EFI_SUCCESS, true},
    {"by_handle_then_driver_exclusive", kByHandle, kDriverExcl, Agent::Other, Holder::LetsGo, EFI_SUCCESS, true},
    {"test_then_exclusive", kTest, kExcl, Agent::Other, Holder::LetsGo, EFI_SUCCESS, true},
    {"child_then_driver", kChild, kDriver, Agent::Other, Holder::LetsGo, EFI_SUCCESS, true},
    {"child_then_exclusive", kChild, kExcl, Agent::Other, Holder::LetsGo, EFI_SUCCESS, true},
};

class OpenProtocolConflict : public CoreTest, public ::testing::WithParamInterface<Conflict> {};

// Opens as agent A, opens again as the row says, then checks the status, the returned interface
// and whether A's open is still listed. For driver_then_exclusive, A holds BY_DRIVER and b asks
// for EXCLUSIVE; A stops, b gets EFI_SUCCESS and A's entry is gone.
TEST_P(OpenProtocolConflict, FollowsTheTable) {
  const Conflict &row = GetParam();
  // Only the address of widget matters: it is the interface pointer that a successful open must
  // return.
  int widget = 0;
  EFI_HANDLE device = NewHandle();
  ASSERT_EQ(bs->InstallProtocolInterface(&device, &kWidgetGuid, EFI_NATIVE_INTERFACE, &widget), EFI_SUCCESS);
  // It has to differ from device, since a child open that names the device itself as controller is
  // an invalid parameter.
  EFI_HANDLE child = NewHandle();  // the controller of BY_CHILD_CONTROLLER opens

  // Agent A is a driver, so that an exclusive open can ask it to stop.
  TestDriver holder("a", kWidgetGuid, 1, nullptr);
  holder.Install();
  // Set before the second open, which is the moment A may be asked to stop.
  holder.refuse_stop = row.holder == Holder::Refuses;
  EFI_HANDLE b = NewHandle();

  // Used for both opens, because a child open can be on either side of a row. The other kinds name
  // the device as its own controller.
  auto controller_for = [&](UINT32 attributes) { return attributes == kChild ? child : device; };
  void *interface = nullptr;
  // The first open meets no other and must succeed in every row; without it the second would test
  // nothing.
  ASSERT_EQ(bs->OpenProtocol(device, &kWidgetGuid, &interface, holder.handle, controller_for(row.existing), row.existing),
            EFI_SUCCESS);

  EFI_HANDLE agent = row.agent == Agent::Same ? holder.handle : b;
  // Clears the pointer left by the first open, which would otherwise pass for a result of the
  // second.
  interface = nullptr;
  EXPECT_EQ(bs->OpenProtocol(device, &kWidgetGuid, &interface, agent, controller_for(row.requested), row.requested),
            row.expected);
  // EFI_ALREADY_STARTED still delivers the interface although it is an error status, while
  // EFI_ACCESS_DENIED must leave null. TEST_PROTOCOL just asks whether the protocol is there, so
  // its pointer is not checked.
  if (row.requested != kTest)
    EXPECT_EQ(interface, row.expected == EFI_SUCCESS || row.expected == EFI_ALREADY_STARTED ? &widget : nullptr);

  bool survives = false;
  // Matches agent and attributes together, so a new open by b cannot be taken for A's old one.
  for (const auto &open : Opens(device, kWidgetGuid))
    if (open.AgentHandle == holder.handle && open.Attributes == row.existing) survives = true;
  EXPECT_EQ(survives, row.existing_survives);
}

INSTANTIATE_TEST_SUITE_P(Table, OpenProtocolConflict, ::testing::ValuesIn(kConflicts),
                         [](const auto &info) { return std::string(info.param.name); });

// Each row spoils either the attributes or one handle and leaves the rest valid, so the refusal
// has one cause.
struct BadOpen {
  const char *name;
  UINT32 attributes;
  bool null_agent;
  // Passes the device itself as controller, which a child open may not do.
  bool controller_is_handle;
  bool null_controller;
};

// 0x40 is the first bit above EXCLUSIVE, the highest one defined. The rows without an agent or
// controller use just the kinds that need one; a GET_PROTOCOL open with a null controller is
// accepted in the tests further down.
const BadOpen kBadOpens[] = {
    {"no_attribute", 0, false, false, false},
    {"unknown_bit", 0x40, false, false, false},
    {"two_kinds", kGet | kDriver, false, false, false},
    {"child_without_agent", kChild, true, false, false},
    {"child_of_itself", kChild, false, true, false},
    {"child_without_controller", kChild, false, false, true},
    {"driver_without_agent", kDriver, true, false, false},
    {"driver_without_controller", kDriver, false, false, true},
    {"driver_exclusive_without_controller", kDriverExcl, false, false, true},
    {"exclusive_without_agent", kExcl, true, false, false},
};

class OpenProtocolParameters : public CoreTest, public ::testing::WithParamInterface<BadOpen> {};

TEST_P(OpenProtocolParameters, AreRefused) {
  const BadOpen &row = GetParam();
  int widget = 0;
  EFI_HANDLE device = NewHandle();
  ASSERT_EQ(bs->InstallProtocolInterface(&device, &kWidgetGuid, EFI_NATIVE_INTERFACE, &widget), EFI_SUCCESS);
  EFI_HANDLE agent = row.null_agent ? nullptr : NewHandle();
  // A null controller takes precedence over the device; a row that asks for neither gets a fresh,
  // valid handle.
  EFI_HANDLE controller = row.null_controller ? nullptr : row.controller_is_handle ? device : NewHandle();
  // The address passed for the result is valid, so a missing interface pointer cannot be the
  // reason for the refusal.
  void *interface = &widget;
  EXPECT_EQ(bs->OpenProtocol(device, &kWidgetGuid, &interface, agent, controller, row.attributes),
            EFI_INVALID_PARAMETER);
  // A refused open must not leave an entry behind, or later conflict checks would count an agent
  // that holds nothing.
  EXPECT_TRUE(Opens(device, kWidgetGuid).empty());
}

INSTANTIATE_TEST_SUITE_P(Table, OpenProtocolParameters, ::testing::ValuesIn(kBadOpens),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(CoreTest, OpenOfAMissingProtocolIsUnsupported) {
  EFI_HANDLE device = NewHandle();
  // Starts as its own address, which is not null, so the check for null below proves that the
  // failed call wrote to it.
  void *interface = &interface;
  EXPECT_EQ(bs->OpenProtocol(device, &kWidgetGuid, &interface, NewHandle(), nullptr, kGet), EFI_UNSUPPORTED);
  EXPECT_EQ(interface, nullptr);
}

TEST_F(CoreTest, OnlyTestProtocolMayOmitTheInterface) {
  int widget = 0;
  EFI_HANDLE device = NewHandle();
  ASSERT_EQ(bs->InstallProtocolInterface(&device, &kWidgetGuid, EFI_NATIVE_INTERFACE, &widget), EFI_SUCCESS);
  EFI_HANDLE agent = NewHandle();
  // The test kind answers through its status alone and has no pointer to deliver. GET_PROTOCOL
  // with the same arguments has, so it is refused.
  EXPECT_EQ(bs->OpenProtocol(device, &kWidgetGuid, nullptr, agent, nullptr, kTest), EFI_SUCCESS);
  EXPECT_EQ(bs->OpenProtocol(device, &kWidgetGuid, nullptr, agent, nullptr, kGet), EFI_INVALID_PARAMETER);
}

TEST_F(CoreTest, RepeatedOpensCountAndOneCloseEndsThem) {
  int widget = 0;
  EFI_HANDLE device = NewHandle();
  ASSERT_EQ(bs->InstallProtocolInterface(&device, &kWidgetGuid, EFI_NATIVE_INTERFACE, &widget), EFI_SUCCESS);
  EFI_HANDLE agent = NewHandle();
  EFI_HANDLE other = NewHandle();
  void *interface = nullptr;
  // Three opens with the same agent, controller and attributes share one entry with a count of 3.
  // The other agent gets its own entry, so four opens make two entries.
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(bs->OpenProtocol(device, &kWidgetGuid, &interface, agent, nullptr, kGet), EFI_SUCCESS);
  ASSERT_EQ(bs->OpenProtocol(device, &kWidgetGuid, &interface, other, nullptr, kGet), EFI_SUCCESS);

  auto opens = Opens(device, kWidgetGuid);
  ASSERT_EQ(opens.size(), 2u);
  EXPECT_EQ(opens[0].AgentHandle, agent);
  EXPECT_EQ(opens[0].ControllerHandle, nullptr);
  EXPECT_EQ(opens[0].Attributes, kGet);
  EXPECT_EQ(opens[0].OpenCount, 3u);
  EXPECT_EQ(opens[1].OpenCount, 1u);

  // A close removes the agent's whole entry whatever its count, so one call ends all three opens,
  // the next finds nothing, and the other agent's entry stays.
  EXPECT_EQ(bs->CloseProtocol(device, &kWidgetGuid, agent, nullptr), EFI_SUCCESS);
  EXPECT_EQ(Opens(device, kWidgetGuid).size(), 1u);
  EXPECT_EQ(bs->CloseProtocol(device, &kWidgetGuid, agent, nullptr), EFI_NOT_FOUND);
}

TEST_F(CoreTest, CloseChecksItsParameters) {
  int widget = 0;
  EFI_HANDLE device = NewHandle();
  ASSERT_EQ(bs->InstallProtocolInterface(&device, &kWidgetGuid, EFI_NATIVE_INTERFACE, &widget), EFI_SUCCESS);
  EFI_HANDLE agent = NewHandle();
  EXPECT_EQ(bs->CloseProtocol(device, &kWidgetGuid, nullptr, nullptr), EFI_INVALID_PARAMETER);
  // The controller may be null, but a value that is not null has to be a real handle, and 0x10 is
  // none.
  EXPECT_EQ(bs->CloseProtocol(device, &kWidgetGuid, agent, reinterpret_cast<EFI_HANDLE>(0x10)), EFI_INVALID_PARAMETER);
  // All handles are valid here; the gadget protocol is simply not on the device, hence a different
  // status.
  EXPECT_EQ(bs->CloseProtocol(device, &kGadgetGuid, agent, nullptr), EFI_NOT_FOUND);
}

TEST_F(CoreTest, HandleProtocolOpensInTheNameOfThePlatform) {
  int widget = 0;
  EFI_HANDLE device = NewHandle();
  ASSERT_EQ(bs->InstallProtocolInterface(&device, &kWidgetGuid, EFI_NATIVE_INTERFACE, &widget), EFI_SUCCESS);
  void *interface = nullptr;
  // HandleProtocol takes no agent, so the open it makes is recorded under the platform's image
  // handle with the BY_HANDLE attribute.
  ASSERT_EQ(bs->HandleProtocol(device, &kWidgetGuid, &interface), EFI_SUCCESS);
  EXPECT_EQ(interface, &widget);
  auto opens = Opens(device, kWidgetGuid);
  ASSERT_EQ(opens.size(), 1u);
  EXPECT_EQ(opens[0].AgentHandle, core.PlatformImageHandle());
  EXPECT_EQ(opens[0].Attributes, kByHandle);
}

}  // namespace
}  // namespace core_test
