// VLAN Config: VLAN child handles with their device-path node, tagged frames both ways,
// and the table kept across a reconnect.
#include <cstring>

#include "efi/protocol/device_path.h"
#include "network_drivers_machine.h"

namespace nettest {
namespace {

// The fixture boots the machine and takes the card's VLAN configuration protocol. Tests change the
// table through vlan_ and then check the result from outside, by searching the handle database
// with VlanHandles() or by looking at frames on the wire.
class VlanTest : public NetworkDriversMachine {
 protected:
  // Boot() has to come before the lookup, because the protocol is looked up on the card's handle.
  // A fatal failure here makes GoogleTest skip the test body, so the tests use vlan_ without
  // checking it.
  void SetUp() override {
    NetworkDriversMachine::SetUp();
    Boot();
    vlan_ = Protocol<EFI_VLAN_CONFIG_PROTOCOL>(card(), gEfiVlanConfigProtocolGuid);
    ASSERT_NE(vlan_, nullptr);
  }
  // The handles whose device path is the card's followed by Vlan(id).
  std::vector<EFI_HANDLE> VlanHandles(uint16_t id) {
    std::vector<EFI_HANDLE> found;
    UINTN count = 0;
    EFI_HANDLE *handles = nullptr;
    // Every handle that offers the Managed Network service binding is a candidate. A failed lookup
    // gives an empty list, so callers see it the same way as having no child for this id.
    if (bs()->LocateHandleBuffer(ByProtocol, const_cast<EFI_GUID *>(&gEfiManagedNetworkServiceBindingProtocolGuid),
                                 nullptr, &count, &handles) != EFI_SUCCESS)
      return found;
    const std::vector<uint8_t> &parent = card_->device_path();
    for (UINTN i = 0; i < count; ++i) {
      auto *path = Protocol<uint8_t>(handles[i], gEfiDevicePathProtocolGuid);
      // The card's own path would match the prefix below but has no VLAN node, so the card is left
      // out by handle.
      if (!path || handles[i] == card()) continue;
      // The last 4 bytes of the parent path are its end node. A child's path replaces that node
      // with the VLAN node, so only the bytes before it can be compared.
      size_t prefix = parent.size() - 4;
      if (std::memcmp(path, parent.data(), prefix) != 0) continue;
      const uint8_t *node = path + prefix;
      // The VLAN node is 6 bytes: type, subtype, a two-byte length and the id with its low byte
      // first. For id 5, node[4] is 5 and node[5] is 0. The node right after it must be an end
      // node, which rules out handles deeper in the tree, such as those with further nodes below
      // the VLAN.
      if (node[0] == MESSAGING_DEVICE_PATH && node[1] == MSG_VLAN_DP && node[2] == 6 &&
          (node[4] | node[5] << 8) == id && node[6] == END_DEVICE_PATH_TYPE)
        found.push_back(handles[i]);
    }
    bs()->FreePool(handles);
    return found;
  }
  EFI_VLAN_CONFIG_PROTOCOL *vlan_ = nullptr;
};

TEST_F(VlanTest, SetMakesAChildWithAVlanNodeAndFindRemoveManageTheTable) {
  ASSERT_EQ(vlan_->Set(vlan_, 5, 3), EFI_SUCCESS);
  ASSERT_EQ(vlan_->Set(vlan_, 7, 0), EFI_SUCCESS);
  ASSERT_EQ(VlanHandles(5).size(), 1u);
  ASSERT_EQ(VlanHandles(7).size(), 1u);
  // With VLANs set the card's own handle no longer serves untagged traffic.
  EXPECT_EQ(Protocol<EFI_SERVICE_BINDING_PROTOCOL>(card(), gEfiManagedNetworkServiceBindingProtocolGuid), nullptr);

  UINT16 count = 0;
  EFI_VLAN_FIND_DATA *entries = nullptr;
  // A null id asks for the whole table, and the entries are checked in the order 5, 7. The array
  // is pool memory that the caller must free after each successful Find().
  ASSERT_EQ(vlan_->Find(vlan_, nullptr, &count, &entries), EFI_SUCCESS);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(entries[0].VlanId, 5);
  EXPECT_EQ(entries[0].Priority, 3);
  EXPECT_EQ(entries[1].VlanId, 7);
  bs()->FreePool(entries);
  UINT16 seven = 7;
  ASSERT_EQ(vlan_->Find(vlan_, &seven, &count, &entries), EFI_SUCCESS);
  EXPECT_EQ(count, 1);
  bs()->FreePool(entries);
  UINT16 nine = 9;
  EXPECT_EQ(vlan_->Find(vlan_, &nine, &count, &entries), EFI_NOT_FOUND);
  EXPECT_EQ(vlan_->Find(vlan_, nullptr, nullptr, &entries), EFI_INVALID_PARAMETER);

  // The two limits are checked separately: 4095 is one past the highest usable VLAN id, and
  // priority 8 does not fit the tag's three priority bits. Remove() tells an id that is legal but
  // absent (9) from one that is out of range (4095).
  EXPECT_EQ(vlan_->Set(vlan_, 4095, 0), EFI_INVALID_PARAMETER);
  EXPECT_EQ(vlan_->Set(vlan_, 5, 8), EFI_INVALID_PARAMETER);
  EXPECT_EQ(vlan_->Remove(vlan_, 9), EFI_NOT_FOUND);
  EXPECT_EQ(vlan_->Remove(vlan_, 4095), EFI_INVALID_PARAMETER);

  ASSERT_EQ(vlan_->Remove(vlan_, 7), EFI_SUCCESS);
  EXPECT_TRUE(VlanHandles(7).empty());
  // Removing the last VLAN has to bring the service binding back to the card's own handle. From
  // then on the empty table is reported as EFI_NOT_FOUND, not as success with a count of zero.
  ASSERT_EQ(vlan_->Remove(vlan_, 5), EFI_SUCCESS);
  EXPECT_TRUE(VlanHandles(5).empty());
  EXPECT_NE(Protocol<EFI_SERVICE_BINDING_PROTOCOL>(card(), gEfiManagedNetworkServiceBindingProtocolGuid), nullptr);
  EXPECT_EQ(vlan_->Find(vlan_, nullptr, &count, &entries), EFI_NOT_FOUND);
}

TEST_F(VlanTest, TheTableComesBackWhenTheCardIsConnectedAgain) {
  ASSERT_EQ(vlan_->Set(vlan_, 5, 0), EFI_SUCCESS);
  // Disconnecting destroys the child handles, so a handle found before this call must not be used
  // after it. The test searches again once the card is reconnected.
  ASSERT_EQ(bs()->DisconnectController(card(), nullptr, nullptr), EFI_SUCCESS);
  EXPECT_TRUE(VlanHandles(5).empty());
  // The final TRUE makes the connection recursive. Without it only drivers for the card itself
  // would be started, and ARP would not get to bind to the new VLAN child.
  ASSERT_EQ(bs()->ConnectController(card(), nullptr, nullptr, TRUE), EFI_SUCCESS);
  std::vector<EFI_HANDLE> handles = VlanHandles(5);
  ASSERT_EQ(handles.size(), 1u);
  // ARP bound to the VLAN child as to any Managed Network service.
  EXPECT_NE(Protocol<EFI_SERVICE_BINDING_PROTOCOL>(handles[0], gEfiArpServiceBindingProtocolGuid), nullptr);
}

TEST_F(VlanTest, VlanChildrenSendAndReceiveTaggedFramesOnly) {
  ASSERT_EQ(vlan_->Set(vlan_, 5, 2), EFI_SUCCESS);
  std::vector<EFI_HANDLE> handles = VlanHandles(5);
  ASSERT_EQ(handles.size(), 1u);
  EFI_HANDLE child = CreateChild(handles[0], gEfiManagedNetworkServiceBindingProtocolGuid);
  auto *mnp = Protocol<EFI_MANAGED_NETWORK_PROTOCOL>(child, gEfiManagedNetworkProtocolGuid);
  ASSERT_NE(mnp, nullptr);
  EFI_MANAGED_NETWORK_CONFIG_DATA config{};
  config.ProtocolTypeFilter = 0x88B5;
  config.EnableUnicastReceive = TRUE;
  config.EnableBroadcastReceive = TRUE;
  ASSERT_EQ(mnp->Configure(mnp, &config), EFI_SUCCESS);

  // Only the first byte is 0x5A and the rest are zero. 46 bytes is the smallest Ethernet payload,
  // so no padding is expected in the captured frame.
  uint8_t payload[46] = {0x5A};
  EFI_MAC_ADDRESS to{};
  std::memcpy(to.Addr, kBroadcast.data(), 6);
  // HeaderLength stays zero, which tells the service to build the Ethernet header itself from
  // DestinationAddress and ProtocolType.
  EFI_MANAGED_NETWORK_TRANSMIT_DATA tx{};
  tx.DestinationAddress = &to;
  tx.ProtocolType = 0x88B5;
  tx.DataLength = sizeof payload;
  tx.FragmentCount = 1;
  tx.FragmentTable[0] = {sizeof payload, payload};
  CountedEvent sent(bs());
  EFI_MANAGED_NETWORK_COMPLETION_TOKEN token{};
  token.Event = sent.get();
  token.Packet.TxData = &tx;
  ASSERT_EQ(mnp->Transmit(mnp, &token), EFI_SUCCESS);
  auto frames = PeerFrames();
  ASSERT_EQ(frames.size(), 1u);
  // 18 bytes of header are two 6-byte addresses, the 4-byte tag and the 2-byte protocol type. The
  // tag therefore sits at offsets 12 to 15 and pushes the type to 16. The priority fills the top
  // three bits of byte 14, so 2 << 5 gives 0x40 there, and the id's low byte follows in byte 15.
  ASSERT_EQ(frames[0].size(), 18u + 46);
  EXPECT_EQ(frames[0][12], 0x81);
  EXPECT_EQ(frames[0][13], 0x00);
  EXPECT_EQ(frames[0][14], 2 << 5);  // priority 2, VLAN 5
  EXPECT_EQ(frames[0][15], 5);
  EXPECT_EQ(frames[0][16], 0x88);
  EXPECT_EQ(frames[0][17], 0xB5);
  EXPECT_EQ(frames[0][18], 0x5A);

  CountedEvent got(bs());
  EFI_MANAGED_NETWORK_COMPLETION_TOKEN rx{};
  rx.Event = got.get();
  // The token is queued before anything is sent and stays pending through the two frames that must
  // be dropped, so a wrongly accepted frame would show up as a count of 1.
  ASSERT_EQ(mnp->Receive(mnp, &rx), EFI_SUCCESS);
  std::vector<uint8_t> data(46, 0x11);
  PeerSend(EthernetFrame(kOurMac, kPeerMac, 0x88B5, data));        // untagged
  PeerSend(TaggedFrame(kOurMac, kPeerMac, 6, 0x88B5, data));       // VLAN 6
  Run(20);
  EXPECT_EQ(got.count(), 0);
  PeerSend(TaggedFrame(kOurMac, kPeerMac, 5, 0x88B5, data));       // VLAN 5
  Run(20);
  ASSERT_EQ(got.count(), 1);
  ASSERT_EQ(rx.Status, EFI_SUCCESS);
  // The reported header length counts the tag, 14 + 4 = 18, while DataLength covers the payload
  // alone.
  EXPECT_EQ(rx.Packet.RxData->HeaderLength, 18u);
  EXPECT_EQ(rx.Packet.RxData->DataLength, 46u);
  EXPECT_EQ(rx.Packet.RxData->ProtocolType, 0x88B5);
  // Signalling the recycle event hands the receive buffer back to the driver, so RxData must not
  // be read after this line.
  bs()->SignalEvent(rx.Packet.RxData->RecycleEvent);
}

}  // namespace
}  // namespace nettest
