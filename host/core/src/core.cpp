// host::Core: the tables, the active-core pointer, and booting host files.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "core_impl.h"
#include "device_path_match.h"
#include "tpl_rules.h"

namespace host {
namespace {

// Core's constructor sets g_active before it builds the Impl and g_active_impl after. Code run
// while the Impl is being built must therefore not go through ActiveCore: the check in Current
// would pass with the Impl pointer still null.
Core *g_active = nullptr;
Core::Impl *g_active_impl = nullptr;

// One byte becomes one UCS-2 unit. The loop variable is unsigned so that byte 0xC3 widens to
// 0x00C3 and not to 0xFFC3; a two-byte UTF-8 letter therefore shows as two characters.
std::u16string Widen(const std::string &text) {
  std::u16string wide;
  for (unsigned char c : text) wide.push_back(c);  // host paths are shown, not decoded
  return wide;
}

}  // namespace

Core::Impl &ActiveCore() {
  Core::Current();  // aborts with a message when no core is active
  return *g_active_impl;
}

// Members are built in the order the class declares them, whatever this list says. Each service
// receives the Impl while later ones do not exist yet, so its constructor may use only what is
// declared before it; memory comes ahead of events.
Core::Impl::Impl(Core &owner, const CoreOptions &opts)
    : core(owner),
      options(opts),
      vendor(opts.firmware_vendor),
      events(*this, opts.virtual_clock),
      handles(*this),
      drivers(*this),
      images(*this) {
  FillBootServices();
  FillPlatformRuntime(&platform_runtime);
  EFI_SYSTEM_TABLE &st = system_table;
  st.Hdr.Signature = EFI_SYSTEM_TABLE_SIGNATURE;
  st.Hdr.Revision = EFI_SPECIFICATION_VERSION;
  st.Hdr.HeaderSize = sizeof(EFI_SYSTEM_TABLE);
  // Points into the vendor member's own buffer, so that string must not be changed while the table
  // is in use.
  st.FirmwareVendor = vendor.data();
  st.FirmwareRevision = opts.firmware_revision;
  st.RuntimeServices = &platform_runtime;
  st.BootServices = &boot_services;
  UpdateCrc(&st.Hdr);
}

// Destruction runs in reverse order of declaration: images goes first, while drivers, handles,
// events and memory still exist for it.
Core::Impl::~Impl() = default;

// The CRC field lies inside the range it covers, so it is zeroed first; otherwise the result would
// depend on the previous value.
void Core::Impl::UpdateCrc(EFI_TABLE_HEADER *header) {
  header->CRC32 = 0;
  header->CRC32 = Crc32(header, header->HeaderSize);
}

// The file bytes and the path built here are locals, gone once this returns. A file that cannot be
// opened for any reason gives EFI_NOT_FOUND.
EFI_STATUS Core::Impl::LoadHostFile(const std::string &host_path, EFI_DEVICE_PATH_PROTOCOL *device_path,
                                    EFI_HANDLE *image) {
  std::ifstream file(host_path, std::ios::binary);
  if (!file) return EFI_NOT_FOUND;
  std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<UINT8> own_path;
  if (device_path == nullptr) {
    // Without a slash find_last_of gives npos, and adding 1 wraps to 0, so "app.so" is kept whole;
    // "/tmp/app.so" is cut at index 5.
    std::string name = host_path.substr(host_path.find_last_of('/') + 1);
    own_path = MakeFilePath(Widen(name));
    device_path = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(own_path.data());
  }
  return images.Load(FALSE, images.PlatformImage(), device_path, bytes.data(), bytes.size(), image);
}

Core::Core(const CoreOptions &options) {
  if (g_active != nullptr) {
    std::fprintf(stderr, "host core: a second core while one is active\n");
    std::abort();
  }
  g_active = this;
  impl_ = new Impl(*this, options);
  g_active_impl = impl_;
}

Core::~Core() {
  // Images unloaded now may still call in from their destructors.
  delete impl_;
  // Cleared only after the delete, and clearing them lets a later Core be created in the same
  // process.
  g_active = nullptr;
  g_active_impl = nullptr;
}

Core &Core::Current() {
  if (g_active == nullptr) {
    std::fprintf(stderr, "host core: a boot service was called with no core active\n");
    std::abort();
  }
  return *g_active;
}

EFI_SYSTEM_TABLE *Core::SystemTable() { return &impl_->system_table; }
EFI_BOOT_SERVICES *Core::BootServices() { return &impl_->boot_services; }

// The caller's table is completed in place and its address kept, so it must stay valid as long as
// the system table is used. The system table's CRC covers that pointer and has to follow.
void Core::SetRuntimeServices(EFI_RUNTIME_SERVICES *rt) {
  impl_->FillPlatformRuntime(rt);
  impl_->system_table.RuntimeServices = rt;
  UpdateSystemTableCrc();
}

void Core::UpdateSystemTableCrc() { impl_->UpdateCrc(&impl_->system_table.Hdr); }

uint64_t Core::Now() const { return impl_->events.Now(); }
uint64_t Core::StalledTime() const { return impl_->events.Stalled(); }
void Core::AdvanceClock(uint64_t ticks_100ns) { impl_->events.Advance(ticks_100ns); }

int Core::AddPollHook(std::function<void()> hook) { return impl_->events.AddPollHook(std::move(hook)); }
void Core::RemovePollHook(int id) { impl_->events.RemovePollHook(id); }
void Core::Poll() { impl_->events.Poll(); }

// The caller address is passed in because it must be taken in the runtime service itself. A new
// RuntimeService value would fall under the time rule until given its own case.
bool Core::RuntimeCallAllowed(RuntimeService kind, const char *service, const void *caller) const {
  return TplAllows(kind == RuntimeService::kVariable ? TplRule::kRuntimeVariable : TplRule::kRuntimeTime, service,
                   caller);
}

void Core::RequestReset(const ResetRequest &request) {
  if (impl_->landings.empty()) {
    std::fprintf(stderr, "host core: reset (type %u, status 0x%llx) outside a boot\n",
                 static_cast<unsigned>(request.type), static_cast<unsigned long long>(request.status));
    std::abort();
  }
  // Copied before the jump, as the request may live in one of the frames about to be dropped.
  impl_->pending_reset = request;
  longjmp(impl_->landings.back()->jump, 1);
}

// Points into the core; the next Boot or LoadDriver clears it, so copy what must last.
const ResetRequest *Core::LastReset() const { return impl_->pending_reset ? &*impl_->pending_reset : nullptr; }

// Runs start(image) with a landing for resets; true when it ended in one.
static bool StartWithLanding(Core::Impl &impl, EFI_HANDLE image, EFI_STATUS *status) {
  // The landing lives in this frame, which stays active while the image runs. Depth and event mark
  // are taken before the start, so they describe the state to go back to.
  Core::Impl::ResetLanding landing{};
  landing.image_depth = impl.images.RunningDepth();
  landing.events = impl.events.Here();
  impl.landings.push_back(&landing);
  bool reset = false;
  // RequestReset comes back here with 1. The local reset is written only after that return, so its
  // value is well defined despite the jump. *status is not updated on this path.
  if (setjmp(landing.jump) == 0) {
    *status = impl.images.Start(image, nullptr, nullptr);
  } else {
    // Everything started under this landing is over.
    impl.images.AbandonAbove(landing.image_depth);
    impl.events.ReturnTo(landing.events);
    reset = true;
  }
  // Must run on both paths: RequestReset takes an empty list to mean that no boot is running.
  impl.landings.pop_back();
  return reset;
}

EFI_STATUS Core::Boot(const std::string &host_path, const std::u16string &load_options,
                      EFI_DEVICE_PATH_PROTOCOL *device_path, ResetRequest *reset) {
  impl_->pending_reset.reset();
  EFI_HANDLE image = nullptr;
  EFI_STATUS status = impl_->LoadHostFile(host_path, device_path, &image);
  if (EFI_ERROR(status)) return status;
  if (!load_options.empty()) {
    Image *record = impl_->images.Find(image);
    // In bytes, with the terminator: u"-v" gives (2 + 1) * 2 = 6.
    const UINTN size = (load_options.size() + 1) * sizeof(char16_t);
    void *options = impl_->memory.PoolCopy(load_options.c_str(), size);
    if (options == nullptr) {
      // The image is loaded but not started, so it has to be removed here.
      impl_->images.Unload(image);
      return EFI_OUT_OF_RESOURCES;
    }
    // A second pointer to the allocation, apart from the loaded-image structure, which the image
    // can overwrite.
    record->owned_load_options = options;
    record->loaded.LoadOptions = options;
    record->loaded.LoadOptionsSize = static_cast<UINT32>(size);
  }
  if (StartWithLanding(*impl_, image, &status)) {
    if (reset != nullptr) *reset = *impl_->pending_reset;
    return impl_->pending_reset->status;
  }
  return status;
}

EFI_STATUS Core::LoadDriver(const std::string &host_path, EFI_HANDLE *image_handle) {
  impl_->pending_reset.reset();
  if (image_handle != nullptr) *image_handle = nullptr;
  EFI_HANDLE image = nullptr;
  EFI_STATUS status = impl_->LoadHostFile(host_path, nullptr, &image);
  if (EFI_ERROR(status)) return status;
  if (StartWithLanding(*impl_, image, &status)) return EFI_ABORTED;
  // After the start the handle may be stale, so it serves only as a lookup key: Find returns null
  // when the image did not stay.
  if (image_handle != nullptr && impl_->images.Find(image) != nullptr) *image_handle = image;
  return status;
}

void Core::SignalEventGroup(const EFI_GUID &group) { impl_->events.SignalGroup(group); }

EFI_HANDLE Core::PlatformImageHandle() const { return impl_->images.PlatformImage(); }
const std::string &Core::LastImageLoadError() const { return impl_->images.LastLoadError(); }

std::map<uint32_t, uint64_t> Core::PageCounts() const { return impl_->memory.PageCounts(); }
std::map<uint32_t, uint64_t> Core::PageCountsAtLastMap() const { return impl_->memory.PageCountsAtLastMap(); }
WatchdogState Core::Watchdog() const { return impl_->watchdog; }

}  // namespace host
