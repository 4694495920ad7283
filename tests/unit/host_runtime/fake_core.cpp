/*
 * Keeps events, timers, protocol handles and poll hooks in one Impl and serves them through a boot
 * services table of free functions. Those functions receive no object, so they reach the state
 * through gImpl, which the constructor sets and the destructor clears; they can only be called
 * while a Core is alive. Time is a tick counter that moves in AdvanceTo alone, driven by Stall,
 * WaitForEvent and AdvanceClock. A wait runs the hooks, tests its events, then jumps the clock to
 * the next timer, so it never sleeps.
 */
#include "fake_core.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

namespace host {
namespace {

// due is an absolute tick count and matters only while armed is true. A period of 0 means the
// timer fires once.
struct Event {
  uint32_t type;
  EFI_EVENT_NOTIFY notify;
  void *context;
  bool signalled = false;
  bool armed = false;
  uint64_t due = 0;
  uint64_t period = 0;
};

struct Interface {
  EFI_GUID guid;
  void *pointer;
};

}  // namespace

struct Core::Impl {
  EFI_SYSTEM_TABLE st{};
  EFI_BOOT_SERVICES bs{};
  uint64_t now = 0;
  int next_hook = 1;
  std::map<int, std::function<void()>> hooks;
  // The address of an Event is its EFI_EVENT handle, so each one is allocated separately and stays
  // put when the vector grows.
  std::vector<std::unique_ptr<Event>> events;
  std::map<void *, std::vector<Interface>> handles;
  // Each char exists only to give a new handle a unique non-null address. It is kept until the
  // Core goes, so no later handle can receive the same address.
  std::vector<std::unique_ptr<char>> handle_storage;
};

namespace {

Core *gCurrent = nullptr;
Core::Impl *gImpl = nullptr;
Core::Impl *Self() { return gImpl; }

// Compares addresses without dereferencing e, so a closed or unknown handle gives null.
Event *Find(EFI_EVENT e) {
  for (auto &ev : Self()->events)
    if (ev.get() == e) return ev.get();
  return nullptr;
}

// A signal-kind event runs its callback and never becomes signalled. The other kinds stay
// signalled until CheckOne consumes them, so two signals before a check count as one.
void Fire(Event *ev) {
  if (ev->type & EVT_NOTIFY_SIGNAL) {
    if (ev->notify) ev->notify(ev, ev->context);
  } else {
    ev->signalled = true;
  }
}

void RunHooks() {
  // The loop runs over a copy, so a hook may add or remove hooks; the change shows in the next
  // round. Hooks run in id order, which is the order they were added.
  auto hooks = Self()->hooks;
  for (auto &[id, hook] : hooks) hook();
}

// Moves the clock to target, firing the timers that fall due on the way, in order.
void AdvanceTo(uint64_t target) {
  for (;;) {
    Event *next = nullptr;
    // The search starts over after each firing because a callback may create, close or re-arm
    // events. On equal due times the event created first wins.
    for (auto &ev : Self()->events)
      if (ev->armed && ev->due <= target && (!next || ev->due < next->due)) next = ev.get();
    if (!next) break;
    // The clock and the timer's next state are set before Fire, so the callback sees its own due
    // time as now and can cancel or re-arm its timer. With due 100, period 50 and target 220 it
    // fires at 100, 150 and 200 and is left due at 250.
    Self()->now = next->due;
    if (next->period) {
      next->due += next->period;
    } else {
      next->armed = false;
    }
    Fire(next);
  }
  Self()->now = target;
}

EFI_STATUS EFIAPI CreateEvent(UINT32 type, EFI_TPL, EFI_EVENT_NOTIFY notify, VOID *context, EFI_EVENT *event) {
  if (!event) return EFI_INVALID_PARAMETER;
  if ((type & (EVT_NOTIFY_WAIT | EVT_NOTIFY_SIGNAL)) && !notify) return EFI_INVALID_PARAMETER;
  auto ev = std::make_unique<Event>(Event{type, notify, context});
  *event = ev.get();
  Self()->events.push_back(std::move(ev));
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CloseEvent(EFI_EVENT e) {
  auto &events = Self()->events;
  for (auto it = events.begin(); it != events.end(); ++it) {
    if (it->get() == e) {
      events.erase(it);
      return EFI_SUCCESS;
    }
  }
  return EFI_INVALID_PARAMETER;
}

EFI_STATUS EFIAPI SignalEvent(EFI_EVENT e) {
  Event *ev = Find(e);
  if (!ev) return EFI_INVALID_PARAMETER;
  Fire(ev);
  return EFI_SUCCESS;
}

// A wait-kind callback runs first to get the chance to signal the event itself. Success clears the
// signal, so the next check needs a new one.
EFI_STATUS CheckOne(Event *ev) {
  if (!ev->signalled && (ev->type & EVT_NOTIFY_WAIT) && ev->notify) ev->notify(ev, ev->context);
  if (!ev->signalled) return EFI_NOT_READY;
  ev->signalled = false;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CheckEvent(EFI_EVENT e) {
  Event *ev = Find(e);
  // Signal-kind events never become signalled, so polling one is an error and not merely "not
  // ready".
  if (!ev || (ev->type & EVT_NOTIFY_SIGNAL)) return EFI_INVALID_PARAMETER;
  RunHooks();
  return CheckOne(ev);
}

EFI_STATUS EFIAPI WaitForEvent(UINTN count, EFI_EVENT *events, UINTN *index) {
  if (count == 0 || !events || !index) return EFI_INVALID_PARAMETER;
  // The bound turns a wait that nothing can satisfy into an abort with a message.
  for (int round = 0; round < 10000000; ++round) {
    RunHooks();
    for (UINTN i = 0; i < count; ++i) {
      Event *ev = Find(events[i]);
      if (!ev || (ev->type & EVT_NOTIFY_SIGNAL)) {
        *index = i;
        return EFI_INVALID_PARAMETER;
      }
      if (CheckOne(ev) == EFI_SUCCESS) {
        *index = i;
        return EFI_SUCCESS;
      }
    }
    // From now = 0, a timer due at 3000 makes the target 3000, so the wait can end at that tick
    // and not at 10000.
    uint64_t target = Self()->now + 10000;  // 1 ms when no timer is due sooner
    for (auto &ev : Self()->events)
      if (ev->armed && ev->due < target) target = ev->due;
    AdvanceTo(target);
  }
  std::fprintf(stderr, "fake core: WaitForEvent never ends\n");
  std::abort();
}

EFI_STATUS EFIAPI SetTimer(EFI_EVENT e, EFI_TIMER_DELAY type, UINT64 trigger) {
  Event *ev = Find(e);
  if (!ev || !(ev->type & EVT_TIMER)) return EFI_INVALID_PARAMETER;
  ev->armed = type != TimerCancel;
  ev->due = Self()->now + trigger;
  ev->period = type == TimerPeriodic ? trigger : 0;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI InstallMultiple(EFI_HANDLE *handle, ...) {
  if (!handle) return EFI_INVALID_PARAMETER;
  // The pairs are read up to the null GUID before any handle is created or changed.
  std::vector<Interface> adding;
  va_list args;
  va_start(args, handle);
  for (;;) {
    auto *guid = va_arg(args, const EFI_GUID *);
    if (!guid) break;
    adding.push_back({*guid, va_arg(args, void *)});
  }
  va_end(args);
  if (!*handle) {
    Self()->handle_storage.push_back(std::make_unique<char>());
    *handle = Self()->handle_storage.back().get();
  }
  auto &list = Self()->handles[*handle];
  list.insert(list.end(), adding.begin(), adding.end());
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI UninstallMultiple(EFI_HANDLE handle, ...) {
  auto it = Self()->handles.find(handle);
  if (it == Self()->handles.end()) return EFI_INVALID_PARAMETER;
  va_list args;
  va_start(args, handle);
  for (;;) {
    auto *guid = va_arg(args, const EFI_GUID *);
    if (!guid) break;
    void *pointer = va_arg(args, void *);
    auto &list = it->second;
    for (auto i = list.begin(); i != list.end(); ++i) {
      // Both GUID and pointer must match. The break is needed because erase invalidates the
      // iterator.
      if (i->guid == *guid && i->pointer == pointer) {
        list.erase(i);
        break;
      }
    }
  }
  va_end(args);
  // A handle without interfaces stops existing, so HandleProtocol then answers
  // EFI_INVALID_PARAMETER for it and not EFI_UNSUPPORTED.
  if (it->second.empty()) Self()->handles.erase(it);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI HandleProtocol(EFI_HANDLE handle, const EFI_GUID *guid, VOID **pointer) {
  auto it = Self()->handles.find(handle);
  if (it == Self()->handles.end()) return EFI_INVALID_PARAMETER;
  for (auto &i : it->second) {
    if (i.guid == *guid) {
      *pointer = i.pointer;
      return EFI_SUCCESS;
    }
  }
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI ExitBootServices(EFI_HANDLE, UINTN) {
  // The whole type value is compared because the exit event shares its notify bit with ordinary
  // signal events. CreateEvent has already refused a null callback for this type.
  for (auto &ev : Self()->events)
    if (ev->type == EVT_SIGNAL_EXIT_BOOT_SERVICES) ev->notify(ev.get(), ev->context);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Stall(UINTN microseconds) {
  RunHooks();
  // A tick is 100 ns, so 50 microseconds move the clock by 500.
  AdvanceTo(Self()->now + microseconds * 10);
  return EFI_SUCCESS;
}

}  // namespace

Core::Core(const CoreOptions &) : impl_(new Impl) {
  gCurrent = this;
  gImpl = impl_;
  // Services not assigned below stay null, as Impl zero-initialises the table.
  EFI_BOOT_SERVICES &bs = impl_->bs;
  bs.Hdr.Signature = EFI_BOOT_SERVICES_SIGNATURE;
  bs.CreateEvent = CreateEvent;
  bs.CloseEvent = CloseEvent;
  bs.SignalEvent = SignalEvent;
  bs.CheckEvent = CheckEvent;
  bs.WaitForEvent = WaitForEvent;
  bs.SetTimer = SetTimer;
  bs.InstallMultipleProtocolInterfaces = InstallMultiple;
  bs.UninstallMultipleProtocolInterfaces = UninstallMultiple;
  bs.HandleProtocol = HandleProtocol;
  bs.ExitBootServices = ExitBootServices;
  bs.Stall = Stall;
  impl_->st.Hdr.Signature = EFI_SYSTEM_TABLE_SIGNATURE;
  impl_->st.BootServices = &bs;
}

Core::~Core() {
  gCurrent = nullptr;
  gImpl = nullptr;
  delete impl_;
}

Core &Core::Current() { return *gCurrent; }
EFI_SYSTEM_TABLE *Core::SystemTable() { return &impl_->st; }
EFI_BOOT_SERVICES *Core::BootServices() { return &impl_->bs; }
void Core::SetRuntimeServices(EFI_RUNTIME_SERVICES *rt) { impl_->st.RuntimeServices = rt; }
void Core::UpdateSystemTableCrc() {}
uint64_t Core::Now() const { return impl_->now; }
void Core::AdvanceClock(uint64_t ticks) { AdvanceTo(impl_->now + ticks); }

int Core::AddPollHook(std::function<void()> hook) {
  // Ids start at 1 and are not reused after a removal.
  impl_->hooks[impl_->next_hook] = std::move(hook);
  return impl_->next_hook++;
}

void Core::RemovePollHook(int id) { impl_->hooks.erase(id); }

void Core::RequestReset(const ResetRequest &request) { throw fake_core::ResetThrown{request}; }

}  // namespace host
