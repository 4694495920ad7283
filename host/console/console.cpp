// Creating the console device, installing it, and the platform side: polling, key
// delivery and the test view.
#include "console_impl.h"

namespace host {
namespace {

// Vendor GUID of the console's hardware device path node.
constexpr EFI_GUID kConsoleDeviceGuid =
    EFI_GUID_INIT(0x3f6a1c52, 0x8d0e, 0x4b7a, 0x9c, 0x41, 0x2e, 0x85, 0x6b, 0x17, 0xd0, 0x93);

// The core calls this whenever it checks an unsignalled key event, after its poll
// hooks ran: signalled exactly while keys wait, never left signalled by a key already
// read.
VOID EFIAPI OnWaitForKey(EFI_EVENT event, VOID *context) {
  auto *c = static_cast<Console::Impl *>(context);
  if (c->input.Pending()) c->core.BootServices()->SignalEvent(event);
}

// 80x25 and 80x50, then the larger grids of a graphics console (800x600 and 1024x768
// of 8x19 glyphs) that the machine's screen holds, then the screen's own size.
std::vector<console::TextMode> ModesFor(const ConsoleOptions &o, const console::Terminal *terminal) {
  // These two keep indexes 0 and 1 whatever the screen size; StartMode relies on that.
  std::vector<console::TextMode> modes = {{80, 25, true}, {80, 50, true}};
  for (const console::TextMode larger : {console::TextMode{100, 31, true}, console::TextMode{128, 40, true}})
    if (larger.columns <= o.columns && larger.rows <= o.rows) modes.push_back(larger);
  // The screen's own size is added only if it is new and at least 80x25. A 120x35 screen gets
  // 80x25, 80x50, 100x31 and 120x35; a 100x31 one gets no extra entry.
  bool listed = false;
  for (const console::TextMode &mode : modes) listed = listed || (mode.columns == o.columns && mode.rows == o.rows);
  if (!listed && o.columns >= 80 && o.rows >= 25) modes.push_back({o.columns, o.rows, true});
  // Modes that do not fit the terminal stay listed but unavailable, so the indexes do not shift.
  // Mode 0 is left available even in a smaller window.
  if (terminal != nullptr)
    for (size_t i = 1; i < modes.size(); ++i)
      modes[i].available = modes[i].columns <= terminal->Columns() && modes[i].rows <= terminal->Rows();
  return modes;
}

// The mode of the machine's own size when it is not a standard one (and is available).
uint32_t StartMode(const std::vector<console::TextMode> &modes, const ConsoleOptions &o) {
  // Starts after the two standard modes, so an 80x50 screen begins in mode 0.
  for (size_t i = 2; i < modes.size(); ++i)
    if (modes[i].columns == o.columns && modes[i].rows == o.rows && modes[i].available) return static_cast<uint32_t>(i);
  return 0;
}

// Writes a vendor node followed by the end node. Only the low length bytes are set: both sizes are
// below 256 and the record was zeroed when it was created.
void SetDevicePath(console::ConsoleDevicePath *p) {
  p->vendor.Header.Type = HARDWARE_DEVICE_PATH;
  p->vendor.Header.SubType = HW_VENDOR_DP;
  p->vendor.Header.Length[0] = sizeof(VENDOR_DEVICE_PATH);
  p->vendor.Guid = kConsoleDeviceGuid;
  p->end.Type = END_DEVICE_PATH_TYPE;
  p->end.SubType = END_ENTIRE_DEVICE_PATH_SUBTYPE;
  p->end.Length[0] = sizeof(EFI_DEVICE_PATH_PROTOCOL);
}

}  // namespace

void Console::Impl::Poll() {
  // A key notification may wait for an event, which polls again: the outer call
  // finishes the work.
  if (polling) return;
  polling = true;
  if (terminal) {
    // The keys are collected first and delivered afterwards; a nested poll from a key notification
    // returns at once.
    std::vector<EFI_KEY_DATA> keys;
    terminal->ReadKeys(&keys);
    for (const EFI_KEY_DATA &k : keys) Deliver(k);
    // A terminal's pointer appears only once the terminal reports a mouse. The call repeats on
    // later polls and relies on InstallPointer installing once.
    if (terminal->ReportsMouse()) console::InstallPointer(*this);
    for (const console::MouseReport &m : terminal->TakeMouse()) {
      // A null GetState means no pointer is installed, so the report is dropped.
      if (pointer.protocol.GetState == nullptr) continue;
      pointer_state.Report(m.column * console::kCountsPerCell, m.row * console::kCountsPerCell, m.left, m.right);
    }
    if (terminal->TakeResize()) Resized();
  }
  if (player) player->Step();
  polling = false;
}

// The common way in for keys from the terminal, the script player and PushKey.
void Console::Impl::Deliver(const EFI_KEY_DATA &key) { input.Arrive(key); }

// Stores the new size in the options first, because ModesFor builds its list from them.
void Console::Impl::Resized() {
  options.columns = terminal->Columns();
  options.rows = terminal->Rows();
  std::vector<console::TextMode> modes = ModesFor(options, terminal.get());
  // Mode 0 is the fallback: a 70x20 window is too small to be listed. Unlike StartMode, the search
  // includes the standard modes, so an 80x50 window selects mode 1.
  uint32_t current = 0;
  for (uint32_t i = 0; i < modes.size(); ++i)
    if (modes[i].available && modes[i].columns == options.columns && modes[i].rows == options.rows) current = i;
  screen->ChangeModes(std::move(modes), current);
  Shown();
}

// The screen holds the real state; this copies it to the Mode record that the output protocol
// points to, then redraws the terminal. It must run after a screen change or both keep old values.
void Console::Impl::Shown() {
  mode.MaxMode = static_cast<INT32>(screen->Modes().size());
  mode.Mode = static_cast<INT32>(screen->Mode());
  mode.Attribute = screen->Attribute();
  mode.CursorColumn = static_cast<INT32>(screen->CursorColumn());
  mode.CursorRow = static_cast<INT32>(screen->CursorRow());
  mode.CursorVisible = screen->CursorVisible() ? TRUE : FALSE;
  if (pointer.protocol.GetState != nullptr) console::UpdatePointerMode(*this);
  if (terminal) terminal->Show(*screen);
}

// Builds the device in dependency order: backend, screen, protocol records, events, installation,
// poll hook, and last the system table entries. Failures return null, and those found here write a
// message through error, which must not be null.
std::unique_ptr<Console> Console::Create(Core &core, const ConsoleOptions &options, std::string *error) {
  std::unique_ptr<Impl> c(new Impl(core, options));
  if (options.backend == ConsoleBackend::kTerminal) {
    c->terminal = console::Terminal::Open(error);
    if (!c->terminal) return nullptr;
  } else {
    c->transcript = std::make_unique<console::Transcript>(options.transcript_sink);
  }
  const auto modes = ModesFor(options, c->terminal.get());
  // The screen gets a plain pointer to the transcript, null for a terminal. Impl declares the
  // transcript before the screen, so it is destroyed after it.
  c->screen = std::make_unique<console::Screen>(modes, StartMode(modes, options), c->transcript.get());

  EFI_BOOT_SERVICES *bs = core.BootServices();
  console::InitTextOutput(&c->out.protocol);
  console::InitTextInput(&c->in.protocol);
  console::InitTextInputEx(&c->in_ex.protocol);
  // Protocol members receive only the protocol pointer; the owner stored beside it leads them back
  // to this Impl.
  c->out.owner = c->in.owner = c->in_ex.owner = c.get();
  c->out.protocol.Mode = &c->mode;
  // Each input protocol has its own event, both served by the same notification with the Impl as
  // context.
  if (EFI_ERROR(bs->CreateEvent(EVT_NOTIFY_WAIT, TPL_NOTIFY, OnWaitForKey, c.get(), &c->in.protocol.WaitForKey)) ||
      EFI_ERROR(
          bs->CreateEvent(EVT_NOTIFY_WAIT, TPL_NOTIFY, OnWaitForKey, c.get(), &c->in_ex.protocol.WaitForKeyEx))) {
    *error = "cannot create the console's key events";
    // When only the second creation failed, the first event exists and has to be closed.
    if (c->in.protocol.WaitForKey) bs->CloseEvent(c->in.protocol.WaitForKey);
    return nullptr;
  }
  SetDevicePath(&c->path);
  // The handle starts as null, so the firmware creates a new one that carries all four protocols.
  // The final null ends the argument list.
  if (EFI_ERROR(bs->InstallMultipleProtocolInterfaces(
          &c->handle, &gEfiSimpleTextInProtocolGuid, &c->in.protocol, &gEfiSimpleTextInputExProtocolGuid,
          &c->in_ex.protocol, &gEfiSimpleTextOutProtocolGuid, &c->out.protocol, &gEfiDevicePathProtocolGuid,
          &c->path, nullptr))) {
    *error = "cannot install the console's protocols";
    bs->CloseEvent(c->in.protocol.WaitForKey);
    bs->CloseEvent(c->in_ex.protocol.WaitForKeyEx);
    return nullptr;
  }
  if (c->transcript) {
    // The player sends keys through Deliver and movements straight to the pointer state. Its
    // callbacks hold the Impl's address, which stays the same when ownership passes to the
    // Console.
    c->player = std::make_unique<console::ScriptPlayer>(
        core, c->input, *c->transcript, options.wait_limit_ms,
        [impl = c.get()](const EFI_KEY_DATA &k) { impl->Deliver(k); }, c->pointer_state,
        [impl = c.get()](int32_t dx, int32_t dy, bool left, bool right) {
          impl->pointer_state.Report(dx, dy, left, right);
        });
    // The headless console gets a pointer only on request; a terminal gets one during polling.
    if (options.pointer && !console::InstallPointer(*c)) {
      *error = "cannot install the console's pointer";
      return nullptr;
    }
  }
  // Registered once the screen, the records and any player exist, since a poll uses them.
  c->poll_hook = core.AddPollHook([impl = c.get()] { impl->Poll(); });
  c->Shown();

  EFI_SYSTEM_TABLE *st = core.SystemTable();
  st->ConsoleInHandle = c->handle;
  st->ConIn = &c->in.protocol;
  st->ConsoleOutHandle = c->handle;
  st->ConOut = &c->out.protocol;
  st->StandardErrorHandle = c->handle;
  // Standard error shares the output record, so both streams write to one screen.
  st->StdErr = &c->out.protocol;
  // The entries above are covered by the table's checksum, which has to be renewed after they
  // change.
  core.UpdateSystemTableCrc();
  // Ownership moves from the local pointer to the Console, whose destructor deletes the Impl.
  return std::unique_ptr<Console>(new Console(c.release()));
}

Console::Console(Impl *impl) : impl_(impl) {}

Console::~Console() {
  Impl &c = *impl_;
  if (c.transcript) c.transcript->Close();
  // Removed before the teardown so that no further poll runs on a partly dismantled Impl.
  c.core.RemovePollHook(c.poll_hook);
  EFI_SYSTEM_TABLE *st = c.core.SystemTable();
  // Each entry is cleared only if it still refers to this console; one that has since been
  // redirected elsewhere is kept.
  if (st->ConIn == &c.in.protocol) {
    st->ConsoleInHandle = nullptr;
    st->ConIn = nullptr;
  }
  if (st->ConOut == &c.out.protocol) {
    st->ConsoleOutHandle = nullptr;
    st->ConOut = nullptr;
  }
  if (st->StdErr == &c.out.protocol) {
    st->StandardErrorHandle = nullptr;
    st->StdErr = nullptr;
  }
  c.core.UpdateSystemTableCrc();
  console::RemovePointer(c);
  EFI_BOOT_SERVICES *bs = c.core.BootServices();
  // Names the same GUID and interface pairs as the installation in Create; the two lists must
  // change together.
  bs->UninstallMultipleProtocolInterfaces(c.handle, &gEfiSimpleTextInProtocolGuid, &c.in.protocol,
                                          &gEfiSimpleTextInputExProtocolGuid, &c.in_ex.protocol,
                                          &gEfiSimpleTextOutProtocolGuid, &c.out.protocol,
                                          &gEfiDevicePathProtocolGuid, &c.path, nullptr);
  // The events are closed after the protocols that expose them are uninstalled.
  bs->CloseEvent(c.in.protocol.WaitForKey);
  bs->CloseEvent(c.in_ex.protocol.WaitForKeyEx);
  delete impl_;
}

EFI_HANDLE Console::Handle() const { return impl_->handle; }

// The vendor node comes first in the packed path, so its header is the start of the whole path.
const EFI_DEVICE_PATH_PROTOCOL *Console::DevicePath() const { return &impl_->path.vendor.Header; }

std::vector<std::string> Console::ScreenLines() const { return impl_->screen->Lines(); }

// A position outside the current mode gives 0 instead of reading beyond the screen.
uint8_t Console::AttributeAt(uint32_t column, uint32_t row) const {
  const console::Screen &s = *impl_->screen;
  return column < s.Columns() && row < s.Rows() ? s.At(column, row).attribute : 0;
}

std::string Console::Transcript() const { return impl_->transcript ? impl_->transcript->Text() : std::string(); }

void Console::PushKey(const EFI_KEY_DATA &key) { impl_->Deliver(key); }

// Ignored while no pointer is installed.
void Console::MovePointer(int32_t dx, int32_t dy, bool left, bool right) {
  if (impl_->pointer.protocol.GetState != nullptr) impl_->pointer_state.Report(dx, dy, left, right);
}

// Only the headless console has a player to run scripts. The script is parsed before anything is
// queued, so one with an error adds no steps; a valid one goes after those already waiting.
bool Console::LoadKeyScript(std::string_view script, std::string *error) {
  if (!impl_->player) {
    *error = "key scripts need the headless console";
    return false;
  }
  std::vector<console::ScriptStep> steps;
  if (!console::ParseKeyScript(script, &steps, error)) return false;
  impl_->player->Append(steps);
  return true;
}

// Without a player there is nothing left to run, so a terminal console reports true.
bool Console::ScriptUsedUp() const { return !impl_->player || impl_->player->UsedUp(); }

std::string Console::ScriptError() const { return impl_->player ? impl_->player->Error() : std::string(); }

}  // namespace host
