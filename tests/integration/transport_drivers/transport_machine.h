// The network machine with Routelle and the transport drivers loaded on a TAP whose peer
// is the Linux kernel in a namespace at 198.51.100.1/24; we are 198.51.100.2. Needs root;
// skipped with the reason without it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "network_drivers_machine.h"
#include "network_peers.h"

namespace nettest {

inline constexpr uint8_t kTapOurIp[4] = {198, 51, 100, 2};
inline constexpr uint8_t kTapKernelIp[4] = {198, 51, 100, 1};
inline constexpr uint8_t kTapMask[4] = {255, 255, 255, 0};

class TransportMachine : public NetworkDriversMachine {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The namespace with its TAP and address, and the machine booted on it.
  void BootOnTap();
  // Lets the machine's clock and the real one run until done() or real_ms have passed.
  bool Pump(const std::function<bool()> &done, int real_ms = 5000);
  // Starts a program in the namespace; its output goes to a file in the folder.
  std::unique_ptr<netpeers::Process> Spawn(const std::vector<std::string> &argv, const std::string &log);
  std::string ReadLog(const std::string &log);

  netpeers::TempFolder folder_;
  std::unique_ptr<netpeers::Namespace> ns_;
  std::vector<std::unique_ptr<netpeers::Process>> processes_;
};

}  // namespace nettest
