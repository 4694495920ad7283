/*
 * Builds a hosted machine from its description and runs images on it. Assemble fills a Parts step
 * by step, the core first and the described drivers near the end, and gives up at the first
 * failure, leaving the Parts destructor to undo what was made. Boot turns a host file into a
 * device path and load options, hands them to the core and sorts the result into an outcome.
 * During a headless boot the transcript sink and the poll hook share quiet_since: output restarts
 * the quiet time, and the hook ends the boot when it grows too long.
 */
#include "host/machine.h"

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

#include "efi/protocol/device_path.h"
#include "efi/protocol/simple_text_input.h"
#include "efi/protocol/simple_text_output.h"
#include "host/firmware_volume.h"
#include "host/hob_list.h"
#include "host/launch.h"
#include "host/pci.h"
#include "host/smbios_tables.h"
#include "host/ucs2_text.h"
#include "host/hii.h"
#include "host/unicode_collation.h"

namespace host {

namespace {

// The core's clock counts in units of 100 ns, so the usual idle limit of 3000 ms is 30,000,000
// ticks.
constexpr uint64_t kTicksPerMs = 10000;

// The consoles of the system table, which a booted image may replace with its own.
struct TableConsoles {
  EFI_HANDLE in_handle;
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL *in;
  EFI_HANDLE out_handle;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out;
  EFI_HANDLE err_handle;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *err;
};

// Copies handles and pointers only; the consoles themselves must still exist when RestoreConsoles
// puts them back.
TableConsoles SaveConsoles(const EFI_SYSTEM_TABLE &table) {
  return {table.ConsoleInHandle, table.ConIn, table.ConsoleOutHandle, table.ConOut, table.StandardErrorHandle,
          table.StdErr};
}

void RestoreConsoles(Core &core, const TableConsoles &saved) {
  EFI_SYSTEM_TABLE *table = core.SystemTable();
  table->ConsoleInHandle = saved.in_handle;
  table->ConIn = saved.in;
  table->ConsoleOutHandle = saved.out_handle;
  table->ConOut = saved.out;
  table->StandardErrorHandle = saved.err_handle;
  table->StdErr = saved.err;
  // The checksum covers the header that holds it, so the field must be zero while it is computed.
  // Without the new value the table would carry a checksum that no longer fits its contents.
  table->Hdr.CRC32 = 0;
  core.BootServices()->CalculateCrc32(table, table->Hdr.HeaderSize, &table->Hdr.CRC32);
}

// The "FILE:LINE: " prefix of errors that a setting of the description causes, such as
// "lab.machine:7: ".
std::string At(const MachineDescription &description, int line) {
  return description.file_name + ":" + std::to_string(line) + ": ";
}

// Opened in binary, so the bytes arrive unchanged: the function reads hand-off block data as well
// as key scripts.
bool ReadText(const std::filesystem::path &file, std::string *text, std::string *error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    *error = file.string() + ": " + std::strerror(errno);
    return false;
  }
  std::stringstream content;
  content << in.rdbuf();
  *text = content.str();
  return true;
}

// The bytes of a device path up to (not including) its end node.
std::vector<uint8_t> DevicePathBody(const EFI_DEVICE_PATH_PROTOCOL *path) {
  const uint8_t *start = reinterpret_cast<const uint8_t *>(path);
  const uint8_t *node = start;
  // Steps from node to node by the length each one states, reading single bytes because nodes need
  // not be aligned.
  for (;;) {
    uint16_t length = static_cast<uint16_t>(node[2] | (node[3] << 8));
    // A length counts the node's own 4-byte header; a smaller one could not lead to a next node,
    // and zero would loop forever, so the walk stops there.
    if (node[0] == END_DEVICE_PATH_TYPE || length < 4) break;
    node += length;
  }
  return std::vector<uint8_t>(start, node);
}

// The volume path followed by a file-path node naming the image, and the end node.
std::vector<uint8_t> ImageDevicePath(const EFI_DEVICE_PATH_PROTOCOL *volume, const std::u16string &name) {
  std::vector<uint8_t> path = DevicePathBody(volume);
  // The length covers the header and the name with its closing zero. For \app.so, 7 characters,
  // that is 4 + 8 * 2 = 20, stored low byte first as 0x14, 0x00.
  size_t length = SIZE_OF_FILEPATH_DEVICE_PATH + (name.size() + 1) * sizeof(char16_t);
  uint8_t header[4] = {MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP, static_cast<uint8_t>(length & 0xFF),
                       static_cast<uint8_t>(length >> 8)};
  path.insert(path.end(), header, header + 4);
  const uint8_t *text = reinterpret_cast<const uint8_t *>(name.c_str());
  path.insert(path.end(), text, text + (name.size() + 1) * sizeof(char16_t));
  const uint8_t end[4] = {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0};
  path.insert(path.end(), end, end + 4);
  return path;
}

}  // namespace

// Owns all that the machine is made of. The pointers start out null, so a Parts abandoned halfway
// through Assemble can be destroyed like a full one. The object must stay at one address, because
// the console's sink and the poll hook hold a plain pointer to it.
struct Machine::Parts {
  MachineDescription description;
  MachineOptions options;
  std::unique_ptr<Core> core;
  std::unique_ptr<Runtime> runtime;
  std::unique_ptr<Console> console;
  std::unique_ptr<Storage> storage;
  std::unique_ptr<UnicodeCollation> collation;
  std::unique_ptr<Hii> hii;
  // By name, so that cards naming the same switch meet on it. The pointers are shared with callers
  // of NetworkSwitch, whose copy keeps a switch alive after the machine is gone.
  std::map<std::string, std::shared_ptr<VirtualSwitch>> switches;
  std::vector<std::unique_ptr<NetworkCard>> cards;
  std::unique_ptr<PciPlatform> pci;
  std::unique_ptr<CpuIo2> cpu_io;
  std::vector<std::unique_ptr<SerialPort>> serial_ports;
  std::vector<std::filesystem::path> serial_links;  // made for pty ports, removed at the end
  // Runs parallel to description.volumes: Boot uses one index for both, so a volume must not be
  // skipped when handles are added.
  std::vector<EFI_HANDLE> volumes;
  std::unique_ptr<SmbiosTables> smbios;
  std::unique_ptr<HobList> hand_off_blocks;
  std::vector<std::unique_ptr<FirmwareVolume>> firmware_volumes;
  // Negative until Assemble adds the hook as its last step; the destructor removes it only then.
  int poll_hook = -1;
  // True only while Boot is inside the core, so that time passing between boots cannot end
  // anything.
  bool booting = false;
  // Tells a reset requested by WatchForIdle from one the image asked for.
  bool ending_for_keys = false;
  uint64_t quiet_since = 0;  // the waiting time of the last output, or of the script's end

  // The core's time but for stalls: an image that pauses on purpose (a countdown's
  // second) is busy, not waiting for keys.
  uint64_t WaitingTime() const { return core->Now() - core->StalledTime(); }

  // Takes the parts down explicitly, users before what they use, rather than by member order.
  // Resetting a pointer that is still null does nothing, which is what makes this work for a
  // failed Assemble too.
  ~Parts() {
    // First of all, since the hook looks at the console, which goes away further down.
    if (poll_hook >= 0) core->RemovePollHook(poll_hook);
    firmware_volumes.clear();
    hand_off_blocks.reset();
    smbios.reset();
    // The links go while the ports are still open, so none is left pointing to a pty that has
    // closed.
    for (const std::filesystem::path &link : serial_links) {
      std::error_code ignored;
      std::filesystem::remove(link, ignored);
    }
    serial_ports.clear();
    cpu_io.reset();
    pci.reset();
    // The cards go before the HII database: their drivers' Stop still withdraws forms.
    cards.clear();
    hii.reset();
    collation.reset();
    storage.reset();
    // Before the core: text the console still shows while closing passes through the sink, which
    // reads the core's clock.
    console.reset();
    runtime.reset();
    core.reset();
  }

  // The cards sit on the PCI root after the SATA controller, one device each.
  bool AddNetworkCards(std::string *error) {
    uint8_t device = 2;
    for (const MachineDescription::Network &network : description.networks) {
      std::unique_ptr<NetworkLink> link;
      if (network.kind == MachineDescription::Network::Kind::kSwitch) {
        // The first card naming a switch creates an empty entry, and the reference lets the next
        // line fill it in place; later cards find it filled and connect to the same switch.
        std::shared_ptr<VirtualSwitch> &shared = switches[network.switch_name];
        if (!shared) shared = VirtualSwitch::Create();
        link = shared->Connect();
      } else {
        std::string problem;
        link = OpenTapInNamespace(network.netns, network.device, &problem);
        if (!link) {
          *error = At(description, network.line) + problem;
          return false;
        }
      }
      NetworkCardOptions card_options;
      // The first card is device 2 and gets a last byte of 0x54 + 2 = 0x56, the second 0x57. The
      // counter moves for cards with a given address too, so setting one card's address does not
      // change another's. It must be read here before the increment below.
      card_options.mac = network.mac_given ? network.mac : MacAddress{0x52, 0x54, 0x00, 0x12, 0x34, static_cast<uint8_t>(0x54 + device)};
      card_options.mtu = network.mtu;
      card_options.pci_device = device++;
      auto card = std::make_unique<NetworkCard>(*core, std::move(link), card_options);
      if (EFI_ERROR(card->status())) {
        *error = At(description, network.line) + "network card could not be installed: " + StatusText(card->status());
        return false;
      }
      cards.push_back(std::move(card));
    }
    return true;
  }

  // The ports are numbered from 0 in the order listed (the UID of their ACPI node).
  bool AddSerialPorts(std::string *error) {
    for (const MachineDescription::Serial &entry : description.serial_ports) {
      std::string problem;
      // The size before the new port is added is its number: 0 for the first, 1 for the second.
      auto port = SerialPort::Create(*core, entry.settings, static_cast<uint32_t>(serial_ports.size()), &problem);
      if (!port) {
        *error = At(description, entry.line) + "serial port: " + problem;
        return false;
      }
      if (!entry.settings.link.empty()) {
        std::error_code failed;
        // Only a symbolic link, such as one left by an earlier run, is replaced. An ordinary file
        // of that name stays, and creating the link then fails with an error.
        if (std::filesystem::is_symlink(entry.settings.link, failed)) std::filesystem::remove(entry.settings.link, failed);
        std::filesystem::create_symlink(port->pty_name(), entry.settings.link, failed);
        if (failed) {
          *error = At(description, entry.line) + "serial link " + entry.settings.link.string() + ": " + failed.message();
          return false;
        }
        // Noted only once the link is made, so the destructor does not remove a path this machine
        // did not create.
        serial_links.push_back(entry.settings.link);
      }
      serial_ports.push_back(std::move(port));
    }
    return true;
  }

  // The host's own tables unless the description says otherwise; a host without them (or
  // whose tables only root may read) has none unless "smbios host" asks for them.
  bool AddSmbiosTables(std::string *error) {
    using Kind = MachineDescription::Smbios::Kind;
    smbios = std::make_unique<SmbiosTables>(*core);
    std::vector<MachineDescription::Smbios> sources = description.smbios;
    bool asked = !sources.empty();
    // Stands for the default: the host's tables, with no line in the description to blame.
    if (!asked) sources.push_back({Kind::kHost, {}, 0});
    for (const MachineDescription::Smbios &entry : sources) {
      // Adds nothing, but its presence in the list has already kept the host's tables from being
      // tried.
      if (entry.kind == Kind::kNone) continue;
      SmbiosSource source;
      std::string problem;
      bool read = entry.kind == Kind::kHost ? ReadHostSmbios(&source, &problem)
                                            : ReadSmbiosDump(entry.dump, &source, &problem);
      // A host without readable tables is passed over only when nobody asked for them. Tables that
      // were read must still publish, asked for or not.
      if (!read && !asked) continue;
      // A reader may fail without giving a reason; the error then still says something.
      if (!read && problem.empty()) problem = "the host has no SMBIOS tables";
      if (!read || !smbios->Publish(source, &problem)) {
        *error = At(description, entry.line) + problem;
        return false;
      }
    }
    return true;
  }

  // The PCI functions and the root bridges above them, and the processor's I/O, which
  // share one I/O space.
  bool AddPciAndCpuIo(std::string *error) {
    const MachineDescription::Pci &setting = description.pci;
    // Made even if neither part below is wanted, and handed to both when they are, so that root
    // bridge and processor I/O reach the same ports.
    auto io = std::make_shared<IoSpace>();
    if (setting.source != MachineDescription::Pci::Source::kNone) {
      std::vector<PciFunctionImage> functions;
      std::string problem;
      bool loaded = setting.source == MachineDescription::Pci::Source::kHost
                        ? ReadHostPciImages("/sys/bus/pci/devices", &functions, &problem)
                        : LoadSavedPciImages(setting.images, &functions, &problem);
      if (!loaded) {
        *error = At(description, setting.line) + problem;
        return false;
      }
      pci = std::make_unique<PciPlatform>(*core, std::move(functions), io);
      if (EFI_ERROR(pci->status())) {
        *error = At(description, setting.line) + "PCI could not be installed: " + StatusText(pci->status());
        return false;
      }
    }
    // Independent of the PCI setting: CPU I/O 2 can be installed with no PCI functions present.
    if (description.cpu_io) {
      cpu_io = std::make_unique<CpuIo2>(*core, io);
      if (EFI_ERROR(cpu_io->status())) {
        *error = "CPU I/O 2 could not be installed: " + StatusText(cpu_io->status());
        return false;
      }
    }
    return true;
  }

  // The hand-off block list first (a volume's driver reads it at its entry), then each
  // firmware volume and the driver started from it.
  bool AddFirmwareVolumes(std::string *error) {
    if (!description.hand_off_blocks.empty()) {
      hand_off_blocks = std::make_unique<HobList>();
      for (const MachineDescription::HandOffBlock &block : description.hand_off_blocks) {
        std::string data;
        if (!ReadText(block.data, &data, error)) {
          *error = At(description, block.line) + *error;
          return false;
        }
        EFI_GUID name;
        // Both sides hold the GUID in stored form, so the 16 bytes are copied without reordering.
        std::memcpy(&name, block.name.data(), sizeof name);
        if (!hand_off_blocks->AddGuidExtension(name, std::vector<uint8_t>(data.begin(), data.end()))) {
          *error = At(description, block.line) + "hand-off block " + block.data.string() + ": too large for a block";
          return false;
        }
      }
      // Installed once, after the last block has been added and before a volume's driver can look
      // for it.
      EFI_STATUS status = hand_off_blocks->Install(*core);
      if (EFI_ERROR(status)) {
        *error = "the hand-off block list could not be installed: " + StatusText(status);
        return false;
      }
    }
    for (const MachineDescription::FirmwareVolume &entry : description.firmware_volumes) {
      std::string problem;
      std::unique_ptr<FirmwareVolume> volume = FirmwareVolume::Open(*core, entry.file.string(), &problem);
      if (!volume) {
        *error = At(description, entry.line) + problem;
        return false;
      }
      // Taken before the move and still good after it, because moving the pointer leaves the
      // volume where it is. The volume is stored before its driver starts, so a failure there is
      // cleaned up by the destructor.
      FirmwareVolume &opened = *volume;
      firmware_volumes.push_back(std::move(volume));
      if (entry.driver.empty()) continue;
      std::error_code ignored;
      // Checked here so that a missing file is reported as such and not as a load status.
      if (!std::filesystem::is_regular_file(entry.driver, ignored)) {
        *error = At(description, entry.line) + "driver " + entry.driver.string() + ": no such file";
        return false;
      }
      EFI_GUID file;
      std::memcpy(&file, entry.driver_file.data(), sizeof file);
      EFI_STATUS status = opened.StartDriver(entry.driver.string(), file, nullptr);
      if (EFI_ERROR(status)) {
        *error = At(description, entry.line) + "driver " + entry.driver.string() + ": " + StatusText(status);
        return false;
      }
    }
    return true;
  }

  // Headless: a boot that only waits for keys the script no longer has ends.
  void WatchForIdle() {
    // Nothing to do outside a boot, with the limit switched off, or once the end has been
    // requested; the last test keeps the reset from being requested again.
    if (!booting || options.idle_limit_ms == 0 || ending_for_keys) return;
    uint64_t now = WaitingTime();
    if (!console->ScriptUsedUp()) {
      // While keys remain the quiet time keeps restarting, so the limit counts from the end of the
      // script at the earliest.
      quiet_since = now;
      return;
    }
    // With a limit of 3000 ms, a script used up at tick 50,000,000 and last output at 60,000,000,
    // the boot ends at the first poll from 90,000,000 on.
    if (now - quiet_since < options.idle_limit_ms * kTicksPerMs) return;
    ending_for_keys = true;
    // A reset takes control away from an image that would otherwise not return. Boot sees
    // ending_for_keys and does not report it as the image's own shutdown.
    core->RequestReset({EfiResetShutdown, EFI_TIMEOUT, u""});
  }
};

Machine::Machine(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
// Defined here, where Parts is a complete type, as unique_ptr needs in order to delete it; the
// header only declares Parts.
Machine::~Machine() = default;

std::unique_ptr<Machine> Machine::Assemble(const MachineDescription &description, const MachineOptions &options,
                                           std::string *error) {
  // Held locally until the very end, so each early return below destroys the parts made so far.
  auto parts = std::make_unique<Parts>();
  Parts &p = *parts;
  p.description = description;
  p.options = options;
  bool headless = options.console == ConsoleBackend::kHeadless;

  CoreOptions core_options;
  // Headless runs go by the virtual clock, which is also what the idle limit is measured on; the
  // terminal does not use it.
  core_options.virtual_clock = headless;
  p.core = std::make_unique<Core>(core_options);

  RuntimeOptions runtime_options;
  runtime_options.variable_file = description.variable_file.string();
  p.runtime = Runtime::Create(*p.core, runtime_options, error);
  if (!p.runtime) return nullptr;

  ConsoleOptions console_options;
  console_options.backend = options.console;
  console_options.columns = static_cast<uint32_t>(description.columns);
  console_options.rows = static_cast<uint32_t>(description.rows);
  console_options.pointer = description.pointer;
  // Stays valid when parts moves into the Machine, since only the owning pointer moves and not the
  // object.
  Parts *self = &p;
  console_options.transcript_sink = [self](std::string_view text) {
    // Output counts as activity even when the caller gave no sink to pass it to.
    self->quiet_since = self->WaitingTime();
    if (self->options.transcript_sink) self->options.transcript_sink(text);
  };
  p.console = Console::Create(*p.core, console_options, error);
  if (!p.console) return nullptr;
  // Key scripts are for the headless console only; on a terminal both sources are ignored.
  if (headless) {
    std::string script;
    // A script in the options replaces the description's, even an empty one, which means no keys
    // at all.
    if (options.key_script) {
      script = *options.key_script;
    } else if (!description.key_script.empty() && !ReadText(description.key_script, &script, error)) {
      return nullptr;
    }
    std::string problem;
    if (!script.empty() && !p.console->LoadKeyScript(script, &problem)) {
      *error = (options.key_script ? std::string("key script") : description.key_script.string()) + ": " + problem;
      return nullptr;
    }
  }

  EFI_BOOT_SERVICES *bs = p.core->BootServices();
  p.storage = std::make_unique<Storage>(bs);
  for (const MachineDescription::Volume &volume : description.volumes) {
    EFI_HANDLE handle = nullptr;
    std::string problem;
    if (EFI_ERROR(p.storage->AddVolume({volume.folder, volume.read_only, volume.label}, &handle, &problem))) {
      *error = At(description, volume.line) + problem;
      return nullptr;
    }
    p.volumes.push_back(handle);
  }
  for (const MachineDescription::Disk &disk : description.disks) {
    std::string problem;
    if (EFI_ERROR(p.storage->AddDisk({disk.image, disk.read_only}, nullptr, &problem))) {
      *error = At(description, disk.line) + problem;
      return nullptr;
    }
  }
  p.collation = std::make_unique<UnicodeCollation>(bs);
  if (EFI_ERROR(p.collation->status())) {
    *error = "Unicode Collation could not be installed: " + StatusText(p.collation->status());
    return nullptr;
  }
  // Before the network cards, whose drivers keep forms in the HII database; the destructor takes
  // the two down the other way round.
  p.hii = InstallHii(*p.core);
  if (p.hii == nullptr) {
    *error = "HII Database and HII String could not be installed";
    return nullptr;
  }
  if (!p.AddNetworkCards(error)) return nullptr;
  if (!p.AddSerialPorts(error)) return nullptr;
  if (!p.AddSmbiosTables(error)) return nullptr;
  if (!p.AddPciAndCpuIo(error)) return nullptr;
  // After the devices, because this step may already start drivers, and these can then find the
  // devices at their entry.
  if (!p.AddFirmwareVolumes(error)) return nullptr;

  for (const MachineDescription::Driver &driver : description.drivers) {
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(driver.image, ignored)) {
      *error = At(description, driver.line) + "driver " + driver.image.string() + ": no such file";
      return nullptr;
    }
    EFI_STATUS status = p.core->LoadDriver(driver.image.string(), nullptr);
    if (EFI_ERROR(status)) {
      *error = At(description, driver.line) + "driver " + driver.image.string() + ": " + StatusText(status);
      // For these two statuses the core's loader has a fuller reason, which is added in
      // parentheses.
      if (status == EFI_LOAD_ERROR || status == EFI_UNSUPPORTED) *error += " (" + p.core->LastImageLoadError() + ")";
      return nullptr;
    }
  }
  // As a boot manager does before booting: let every driver bind to what it supports.
  if (!description.drivers.empty() || !description.firmware_volumes.empty()) {
    UINTN count = 0;
    EFI_HANDLE *handles = nullptr;
    if (!EFI_ERROR(bs->LocateHandleBuffer(AllHandles, nullptr, nullptr, &count, &handles))) {
      // TRUE connects the controllers below each handle as well. The results are ignored, because
      // a handle that no driver supports is normal here and no reason to refuse the machine.
      for (UINTN i = 0; i < count; ++i) bs->ConnectController(handles[i], nullptr, nullptr, TRUE);
      // The handle buffer comes from pool and belongs to the caller.
      bs->FreePool(handles);
    }
  }

  // Added last, and only for headless machines: a boot on the terminal may wait for its user
  // without limit.
  if (headless) p.poll_hook = p.core->AddPollHook([self] { self->WatchForIdle(); });
  // The constructor is private, out of make_unique's reach.
  return std::unique_ptr<Machine>(new Machine(std::move(parts)));
}

Core &Machine::core() { return *parts_->core; }
std::shared_ptr<VirtualSwitch> Machine::NetworkSwitch(const std::string &name) const {
  // Uses find and not the subscript, which would add an empty entry for an unknown name.
  auto found = parts_->switches.find(name);
  return found == parts_->switches.end() ? nullptr : found->second;
}
Runtime &Machine::runtime() { return *parts_->runtime; }
Console &Machine::console() { return *parts_->console; }
const MachineDescription &Machine::description() const { return parts_->description; }
const std::vector<EFI_HANDLE> &Machine::volume_handles() const { return parts_->volumes; }

bool Machine::Boot(const std::filesystem::path &image, const std::vector<std::string> &arguments,
                   BootOutcome *outcome, std::string *error) {
  Parts &p = *parts_;
  std::error_code failure;
  // Resolves links and ".." so that the comparison with the volume folders is between real paths;
  // it fails if the file does not exist.
  std::filesystem::path file = std::filesystem::canonical(image, failure);
  if (failure || !std::filesystem::is_regular_file(file, failure)) {
    *error = "image " + image.string() + ": no such file";
    return false;
  }

  // An image in a volume folder is that volume's file, named from its root.
  std::u16string name;
  std::vector<uint8_t> device_path;
  // The first volume that holds the image and yields a device path wins, which ends the loop.
  for (size_t i = 0; i < p.description.volumes.size() && device_path.empty(); ++i) {
    std::filesystem::path folder = std::filesystem::weakly_canonical(p.description.volumes[i].folder, failure);
    std::filesystem::path relative = file.lexically_relative(folder);
    // For /m/fs0/tools/app.so, the folder /m/fs0 gives tools/app.so and then \tools\app.so, while
    // /m/fs1 gives a path starting with ".." and is passed over.
    if (failure || relative.empty() || *relative.begin() == "..") continue;
    std::string inner;
    for (const auto &part : relative) inner += "\\" + part.string();
    void *volume_path = nullptr;
    if (!Utf8ToUcs2(inner, &name) ||
        EFI_ERROR(p.core->BootServices()->HandleProtocol(p.volumes[i], &gEfiDevicePathProtocolGuid, &volume_path)))
      continue;
    device_path = ImageDevicePath(static_cast<EFI_DEVICE_PATH_PROTOCOL *>(volume_path), name);
  }
  // Without a volume the image gets no device path, and its bare file name opens the load options.
  if (device_path.empty() && !Utf8ToUcs2(file.filename().string(), &name)) {
    *error = "image " + image.string() + ": its name is not UTF-8 text UCS-2 can hold";
    return false;
  }
  std::u16string load_options;
  if (!BuildLoadOptions(name, arguments, &load_options)) {
    *error = "an argument of " + image.string() + " is not UTF-8 text UCS-2 can hold";
    return false;
  }

  *outcome = BootOutcome{};
  ResetRequest reset{};
  p.booting = true;
  p.ending_for_keys = false;
  // The quiet time starts with this boot; without this line, waiting left over from before could
  // end it at once.
  p.quiet_since = p.WaitingTime();
  // Saved before the image runs, as it may put its own consoles in the table.
  const TableConsoles consoles = SaveConsoles(*p.core->SystemTable());
  EFI_STATUS status =
      p.core->Boot(file.string(), load_options,
                   device_path.empty() ? nullptr : reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(device_path.data()),
                   &reset);
  p.booting = false;
  outcome->status = status;
  // A reset ends the image without its own clean-up: the next boot starts on the
  // platform's consoles, not on what the image had put in their place.
  if (p.core->LastReset() != nullptr) RestoreConsoles(*p.core, consoles);
  // Asked first, because ending for lack of keys is itself done by a reset; the outcome then
  // leaves reset unset.
  if (p.ending_for_keys) {
    outcome->ended_waiting_for_keys = true;
  } else if (p.core->LastReset() != nullptr) {
    outcome->reset = reset;
  }
  return true;
}

bool Machine::BootDescribed(BootOutcome *outcome, std::string *error) {
  const std::optional<MachineDescription::Boot> &boot = parts_->description.boot;
  if (!boot) {
    *error = parts_->description.file_name + ": the machine names nothing to boot";
    return false;
  }
  // Boot knows nothing of the description's lines, so the position of the boot setting is put in
  // front of its message here.
  if (!Boot(boot->image, boot->arguments, outcome, error)) {
    *error = At(parts_->description, boot->line) + *error;
    return false;
  }
  return true;
}

}  // namespace host
