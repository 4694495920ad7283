// A machine for tests: headless, on the virtual clock, its volumes in temporary folders
// (removed with it) and its variable file beside them. Tests boot images, queue keys,
// advance the clock and read the screen, the transcript, files and variables.
//
//   host::TestMachine machine;
//   machine.WriteFile(0, "startup.nsh", "echo hi\n");
//   machine.TypeKeys("k");
//   host::BootOutcome outcome = machine.Boot(smoke_test_path);
//   EXPECT_NE(machine.Transcript().find("smoke: key k"), std::string::npos);
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/machine.h"

namespace host {

struct TestMachineOptions {
  uint32_t columns = 80;
  uint32_t rows = 25;
  bool pointer = false;  // a Simple Pointer on the console ({mouse} in key scripts)
  struct Volume {
    bool read_only = false;
    std::u16string label;
  };
  std::vector<Volume> volumes = {Volume{false, u"FS0"}};
  std::vector<std::filesystem::path> disks;  // image files, used in place
  std::vector<std::filesystem::path> drivers;
  std::vector<MachineDescription::Network> networks;  // cards, as the description's network lines
  // SMBIOS dump files to publish (at most a 2.x and a 3.0 one); none by default, so a
  // test sees the same machine on every host.
  std::vector<std::filesystem::path> smbios_dumps;
  // PCI: saved configuration images (lspci's dump form), or the host's own; neither, no
  // PCI Root Bridge I/O. cpu_io: CPU I/O 2 over the simulated I/O space.
  std::filesystem::path pci_images;
  bool pci_host = false;
  bool cpu_io = false;
  std::vector<SerialSettings> serial_ports;  // host/serial.h
  // Once the queued keys are used up, a boot that shows nothing new for this long ends
  // with ended_waiting_for_keys (0: never).
  uint64_t idle_limit_ms = 3000;
};

class TestMachine {
 public:
  explicit TestMachine(const TestMachineOptions &options = {});
  ~TestMachine();
  TestMachine(const TestMachine &) = delete;
  TestMachine &operator=(const TestMachine &) = delete;

  // Whether the machine was assembled; error() says why not.
  bool ok() const { return machine_ != nullptr; }
  const std::string &error() const { return error_; }
  Machine &machine() { return *machine_; }

  const std::filesystem::path &VolumeFolder(size_t volume) const { return volume_folders_.at(volume); }
  void WriteFile(size_t volume, const std::string &path, std::string_view content);
  std::optional<std::string> ReadFile(size_t volume, const std::string &path) const;

  // Queues keys in the key-script notation of host/console.h; false (and error())
  // when the script is malformed.
  bool TypeKeys(std::string_view script);
  // Boots an image with its arguments; a failure to start sets error() and gives a
  // status of EFI_LOAD_ERROR.
  BootOutcome Boot(const std::filesystem::path &image, const std::vector<std::string> &arguments = {});
  void AdvanceClock(uint64_t milliseconds);

  std::vector<std::string> Screen() const;
  std::string Transcript() const;

  std::optional<std::vector<uint8_t>> Variable(const std::u16string &name, const EFI_GUID &guid,
                                               uint32_t *attributes = nullptr) const;
  EFI_STATUS SetVariable(const std::u16string &name, const EFI_GUID &guid, uint32_t attributes,
                         const std::vector<uint8_t> &data);

  // Powers the machine off and on: the same folders and variable file, a new core.
  bool Restart();

 private:
  bool Assemble();

  TestMachineOptions options_;
  std::filesystem::path top_;
  std::vector<std::filesystem::path> volume_folders_;
  MachineDescription description_;
  std::unique_ptr<Machine> machine_;
  std::string error_;
};

}  // namespace host
