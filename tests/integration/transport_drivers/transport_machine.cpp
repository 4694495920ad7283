/*
 * Builds a virtual machine whose network card is wired to a TAP in a Linux namespace, and takes it
 * apart again. BootOnTap has to come before Spawn, which starts the peer programs in that
 * namespace. Pump then drives the machine while those programs run in real time, and ReadLog shows
 * what they printed. TearDown goes backwards: protocol children, machine, processes, namespace.
 */
#include "transport_machine.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "efi/protocol/mtftp4.h"
#include "efi/protocol/tcp4.h"
#include "efi/protocol/udp4.h"

namespace nettest {

void TransportMachine::SetUp() {
  std::string why = netpeers::WhyNotRunnable();
  if (!why.empty()) GTEST_SKIP() << why;
  NetworkDriversMachine::SetUp();
}

void TransportMachine::TearDown() {
  // Our children first, so that Routelle is stopped without children of its own left.
  if (card_)
    for (const EFI_GUID *binding :
         {&gEfiTcp4ServiceBindingProtocolGuid, &gEfiMtftp4ServiceBindingProtocolGuid, &gEfiUdp4ServiceBindingProtocolGuid}) {
      EFI_HANDLE *handles = nullptr;
      UINTN count = 0;
      const EFI_GUID *protocol = binding == &gEfiTcp4ServiceBindingProtocolGuid     ? &gEfiTcp4ProtocolGuid
                                 : binding == &gEfiMtftp4ServiceBindingProtocolGuid ? &gEfiMtftp4ProtocolGuid
                                                                                    : &gEfiUdp4ProtocolGuid;
      if (bs()->LocateHandleBuffer(ByProtocol, const_cast<EFI_GUID *>(protocol), nullptr, &count, &handles) ==
          EFI_SUCCESS) {
        // Handles are found by protocol, so connections accepted by a listener are destroyed too.
        for (UINTN i = 0; i < count; ++i) DestroyChild(card(), *binding, handles[i]);
        bs()->FreePool(handles);
      }
    }
  NetworkDriversMachine::TearDown();  // the card lets go of its TAP before the namespace goes
  processes_.clear();
  ns_.reset();
}

void TransportMachine::BootOnTap() {
  std::string error;
  ns_ = netpeers::Namespace::Create(&error);
  ASSERT_TRUE(ns_) << error;
  ASSERT_TRUE(ns_->AddTap("nptap0", &error)) << error;
  ASSERT_TRUE(ns_->Ip({"addr", "add", "198.51.100.1/24", "dev", "nptap0"}, &error)) << error;
  auto link = host::OpenTapInNamespace(ns_->name(), "nptap0", &error);
  ASSERT_TRUE(link) << error;
  Boot(std::move(link), {ROUTELLE_IMAGE, UDP4_IMAGE, MTFTP4_IMAGE, TCP4_IMAGE});
}

// The condition is tested once more after the deadline, so a result that came at the last moment
// still counts.
bool TransportMachine::Pump(const std::function<bool()> &done, int real_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(real_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    Run(10);
    if (done()) return true;
    // Gives the peer processes real time to run between the machine's steps.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return done();
}

std::unique_ptr<netpeers::Process> TransportMachine::Spawn(const std::vector<std::string> &argv,
                                                           const std::string &log) {
  std::string error;
  auto process = ns_->Spawn(argv, folder_.path() + "/" + log, &error);
  EXPECT_TRUE(process) << error;
  return process;
}

std::string TransportMachine::ReadLog(const std::string &log) {
  std::ifstream in(folder_.path() + "/" + log);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace nettest
