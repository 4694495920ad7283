/*
 * Sets up and tears down the machine that the network driver tests share. SetUp creates the core,
 * runtime, switch and peer port but no card; Boot adds the card, loads the drivers and connects
 * them, so a test can supply its own link first. Frames move only as Run advances the virtual
 * clock. TearDown undoes this in reverse, with the core last because the rest depends on it.
 */
#include "network_drivers_machine.h"

#include "efi/protocol/simple_network.h"

namespace nettest {

CountedEvent::CountedEvent(EFI_BOOT_SERVICES *bs) : bs_(bs) {
  // The object's own address is the notification context, so it must stay in place until the event
  // is closed.
  EXPECT_EQ(bs_->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, Notify, this, &event_), EFI_SUCCESS);
}
CountedEvent::~CountedEvent() { bs_->CloseEvent(event_); }
VOID EFIAPI CountedEvent::Notify(EFI_EVENT, VOID *context) { ++static_cast<CountedEvent *>(context)->count_; }

void NetworkDriversMachine::SetUp() {
  core_ = std::make_unique<host::Core>();
  std::string error;
  runtime_ = host::Runtime::Create(*core_, {}, &error);
  ASSERT_TRUE(runtime_) << error;
  switch_ = host::VirtualSwitch::Create();
  peer_ = switch_->Connect();
}

void NetworkDriversMachine::Boot(std::unique_ptr<host::NetworkLink> link, const std::vector<std::string> &more_drivers) {
  host::NetworkCardOptions options;
  options.mac = kOurMac;
  card_ = std::make_unique<host::NetworkCard>(*core_, link ? std::move(link) : switch_->Connect(), options);
  ASSERT_EQ(card_->status(), EFI_SUCCESS);
  // These are loaded before any further drivers, and nothing is connected until all images are in.
  for (const char *image : {DEFERRED_CALLS_IMAGE, MANAGED_NETWORK_IMAGE, ARP_IMAGE, DHCP4_IMAGE})
    ASSERT_EQ(core_->LoadDriver(image, nullptr), EFI_SUCCESS) << image;
  for (const std::string &image : more_drivers) ASSERT_EQ(core_->LoadDriver(image.c_str(), nullptr), EFI_SUCCESS) << image;
  ASSERT_EQ(bs()->ConnectController(card(), nullptr, nullptr, TRUE), EFI_SUCCESS);
}

void NetworkDriversMachine::TearDown() {
  // The card is still empty if setup stopped early, and then there may be no core to call either.
  if (card_) bs()->DisconnectController(card(), nullptr, nullptr);
  card_.reset();
  peer_.reset();
  runtime_.reset();
  core_.reset();
}

EFI_HANDLE NetworkDriversMachine::CreateChild(EFI_HANDLE handle, const EFI_GUID &binding) {
  auto *service = Protocol<EFI_SERVICE_BINDING_PROTOCOL>(handle, binding);
  EXPECT_NE(service, nullptr);
  if (!service) return nullptr;
  EFI_HANDLE child = nullptr;
  EXPECT_EQ(service->CreateChild(service, &child), EFI_SUCCESS);
  return child;
}

EFI_STATUS NetworkDriversMachine::DestroyChild(EFI_HANDLE handle, const EFI_GUID &binding, EFI_HANDLE child) {
  auto *service = Protocol<EFI_SERVICE_BINDING_PROTOCOL>(handle, binding);
  return service ? service->DestroyChild(service, child) : EFI_NOT_FOUND;
}

void NetworkDriversMachine::Run(uint64_t milliseconds) {
  // One step is 100000 units of 100 ns. A partial step is rounded up: 25 ms runs three steps, 30
  // ms in all.
  for (uint64_t i = 0; i < milliseconds; i += 10) core_->AdvanceClock(100000);
}

std::vector<std::vector<uint8_t>> NetworkDriversMachine::PeerFrames() {
  std::vector<std::vector<uint8_t>> frames;
  std::vector<uint8_t> frame;
  while (peer_->Receive(&frame)) frames.push_back(frame);
  return frames;
}

void NetworkDriversMachine::PeerSend(const std::vector<uint8_t> &frame) {
  ASSERT_TRUE(peer_->Send(frame.data(), frame.size()));
}

}  // namespace nettest
