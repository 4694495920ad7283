// bcfg on a headless test machine: options put into its variable store as bytes (or as
// libefiboot builds them), the commands typed at the prompt, and the variables read back.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/test_machine.h"
#include "option_bytes.h"
#include "efi_test/shell_session.h"

using SessionResult = efi_test::ShellSession;
using efi_test::OutputOf;

inline constexpr uint32_t kNvBsRt = 7;

class BcfgMachine {
 public:
  // WithDrivers: the test drivers' bus, block and console drivers and their controllers.
  explicit BcfgMachine(bool WithDrivers = false);
  host::TestMachine &machine() { return machine_; }

  // Global-variable GUID reads and writes.
  std::optional<Bytes> Get(const std::u16string &Name, uint32_t *Attributes = nullptr) const;
  void Put(const std::u16string &Name, const Bytes &Data, uint32_t Attributes = kNvBsRt);
  std::vector<uint16_t> Order(const std::u16string &Name = u"BootOrder") const;
  void PutOrder(const std::vector<uint16_t> &Numbers, const std::u16string &Name = u"BootOrder");
  // An option as libefiboot builds it, under Name.
  void PutOption(const std::u16string &Name, uint32_t Attributes, const Bytes &Path, const std::string &Description,
                 const Bytes &OptionalData = {});

  // Types the lines at the prompt and boots the shell; files are named from fs0:.
  SessionResult Run(const std::string &Lines);

 private:
  host::TestMachine machine_;
};

// A sample path: PCI 1.0, then a file node.
Bytes SamplePath(const std::u16string &File = u"\\EFI\\BOOT\\BOOTAA64.EFI");

// libefivar's text of a path, with its one known difference from UEFI text taken out:
// it writes a file-path node as File(name), UEFI as the name alone.
std::string PeerDisplayText(const Bytes &Path);
