// Creating and destroying children through a controller's service binding.
#include "host/service_binding_standin.h"
#include "hosted_tables.h"
#include "support/network_services.h"

namespace {

class BindingChildTest : public HostedTablesTest {
 protected:
  // The binding is built as a member before SetUp runs, so a failure in its construction can only
  // be picked up here through its status.
  void SetUp() override { ASSERT_EQ(binding_.status(), EFI_SUCCESS); }
  // Null is the answer both for a handle that lacks the child protocol and for one the lookup
  // refuses, so tests can use it as a plain "no child here".
  host::StandinChildProtocol *ChildProtocol(EFI_HANDLE child) {
    VOID *interface = nullptr;
    if (gBS->HandleProtocol(child, &host::kStandinChildProtocolGuid, &interface) != EFI_SUCCESS) return nullptr;
    return static_cast<host::StandinChildProtocol *>(interface);
  }

  // Built from the base class's core_, and as a derived member destroyed before it.
  host::ServiceBindingStandin binding_{core_};
};

TEST_F(BindingChildTest, SpawnMakesAChildOnANewHandle) {
  EFI_HANDLE child = nullptr;
  ASSERT_EQ(SpawnBindingChild(binding_.controller(), gImageHandle, &host::kStandinServiceBindingGuid, &child),
            EFI_SUCCESS);
  ASSERT_NE(child, nullptr);
  host::StandinChildProtocol *protocol = ChildProtocol(child);
  ASSERT_NE(protocol, nullptr);
  // Comparing the back pointer proves that this binding made the child, not merely that some
  // protocol was found.
  EXPECT_EQ(protocol->Binding, binding_.protocol());
  EXPECT_EQ(binding_.child_count(), 1u);
}

// A non-null handle on input asks for the child to be placed on it. The marker protocol keeps that
// handle alive after the child is removed, so the last lookup fails for want of the protocol and
// not for want of a handle.
TEST_F(BindingChildTest, SpawnOntoAGivenHandleAddsTheProtocolThere) {
  int marker = 0;
  static constexpr EFI_GUID kMarker = EFI_GUID_INIT(0x6a1e0f2b, 0x33c4, 0x4d75, 0x86, 0x97, 0xa8, 0xb9, 0xca, 0xdb, 0xec, 0xfd);
  EFI_HANDLE handle = nullptr;
  ASSERT_EQ(gBS->InstallProtocolInterface(&handle, &kMarker, EFI_NATIVE_INTERFACE, &marker), EFI_SUCCESS);
  // The call takes a copy, so that a handle replaced by the service would show against the
  // original.
  EFI_HANDLE child = handle;
  ASSERT_EQ(SpawnBindingChild(binding_.controller(), gImageHandle, &host::kStandinServiceBindingGuid, &child),
            EFI_SUCCESS);
  EXPECT_EQ(child, handle);
  EXPECT_NE(ChildProtocol(handle), nullptr);
  EXPECT_EQ(RemoveBindingChild(binding_.controller(), gImageHandle, &host::kStandinServiceBindingGuid, handle),
            EFI_SUCCESS);
  EXPECT_EQ(ChildProtocol(handle), nullptr);
  // The handle database holds the address of the local marker, so it has to come out before the
  // function returns, with the same pointer it was installed with.
  gBS->UninstallProtocolInterface(handle, &kMarker, &marker);
}

TEST_F(BindingChildTest, RemoveDestroysTheChild) {
  EFI_HANDLE child = nullptr;
  ASSERT_EQ(SpawnBindingChild(binding_.controller(), gImageHandle, &host::kStandinServiceBindingGuid, &child),
            EFI_SUCCESS);
  EXPECT_EQ(RemoveBindingChild(binding_.controller(), gImageHandle, &host::kStandinServiceBindingGuid, child),
            EFI_SUCCESS);
  EXPECT_EQ(binding_.child_count(), 0u);
  // The handle went with its last protocol; destroying it again is the binding's refusal.
  EXPECT_NE(RemoveBindingChild(binding_.controller(), gImageHandle, &host::kStandinServiceBindingGuid, child),
            EFI_SUCCESS);
}

// The controller is a live handle that carries the binding but is no child of it, so the open
// succeeds and the binding's own status comes back unchanged.
TEST_F(BindingChildTest, ANonChildIsTheBindingsToRefuse) {
  EXPECT_EQ(RemoveBindingChild(binding_.controller(), gImageHandle, &host::kStandinServiceBindingGuid,
                               binding_.controller()),
            EFI_UNSUPPORTED);
}

// The first call names a handle without the binding, the second a protocol the controller does not
// carry, and the third has nowhere to put the child. The handle must stay null throughout.
TEST_F(BindingChildTest, AControllerWithoutTheBindingGivesTheOpenFailure) {
  EFI_HANDLE child = nullptr;
  EXPECT_EQ(SpawnBindingChild(gImageHandle, gImageHandle, &host::kStandinServiceBindingGuid, &child),
            EFI_UNSUPPORTED);
  EXPECT_EQ(SpawnBindingChild(binding_.controller(), gImageHandle, &host::kStandinChildProtocolGuid, &child),
            EFI_UNSUPPORTED);
  EXPECT_EQ(SpawnBindingChild(binding_.controller(), gImageHandle, &host::kStandinServiceBindingGuid, nullptr),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(child, nullptr);
}

}  // namespace
