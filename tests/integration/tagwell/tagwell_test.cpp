// Tagwell's form on a card with VLAN Config: the record and form published at Start, the
// MAC in the help, the store's zeros, and adding and removing VLANs through the callback.
#include <cstring>
#include <string>

#include "efi/protocol/form_browser2.h"
#include "efi/protocol/hii_config_routing.h"
#include "efi/protocol/hii_string.h"
#include "host/hii.h"
#include "network_drivers_machine.h"
#include "vlan_private.h"

namespace nettest {
namespace {

using vlan::VlanConfigPrivate;
using vlan::VlanNvData;

// A stand-in for the form browser during a callback: it holds the store's bytes and
// hands them out as a configuration body, as a browser does for an open form.
struct BrowserStandIn {
  EFI_FORM_BROWSER2_PROTOCOL protocol;
  EFI_HII_CONFIG_ROUTING_PROTOCOL *routing;
  VlanNvData data;
};
BrowserStandIn *gStandIn = nullptr;

// Asks for the whole store: offset 0 and width 0x68, which is 104 bytes. The part before OFFSET
// only makes the request well formed, and StandInCallback cuts it off again.
const char16_t *kRequest = u"GUID=00000000000000000000000000000000&NAME=0000&PATH=00&OFFSET=0&WIDTH=0000000000000068";

// Works in both directions. With retrieve set, the store's bytes become configuration text in
// results; otherwise the text in results is written back into the store. Any other form set or
// variable name gets EFI_NOT_FOUND, so a driver asking for the wrong store fails the test.
EFI_STATUS EFIAPI StandInCallback(const EFI_FORM_BROWSER2_PROTOCOL *, UINTN *size, EFI_STRING results, BOOLEAN retrieve,
                                  const EFI_GUID *guid, const CHAR16 *name) {
  if (!guid || *guid != vlan::gVlanFormSetGuid || !name || std::u16string(name) != u"VlanNvData") return EFI_NOT_FOUND;
  EFI_HII_CONFIG_ROUTING_PROTOCOL *routing = gStandIn->routing;
  if (retrieve) {
    EFI_STRING config = nullptr;
    const CHAR16 *progress = nullptr;
    EFI_STATUS status = routing->BlockToConfig(routing, kRequest, reinterpret_cast<const UINT8 *>(&gStandIn->data),
                                               sizeof(VlanNvData), &config, &progress);
    if (status != EFI_SUCCESS) return status;
    std::u16string body(config);
    // Drops the header and the ampersand after it, so the body starts at "OFFSET=".
    body = body.substr(body.find(u"&OFFSET") + 1);
    // Counted in bytes and including the terminating zero, as the memcpy below copies both.
    const UINTN needed = (body.size() + 1) * sizeof(CHAR16);
    // A caller may ask first with no buffer, learn the size and call again with enough room.
    if (*size < needed || !results) {
      *size = needed;
      return EFI_BUFFER_TOO_SMALL;
    }
    std::memcpy(results, body.c_str(), needed);
    *size = needed;
    return EFI_SUCCESS;
  }
  // Puts back a header like the one cut off when retrieving, since the routing protocol parses a
  // complete configuration string.
  std::u16string config = std::u16string(u"GUID=00000000000000000000000000000000&NAME=0000&PATH=00&") + results;
  // Holds the store's size on the way in; ConfigToBlock changes it on return.
  UINTN block_size = sizeof(VlanNvData);
  const CHAR16 *progress = nullptr;
  return routing->ConfigToBlock(routing, config.c_str(), reinterpret_cast<UINT8 *>(&gStandIn->data), &block_size,
                                &progress);
}

class TagwellTest : public NetworkDriversMachine {
 protected:
  // The order matters: the HII database has to exist before Boot, because the driver publishes its
  // form there when it starts. The browser can come after Boot, since it is used only while a
  // callback runs. The driver's private record is then read from the card, where it is installed
  // under the marker GUID.
  void SetUp() override {
    NetworkDriversMachine::SetUp();
    hii_ = host::InstallHii(*core_);
    ASSERT_TRUE(hii_);
    Boot(nullptr, {CONFIG_ROUTING_IMAGE, TAGWELL_IMAGE});
    standin_.routing = Locate<EFI_HII_CONFIG_ROUTING_PROTOCOL>(gEfiHiiConfigRoutingProtocolGuid);
    ASSERT_NE(standin_.routing, nullptr);
    // The first entry, which would display a form, stays null because these tests call the
    // driver's callback directly.
    standin_.protocol = {nullptr, StandInCallback};
    gStandIn = &standin_;
    EFI_HANDLE handle = nullptr;
    ASSERT_EQ(bs()->InstallMultipleProtocolInterfaces(&handle, &gEfiFormBrowser2ProtocolGuid, &standin_.protocol,
                                                      nullptr),
              EFI_SUCCESS);
    priv_ = Protocol<VlanConfigPrivate>(card(), vlan::gVlanNicMarkerGuid);
    ASSERT_NE(priv_, nullptr);
    vlan_ = Protocol<EFI_VLAN_CONFIG_PROTOCOL>(card(), gEfiVlanConfigProtocolGuid);
  }
  void TearDown() override {
    // The form goes before the HII database, and the database before the core.
    if (card_) bs()->DisconnectController(card(), nullptr, nullptr);
    hii_.reset();
    gStandIn = nullptr;
    NetworkDriversMachine::TearDown();
  }
  template <typename T>
  T *Locate(const EFI_GUID &guid) {
    VOID *interface = nullptr;
    return bs()->LocateProtocol(const_cast<EFI_GUID *>(&guid), nullptr, &interface) == EFI_SUCCESS
               ? static_cast<T *>(interface)
               : nullptr;
  }
  // Calls the driver as a browser would for an action question, with a zero value. The data a user
  // would have typed is not passed here; it goes through standin_.data.
  EFI_STATUS Callback(EFI_BROWSER_ACTION action, EFI_QUESTION_ID question, EFI_BROWSER_ACTION_REQUEST *request) {
    EFI_IFR_TYPE_VALUE value{};
    return priv_->ConfigAccess.Callback(&priv_->ConfigAccess, action, question, EFI_IFR_TYPE_ACTION, &value, request);
  }
  // A failed lookup gives "?", so the comparison in the test fails with something readable.
  std::u16string FormString(EFI_STRING_ID id) {
    auto *strings = Locate<EFI_HII_STRING_PROTOCOL>(gEfiHiiStringProtocolGuid);
    CHAR16 text[200] = {};
    UINTN size = sizeof text;
    if (strings->GetString(strings, "en-US", priv_->HiiHandle, id, text, &size, nullptr) != EFI_SUCCESS) return u"?";
    return text;
  }
  // Asks the VLAN protocol itself and not the form, so the tests can compare the two. A failing
  // Find counts as no VLANs, and the returned array belongs to the caller, so it is copied and
  // freed.
  std::vector<EFI_VLAN_FIND_DATA> Vlans() {
    UINT16 count = 0;
    EFI_VLAN_FIND_DATA *entries = nullptr;
    std::vector<EFI_VLAN_FIND_DATA> found;
    if (vlan_->Find(vlan_, nullptr, &count, &entries) != EFI_SUCCESS) return found;
    found.assign(entries, entries + count);
    bs()->FreePool(entries);
    return found;
  }

  std::unique_ptr<host::Hii> hii_;
  BrowserStandIn standin_{};
  VlanConfigPrivate *priv_ = nullptr;
  EFI_VLAN_CONFIG_PROTOCOL *vlan_ = nullptr;
};

TEST_F(TagwellTest, StartPublishesTheFormOnAChildWithTheMacInItsHelp) {
  // The first letter is in the lowest byte, so the record starts with "VCPD" in memory.
  EXPECT_EQ(priv_->Signature, static_cast<UINT32>('V' | 'C' << 8 | 'P' << 16 | 'D' << 24));
  ASSERT_NE(priv_->HiiHandle, nullptr);
  EXPECT_EQ(std::u16string(priv_->MacString), u"020000000010");
  EXPECT_EQ(FormString(vlan::token::Help), u"VLAN Configuration (MAC:020000000010)");
  EXPECT_EQ(FormString(vlan::token::Title), u"VLAN Configuration");
  // The child's path: the card's, then Hardware/Vendor with the form-set GUID.
  auto *path = Protocol<uint8_t>(priv_->ChildHandle, gEfiDevicePathProtocolGuid);
  ASSERT_NE(path, nullptr);
  const std::vector<uint8_t> &parent = card_->device_path();
  // The card's path ends with a 4-byte end node, which the child's path replaces with its own
  // node.
  const size_t prefix = parent.size() - 4;
  ASSERT_EQ(std::memcmp(path, parent.data(), prefix), 0);
  const uint8_t *node = path + prefix;
  // Type 1 and subtype 4 mean a hardware vendor node. Its length of 20 is the 4-byte header plus
  // the 16-byte GUID, so the end node, type 0x7F, begins at byte 20.
  EXPECT_EQ(node[0], 1);
  EXPECT_EQ(node[1], 4);
  EXPECT_EQ(node[2], 20);
  EXPECT_EQ(std::memcmp(node + 4, &vlan::gVlanFormSetGuid, 16), 0);
  EXPECT_EQ(node[20], 0x7F);
  // Start on a managed controller is refused; Stop with another child list too.
  EFI_DRIVER_BINDING_PROTOCOL *binding = Protocol<EFI_DRIVER_BINDING_PROTOCOL>(priv_->ImageHandle,
                                                                               gEfiDriverBindingProtocolGuid);
  ASSERT_NE(binding, nullptr);
  EXPECT_EQ(binding->Start(binding, card(), nullptr), EFI_ALREADY_STARTED);
  // The card's own handle is passed where priv_->ChildHandle would be expected.
  EFI_HANDLE other = card();
  EXPECT_EQ(binding->Stop(binding, card(), 1, &other), EFI_DEVICE_ERROR);
}

TEST_F(TagwellTest, TheStoreAnswersZerosAndKeepsNothing) {
  EFI_STRING results = nullptr;
  // Starts as something other than null, so the check below proves that the call cleared it.
  const CHAR16 *progress = u"x";
  ASSERT_EQ(priv_->ConfigAccess.ExtractConfig(&priv_->ConfigAccess, nullptr, &progress, &results), EFI_SUCCESS);
  EXPECT_EQ(progress, nullptr);
  const std::u16string text(results);
  // 104 bytes, each as two zero digits.
  EXPECT_NE(text.find(u"&OFFSET=0&WIDTH=0000000000000068&VALUE=" + std::u16string(208, u'0')), std::u16string::npos)
      << std::string(text.begin(), text.end());
  // Position 0 means the answer opens with the form set's own header although the request was
  // null.
  EXPECT_EQ(text.find(u"GUID=b0f69dd744efbd43979743e93bcf5fa8&NAME="), 0u) << std::string(text.begin(), text.end());
  // The results string comes from pool memory and belongs to the caller.
  bs()->FreePool(results);

  const CHAR16 *other = u"GUID=00112233445566778899aabbccddeeff&NAME=0041&PATH=00&OFFSET=0&WIDTH=0000000000000002";
  EXPECT_EQ(priv_->ConfigAccess.ExtractConfig(&priv_->ConfigAccess, other, &progress, &results), EFI_NOT_FOUND);
  // Progress pointing at the start of the request says that none of it was processed.
  EXPECT_EQ(progress, other);
  EXPECT_EQ(priv_->ConfigAccess.RouteConfig(&priv_->ConfigAccess, other, &progress), EFI_NOT_FOUND);
  EXPECT_EQ(priv_->ConfigAccess.ExtractConfig(&priv_->ConfigAccess, nullptr, nullptr, &results), EFI_INVALID_PARAMETER);
}

TEST_F(TagwellTest, AddUpdatesAndRemoveGoThroughVlanConfig) {
  EFI_BROWSER_ACTION_REQUEST request = 0;
  EXPECT_EQ(Callback(EFI_BROWSER_ACTION_FORM_OPEN, vlan::kEnterQuestion, &request), EFI_SUCCESS);
  EXPECT_EQ(Callback(2, vlan::kEnterQuestion, &request), EFI_UNSUPPORTED);  // RETRIEVE does nothing

  // The callback fetches these fields through StandInCallback, sets the VLAN and writes the
  // cleared fields back the same way.
  standin_.data.VlanId = 5;
  standin_.data.Priority = 3;
  ASSERT_EQ(Callback(EFI_BROWSER_ACTION_CHANGED, vlan::kAddQuestion, &request), EFI_SUCCESS);
  EXPECT_EQ(request, static_cast<EFI_BROWSER_ACTION_REQUEST>(EFI_BROWSER_ACTION_REQUEST_FORM_APPLY));
  // The fields are cleared for the next VLAN.
  EXPECT_EQ(standin_.data.VlanId, 0);
  EXPECT_EQ(standin_.data.Priority, 0);
  auto vlans = Vlans();
  ASSERT_EQ(vlans.size(), 1u);
  EXPECT_EQ(vlans[0].VlanId, 5);
  EXPECT_EQ(vlans[0].Priority, 3);
  EXPECT_EQ(priv_->NumberOfVlan, 1);
  EXPECT_EQ(priv_->VlanId[0], 5);

  // The same id again updates its priority and stays one row.
  standin_.data.VlanId = 5;
  // The add before cleared both fields, so the id has to be filled in again as well.
  standin_.data.Priority = 6;
  ASSERT_EQ(Callback(EFI_BROWSER_ACTION_CHANGED, vlan::kAddQuestion, &request), EFI_SUCCESS);
  vlans = Vlans();
  ASSERT_EQ(vlans.size(), 1u);
  EXPECT_EQ(vlans[0].Priority, 6);
  EXPECT_EQ(priv_->NumberOfVlan, 1);

  standin_.data.VlanId = 7;
  ASSERT_EQ(Callback(EFI_BROWSER_ACTION_CHANGED, vlan::kAddQuestion, &request), EFI_SUCCESS);
  // The row marked below must exist, and VLAN 5 comes first because it was added first.
  ASSERT_EQ(priv_->NumberOfVlan, 2);
  // Mark the first row (VLAN 5) and remove it.
  standin_.data.VlanList[0] = 1;
  // Cleared so that the check below sees what the removal asked for and not what the add left
  // behind.
  request = 0;
  ASSERT_EQ(Callback(EFI_BROWSER_ACTION_CHANGED, vlan::kRemoveQuestion, &request), EFI_SUCCESS);
  EXPECT_EQ(request, static_cast<EFI_BROWSER_ACTION_REQUEST>(EFI_BROWSER_ACTION_REQUEST_FORM_APPLY));
  // The mark must not survive, or the next removal would also take whichever VLAN moves up into
  // this row.
  EXPECT_EQ(standin_.data.VlanList[0], 0);
  vlans = Vlans();
  ASSERT_EQ(vlans.size(), 1u);
  EXPECT_EQ(vlans[0].VlanId, 7);
  // VLAN 7 has moved from row 1 to row 0, which is why the same mark removes it next.
  EXPECT_EQ(priv_->VlanId[0], 7);

  // Removing the last one leaves the card serving untagged traffic again.
  standin_.data.VlanList[0] = 1;
  ASSERT_EQ(Callback(EFI_BROWSER_ACTION_CHANGED, vlan::kRemoveQuestion, &request), EFI_SUCCESS);
  EXPECT_TRUE(Vlans().empty());
  EXPECT_EQ(priv_->NumberOfVlan, 0);
  EXPECT_NE(Protocol<EFI_SERVICE_BINDING_PROTOCOL>(card(), gEfiManagedNetworkServiceBindingProtocolGuid), nullptr);
}

TEST_F(TagwellTest, TheListShowsAtMostAHundredRows) {
  // Goes straight to the VLAN protocol, so the form has no part in adding these. 101 is one more
  // than the list holds.
  for (UINT16 id = 1; id <= 101; ++id) ASSERT_EQ(vlan_->Set(vlan_, id, 0), EFI_SUCCESS) << id;
  EFI_BROWSER_ACTION_REQUEST request = 0;
  // Entering the form has to bring its rows up to date with VLANs that were set without it.
  ASSERT_EQ(Callback(EFI_BROWSER_ACTION_CHANGING, vlan::kEnterQuestion, &request), EFI_SUCCESS);
  EXPECT_EQ(priv_->NumberOfVlan, 100);
  // Rows count from 0, so the last one, 99, holds id 100; the VLAN left out is the last one, 101.
  EXPECT_EQ(priv_->VlanId[99], 100);
}

}  // namespace
}  // namespace nettest
