/*
 * Queues pointer movement and button changes and serves them through a Simple Pointer protocol.
 * PointerState holds the queue that Report fills and GetState drains one state at a time, after
 * polling for new input. InstallPointer publishes the protocol with a wait event whose callback
 * looks at the same queue, and RemovePointer takes both away. A non-null GetState member marks the
 * device as installed, which makes a repeated install or removal do nothing.
 */
#include "pointer.h"

#include <limits>

#include "console_impl.h"

namespace host::console {
namespace {

int32_t Add(int32_t a, int32_t b) {
  // The 64-bit sum is exact, so the result can be clamped instead of overflowing: 2147483600 + 100
  // gives 2147483647.
  const int64_t sum = static_cast<int64_t>(a) + b;
  if (sum > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (sum < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(sum);
}

Console::Impl &Owner(EFI_SIMPLE_POINTER_PROTOCOL *This) { return *RecordOf<PointerRecord>(This)->owner; }

EFI_STATUS EFIAPI Reset(EFI_SIMPLE_POINTER_PROTOCOL *This, BOOLEAN) {
  Owner(This).pointer_state.Reset();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GetState(EFI_SIMPLE_POINTER_PROTOCOL *This, EFI_SIMPLE_POINTER_STATE *state) {
  if (state == nullptr) return EFI_INVALID_PARAMETER;
  Console::Impl &c = Owner(This);
  c.Poll();
  return c.pointer_state.Take(state) ? EFI_SUCCESS : EFI_NOT_READY;
}

VOID EFIAPI OnWaitForInput(EFI_EVENT event, VOID *context) {
  auto *c = static_cast<Console::Impl *>(context);
  if (c->pointer_state.Pending()) c->core.BootServices()->SignalEvent(event);
}

}  // namespace

void PointerState::Report(int32_t dx, int32_t dy, bool left, bool right) {
  const BOOLEAN l = left ? TRUE : FALSE, r = right ? TRUE : FALSE;
  // Movement merges into the newest entry while the buttons stay the same: (10, 0) and (5, 0) with
  // no button become one (15, 0), and a press then starts another entry.
  if (waiting_.empty() || waiting_.back().LeftButton != l || waiting_.back().RightButton != r) {
    waiting_.push_back(EFI_SIMPLE_POINTER_STATE{0, 0, 0, l, r});
  }
  EFI_SIMPLE_POINTER_STATE &last = waiting_.back();
  last.RelativeMovementX = Add(last.RelativeMovementX, dx);
  last.RelativeMovementY = Add(last.RelativeMovementY, dy);
}

bool PointerState::Take(EFI_SIMPLE_POINTER_STATE *state) {
  if (waiting_.empty()) return false;
  *state = waiting_.front();
  waiting_.pop_front();
  return true;
}

void PointerState::Reset() { waiting_.clear(); }

bool InstallPointer(Console::Impl &c) {
  if (c.pointer.protocol.GetState != nullptr) return true;
  EFI_BOOT_SERVICES *bs = c.core.BootServices();
  PointerRecord &p = c.pointer;
  p.owner = &c;
  p.protocol.Reset = Reset;
  p.protocol.Mode = &p.mode;
  p.mode.LeftButton = p.mode.RightButton = TRUE;
  UpdatePointerMode(c);
  if (EFI_ERROR(bs->CreateEvent(EVT_NOTIFY_WAIT, TPL_NOTIFY, OnWaitForInput, &c, &p.protocol.WaitForInput)))
    return false;
  // Set only once the event exists: a failed CreateEvent leaves it null, and a later call tries
  // again.
  p.protocol.GetState = GetState;
  EFI_HANDLE handle = c.handle;
  if (EFI_ERROR(bs->InstallProtocolInterface(&handle, &gEfiSimplePointerProtocolGuid, EFI_NATIVE_INTERFACE,
                                             &p.protocol))) {
    bs->CloseEvent(p.protocol.WaitForInput);
    // Clears GetState too, so RemovePointer will not close the event a second time.
    p.protocol = EFI_SIMPLE_POINTER_PROTOCOL{};
    return false;
  }
  return true;
}

void UpdatePointerMode(Console::Impl &c) {
  c.pointer.mode.ResolutionX = c.screen->Columns();
  c.pointer.mode.ResolutionY = c.screen->Rows();
}

void RemovePointer(Console::Impl &c) {
  PointerRecord &p = c.pointer;
  if (p.protocol.GetState == nullptr) return;
  EFI_BOOT_SERVICES *bs = c.core.BootServices();
  // Comes before closing the event, so that the published protocol does not offer a closed one.
  bs->UninstallProtocolInterface(c.handle, &gEfiSimplePointerProtocolGuid, &p.protocol);
  bs->CloseEvent(p.protocol.WaitForInput);
  p.protocol = EFI_SIMPLE_POINTER_PROTOCOL{};
}

}  // namespace host::console
