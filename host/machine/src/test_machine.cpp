/*
 * Builds a throwaway hosted machine in its own temporary folder and drives it from a test. The
 * constructor turns the options into a description, which is kept so that a restart can assemble a
 * fresh machine over the same folders and variable file. Files can be placed in and read from the
 * volume folders directly, while keys, boots, screen text and variables go through the assembled
 * machine. Failures leave their text in error_, and the destructor removes the folder.
 */
#include "host/test_machine.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace host {

TestMachine::TestMachine(const TestMachineOptions &options) : options_(options) {
  char pattern[] = "/tmp/test-machine-XXXXXX";
  // mkdtemp replaces the X characters in place, so pattern must be a writable array. On failure
  // top_ stays empty and no machine is assembled.
  if (mkdtemp(pattern) == nullptr) {
    error_ = "no temporary folder for the machine";
    return;
  }
  top_ = pattern;
  description_.file_name = "test machine";
  description_.columns = static_cast<int>(options.columns);
  description_.rows = static_cast<int>(options.rows);
  description_.pointer = options.pointer;
  description_.variable_file = top_ / "machine.vars";
  for (size_t i = 0; i < options.volumes.size(); ++i) {
    // Volume i lives in folder "fs" plus i, so the second volume is fs1 under top_.
    std::filesystem::path folder = top_ / ("fs" + std::to_string(i));
    std::filesystem::create_directories(folder);
    volume_folders_.push_back(folder);
    description_.volumes.push_back({folder, options.volumes[i].read_only, options.volumes[i].label, 0});
  }
  // Disks and drivers are entered under the caller's own paths, not copied into top_.
  for (const std::filesystem::path &disk : options.disks) description_.disks.push_back({disk, false, 0});
  for (const std::filesystem::path &driver : options.drivers) description_.drivers.push_back({driver, 0});
  description_.networks = options.networks;
  // Saved images win over pci_host when both are given.
  if (!options.pci_images.empty()) {
    description_.pci.source = MachineDescription::Pci::Source::kSaved;
    description_.pci.images = options.pci_images;
  } else if (options.pci_host) {
    description_.pci.source = MachineDescription::Pci::Source::kHost;
  }
  description_.cpu_io = options.cpu_io;
  using SmbiosKind = MachineDescription::Smbios::Kind;
  for (const std::filesystem::path &dump : options.smbios_dumps) description_.smbios.push_back({SmbiosKind::kDump, dump, 0});
  if (options.smbios_dumps.empty()) description_.smbios.push_back({SmbiosKind::kNone, {}, 0});
  for (const SerialSettings &port : options.serial_ports) description_.serial_ports.push_back({port, 0});
  Assemble();
}

TestMachine::~TestMachine() {
  // The machine goes first, so that it is gone before its folders and variable file are deleted.
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  machine_.reset();
  std::error_code ignored;
  if (!top_.empty()) std::filesystem::remove_all(top_, ignored);
}

bool TestMachine::Assemble() {
  MachineOptions options;
  options.key_script = std::string();  // keys come from TypeKeys
  options.idle_limit_ms = options_.idle_limit_ms;
  machine_ = Machine::Assemble(description_, options, &error_);
  return machine_ != nullptr;
}

bool TestMachine::Restart() {
  // Destroys the old machine before building the new one, so the two never share the variable file
  // and volume folders.
  machine_.reset();
  return Assemble();
}

void TestMachine::WriteFile(size_t volume, const std::string &path, std::string_view content) {
  std::filesystem::path file = VolumeFolder(volume) / path;
  // Creates the missing folders in the path first, because ofstream does not.
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::optional<std::string> TestMachine::ReadFile(size_t volume, const std::string &path) const {
  std::ifstream in(VolumeFolder(volume) / path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

bool TestMachine::TypeKeys(std::string_view script) { return machine_->console().LoadKeyScript(script, &error_); }

BootOutcome TestMachine::Boot(const std::filesystem::path &image, const std::vector<std::string> &arguments) {
  BootOutcome outcome;
  // A boot that could not be carried out is reported as EFI_LOAD_ERROR in the outcome, with the
  // reason in error_.
  if (!machine_->Boot(image, arguments, &outcome, &error_)) outcome.status = EFI_LOAD_ERROR;
  return outcome;
}

// One millisecond is 10,000 steps of 100 ns, the unit of EFI timers, so 5 ms is passed on as
// 50,000.
void TestMachine::AdvanceClock(uint64_t milliseconds) { machine_->core().AdvanceClock(milliseconds * 10000); }

std::vector<std::string> TestMachine::Screen() const { return machine_->console().ScreenLines(); }
std::string TestMachine::Transcript() const { return machine_->console().Transcript(); }

std::optional<std::vector<uint8_t>> TestMachine::Variable(const std::u16string &name, const EFI_GUID &guid,
                                                          uint32_t *attributes) const {
  EFI_RUNTIME_SERVICES *rt = machine_->runtime().Table();
  UINTN size = 0;
  UINT32 found_attributes = 0;
  // Asks with a size of zero first: EFI_BUFFER_TOO_SMALL means the variable exists, and size then
  // holds the length for the second call.
  EFI_STATUS status = rt->GetVariable(name.c_str(), &guid, &found_attributes, &size, nullptr);
  if (status != EFI_BUFFER_TOO_SMALL && status != EFI_SUCCESS) return std::nullopt;
  std::vector<uint8_t> data(size);
  if (EFI_ERROR(rt->GetVariable(name.c_str(), &guid, &found_attributes, &size, data.data()))) return std::nullopt;
  if (attributes != nullptr) *attributes = found_attributes;
  return data;
}

EFI_STATUS TestMachine::SetVariable(const std::u16string &name, const EFI_GUID &guid, uint32_t attributes,
                                    const std::vector<uint8_t> &data) {
  return machine_->runtime().Table()->SetVariable(name.c_str(), &guid, attributes, data.size(), data.data());
}

}  // namespace host
