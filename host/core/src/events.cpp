/*
 * Keeps the events, their timers, the current priority level and the clock. Signalling marks an
 * event and, for the notify-signal kind, queues its function by level; Restore then runs what is
 * queued above the level being returned to. On the real clock, timers fire from waits, polls,
 * stalls and Restore; on the virtual clock they fire while Advance moves the time. Notifications
 * and poll hooks may call back in and close events, so handles are looked up again after they have
 * run.
 */
#include "events.h"

#include <time.h>

#include <algorithm>
#include <cstdio>

#include "core_impl.h"
#include "efi/event_groups.h"

namespace host {
namespace {

// The period of a periodic timer set with 0 ("every tick"), and how long an idle wait
// with nothing due naps between polls of the outside world.
constexpr uint64_t kTimerTick = 100000;  // 10 ms
constexpr long kIdleNapNs = 1000000;     // 1 ms
// What one poll that finds nothing costs on the virtual clock: about what a poll of a
// device takes on a board, so a loop polling until a timer fires ends after as many polls
// as there, and one polling without end lets time pass for the idle detector.
constexpr uint64_t kPollTicks = 100;  // 10 us

// The two special event types have bits outside this mask, so Create compares them whole before
// applying it.
constexpr uint32_t kKnownTypeBits = EVT_TIMER | EVT_RUNTIME | EVT_NOTIFY_WAIT | EVT_NOTIFY_SIGNAL;

uint64_t MonotonicNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ULL + static_cast<uint64_t>(ts.tv_nsec);
}

// Tests the room left before adding, so the sum cannot wrap: UINT64_MAX - 3 plus 5 gives
// UINT64_MAX.
uint64_t SaturatingAdd(uint64_t a, uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

void SleepNs(uint64_t ns) {
  timespec ts{static_cast<time_t>(ns / 1000000000ULL), static_cast<long>(ns % 1000000000ULL)};
  // When a signal interrupts the sleep, nanosleep stores the time left in ts, and the next round
  // sleeps just that.
  while (nanosleep(&ts, &ts) != 0) {
  }
}

}  // namespace

EventService::EventService(Core::Impl &core, bool virtual_clock)
    : core_(core), virtual_clock_(virtual_clock), real_start_ns_(MonotonicNs()) {}

EventService::~EventService() {
  for (Event *event : events_) delete event;
}

Event *EventService::Lookup(EFI_EVENT event) const {
  return live_.count(event) ? static_cast<Event *>(event) : nullptr;
}

bool EventService::IsEvent(EFI_EVENT event) const { return Lookup(event) != nullptr; }

EFI_STATUS EventService::Create(uint32_t type, EFI_TPL notify_tpl, EFI_EVENT_NOTIFY notify, const void *context,
                                const EFI_GUID *group, EFI_EVENT *event) {
  if (event == nullptr) return EFI_INVALID_PARAMETER;
  // The two special types stand for membership of their event groups.
  const EFI_GUID *effective_group = group;
  if (type == EVT_SIGNAL_EXIT_BOOT_SERVICES || type == EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE) {
    if (group != nullptr) return EFI_INVALID_PARAMETER;
    effective_group =
        type == EVT_SIGNAL_EXIT_BOOT_SERVICES ? &gEfiEventExitBootServicesGuid : &gEfiEventVirtualAddressChangeGuid;
  } else if ((type & ~kKnownTypeBits) != 0) {
    return EFI_INVALID_PARAMETER;
  }
  const bool wait = (type & EVT_NOTIFY_WAIT) != 0;
  const bool signal = (type & EVT_NOTIFY_SIGNAL) != 0;
  if (wait && signal) return EFI_INVALID_PARAMETER;
  if (wait || signal) {
    if (notify == nullptr) return EFI_INVALID_PARAMETER;
    if (notify_tpl <= TPL_APPLICATION || notify_tpl >= TPL_HIGH_LEVEL) return EFI_INVALID_PARAMETER;
  }
  auto *created = new Event;
  created->type = type;
  created->notify_tpl = notify_tpl;
  // Without a notify flag the function is dropped, so CloseEventsNotifyingInto does not match such
  // an event.
  created->notify = (wait || signal) ? notify : nullptr;
  created->context = const_cast<void *>(context);
  if (effective_group != nullptr) {
    created->in_group = true;
    created->group = *effective_group;
  }
  events_.push_back(created);
  live_.insert(created);
  *event = created;
  return EFI_SUCCESS;
}

EFI_STATUS EventService::Close(EFI_EVENT handle) {
  Event *event = Lookup(handle);
  if (event == nullptr) return EFI_INVALID_PARAMETER;
  // DispatchAbove reads events straight from the queue, so a pending one has to leave it before
  // the delete.
  if (event->queued) {
    auto &queue = queues_[event->notify_tpl];
    queue.erase(std::remove(queue.begin(), queue.end(), event), queue.end());
  }
  core_.handles.ForgetEvent(event);
  live_.erase(event);
  events_.erase(std::remove(events_.begin(), events_.end(), event), events_.end());
  delete event;
  return EFI_SUCCESS;
}

void EventService::Queue(Event *event) {
  if (event->queued) return;
  event->queued = true;
  queues_[event->notify_tpl].push_back(event);
}

// Signals arriving while the event is still marked merge into one. DispatchAbove clears the mark
// of a notify-signal event, CheckReady that of any other kind.
void EventService::SignalOne(Event *event) {
  if (event->signaled) return;
  event->signaled = true;
  if (event->type & EVT_NOTIFY_SIGNAL) Queue(event);
}

// Signalling one member of a group signals them all, the event itself included. Callers hold
// TPL_HIGH_LEVEL, so no notification runs and events_ cannot change during the loop.
void EventService::SignalMembers(Event *event) {
  if (!event->in_group) {
    SignalOne(event);
    return;
  }
  const EFI_GUID group = event->group;
  for (Event *member : events_)
    if (member->in_group && member->group == group) SignalOne(member);
}

EFI_STATUS EventService::Signal(EFI_EVENT handle) {
  Event *event = Lookup(handle);
  if (event == nullptr) return EFI_INVALID_PARAMETER;
  EFI_TPL old = Raise(TPL_HIGH_LEVEL);
  SignalMembers(event);
  // Runs the queued functions whose level is above old; for a caller at TPL_APPLICATION they are
  // done before Signal returns.
  Restore(old);
  return EFI_SUCCESS;
}

void EventService::SignalGroup(const EFI_GUID &group) {
  EFI_TPL old = Raise(TPL_HIGH_LEVEL);
  for (Event *member : events_)
    if (member->in_group && member->group == group) SignalOne(member);
  Restore(old);
}

// A request below the current level or above the highest changes nothing and returns the current
// level, so a matching Restore still works.
EFI_TPL EventService::Raise(EFI_TPL new_tpl) {
  EFI_TPL old = tpl_;
  if (new_tpl < tpl_ || new_tpl > TPL_HIGH_LEVEL) {
    std::fprintf(stderr, "host core: RaiseTPL(%llu) at TPL %llu ignored\n", static_cast<unsigned long long>(new_tpl),
                 static_cast<unsigned long long>(tpl_));
    return old;
  }
  tpl_ = new_tpl;
  return old;
}

void EventService::Restore(EFI_TPL old_tpl) {
  if (old_tpl > tpl_) {
    std::fprintf(stderr, "host core: RestoreTPL(%llu) at TPL %llu ignored\n", static_cast<unsigned long long>(old_tpl),
                 static_cast<unsigned long long>(tpl_));
    return;
  }
  // Signals timers that came due while the level was raised. The flag keeps a notification run by
  // FireDueTimers from starting it again.
  if (!virtual_clock_ && old_tpl < TPL_HIGH_LEVEL && !firing_timers_) FireDueTimers();
  DispatchAbove(old_tpl);
  tpl_ = old_tpl;
}

// Looks for the highest level afresh after each call, because a function may queue more. Returning
// to level 4 with events at 8 and 16 runs 16 first, then 8. tpl_ is left at the last level run,
// for the caller to set.
void EventService::DispatchAbove(EFI_TPL level) {
  for (;;) {
    EFI_TPL top = TPL_HIGH_LEVEL;
    while (top > level && queues_[top].empty()) --top;
    if (top <= level) return;
    Event *event = queues_[top].front();
    queues_[top].pop_front();
    // Cleared before the call, like the signal mark below, so that the function can signal its own
    // event again.
    event->queued = false;
    if (event->type & EVT_NOTIFY_SIGNAL) event->signaled = false;
    tpl_ = top;
    // The function may close its own event: nothing of it is touched afterwards.
    event->notify(event, event->context);
  }
}

// Collects a signal if there is one; otherwise a notify-wait event's function gets the chance to
// give it. That function runs inside Restore only if its level is above the caller's; if not, it
// stays queued and the answer is not ready. Success clears the mark, so one signal satisfies one
// check.
EFI_STATUS EventService::CheckReady(Event *event) {
  if (event->type & EVT_NOTIFY_SIGNAL) return EFI_INVALID_PARAMETER;
  if (!event->signaled && (event->type & EVT_NOTIFY_WAIT)) {
    EFI_TPL old = Raise(TPL_HIGH_LEVEL);
    Queue(event);
    Restore(old);
    // The function may have closed the event, and then its fields must not be read.
    if (!IsEvent(event)) return EFI_NOT_READY;
  }
  if (!event->signaled) return EFI_NOT_READY;
  event->signaled = false;
  return EFI_SUCCESS;
}

EFI_STATUS EventService::Check(EFI_EVENT handle) {
  Event *event = Lookup(handle);
  if (event == nullptr) return EFI_INVALID_PARAMETER;
  if (event->type & EVT_NOTIFY_SIGNAL) return EFI_INVALID_PARAMETER;
  RunPollHooks();
  if (!virtual_clock_) FireDueTimers();
  // Hooks and timer notifications have run since the lookup and may have closed the event.
  if (!IsEvent(event)) return EFI_INVALID_PARAMETER;
  EFI_STATUS status = CheckReady(event);
  if (status == EFI_NOT_READY) PassPollTime();
  return status;
}

void EventService::Poll() {
  RunPollHooks();
  if (!virtual_clock_) FireDueTimers();
  PassPollTime();
}

void EventService::PassPollTime() {
  if (virtual_clock_) Advance(kPollTicks);
}

// Returns at the first entry that is signalled or invalid, with index telling which. If several
// are ready, the lowest index wins and the later ones keep their signals.
EFI_STATUS EventService::Wait(UINTN count, EFI_EVENT *events, UINTN *index) {
  if (count == 0 || events == nullptr || index == nullptr) return EFI_INVALID_PARAMETER;
  if (tpl_ != TPL_APPLICATION) return EFI_UNSUPPORTED;
  for (;;) {
    RunPollHooks();
    if (!virtual_clock_) FireDueTimers();
    for (UINTN i = 0; i < count; ++i) {
      Event *event = Lookup(events[i]);
      EFI_STATUS status = event ? CheckReady(event) : EFI_INVALID_PARAMETER;
      if (status != EFI_NOT_READY) {
        *index = i;
        return status;
      }
    }
    IdleUntilNextTimer();
  }
}

void EventService::IdleUntilNextTimer() {
  Event *next = NextTimer();
  if (virtual_clock_) {
    if (next != nullptr) {
      // An overdue timer gives an advance of 0, which still fires it, because Advance takes every
      // timer due by its target.
      Advance(next->due > virtual_now_ ? next->due - virtual_now_ : 0);
    } else {
      // Nothing can happen inside: give the outside world (sockets, a person) a moment,
      // and let virtual time pass as it does.
      SleepNs(kIdleNapNs);
      Advance(kIdleNapNs / 100);
    }
    return;
  }
  uint64_t nap = kIdleNapNs;
  if (next != nullptr) {
    uint64_t now = Now();
    // Ticks are 100 ns: a timer 4000 ticks away gives 400000 ns, which is below the 1 ms cap.
    uint64_t until = next->due > now ? (next->due - now) * 100 : 0;
    nap = std::min<uint64_t>(nap, until);
  }
  if (nap > 0) SleepNs(nap);
  FireDueTimers();
}

EFI_STATUS EventService::SetTimer(EFI_EVENT handle, EFI_TIMER_DELAY type, uint64_t trigger_time) {
  Event *event = Lookup(handle);
  if (event == nullptr || !(event->type & EVT_TIMER)) return EFI_INVALID_PARAMETER;
  switch (type) {
    case TimerCancel:
      // Only the timer stops; a signal already given stays.
      event->armed = false;
      return EFI_SUCCESS;
    case TimerPeriodic:
      event->period = trigger_time ? trigger_time : kTimerTick;
      event->due = SaturatingAdd(Now(), event->period);
      break;
    case TimerRelative:
      event->period = 0;
      event->due = SaturatingAdd(Now(), trigger_time);
      break;
    default:
      return EFI_INVALID_PARAMETER;
  }
  event->armed = true;
  event->arm_order = ++arm_counter_;
  return EFI_SUCCESS;
}

// Earliest due time first and, among equal ones, the timer armed first. Null when nothing is
// armed.
Event *EventService::NextTimer() const {
  Event *next = nullptr;
  for (Event *event : events_) {
    if (!event->armed) continue;
    if (next == nullptr || event->due < next->due || (event->due == next->due && event->arm_order < next->arm_order))
      next = event;
  }
  return next;
}

void EventService::FireTimer(Event *event) {
  if (event->period != 0) {
    event->due += event->period;
    // If the real clock has passed the next due time too, the missed periods are skipped: due 100,
    // period 10 and a clock at 150 give 160, with one signal rather than five.
    if (!virtual_clock_ && event->due <= Now()) event->due = SaturatingAdd(Now(), event->period);
    // A new number puts the timer behind others due at the same moment.
    event->arm_order = ++arm_counter_;
  } else {
    event->armed = false;
  }
  EFI_TPL old = Raise(TPL_HIGH_LEVEL);
  SignalMembers(event);
  Restore(old);
}

void EventService::FireDueTimers() {
  // FireTimer can run notifications that come back here through Check or Stall; the loop already
  // running picks up what they make due.
  if (firing_timers_) return;
  firing_timers_ = true;
  for (;;) {
    Event *next = NextTimer();
    if (next == nullptr || next->due > Now()) break;
    FireTimer(next);
  }
  firing_timers_ = false;
}

uint64_t EventService::Now() const {
  if (virtual_clock_) return virtual_now_;
  return (MonotonicNs() - real_start_ns_) / 100;
}

// Steps the clock from one due time to the next, so a notification reads the time its timer was
// due. Starting at 0 with 250 ticks and a periodic timer of 100, it fires at 100 and 200 and the
// clock ends at 250.
void EventService::Advance(uint64_t ticks) {
  if (!virtual_clock_) return;
  const uint64_t target = SaturatingAdd(virtual_now_, ticks);
  for (;;) {
    Event *next = NextTimer();
    if (next == nullptr || next->due > target) break;
    // A periodic timer at the end of time would fire without end.
    if (next->due == UINT64_MAX && next->period != 0) next->armed = false;
    if (next->due > virtual_now_) virtual_now_ = next->due;
    FireTimer(next);
  }
  virtual_now_ = target;
}

void EventService::Stall(uint64_t ticks) {
  RunPollHooks();
  const uint64_t start = Now();
  ++stall_depth_;
  if (virtual_clock_) {
    Advance(ticks);
    EndStall(start);
    return;
  }
  // Sleep in short slices, polling between them, as a device keeps receiving and timers
  // keep firing during a stall on hardware: a terminal must see the pause after a lone
  // Escape, or the next key would be read as part of an escape sequence.
  constexpr uint64_t kSliceTicks = 100000;  // 10 ms
  const uint64_t end = SaturatingAdd(Now(), ticks);
  for (uint64_t now = Now(); now < end; now = Now()) {
    SleepNs(std::min(end - now, kSliceTicks) * 100);
    RunPollHooks();
    FireDueTimers();
  }
  EndStall(start);
}

// Only the outermost stall adds to the total, so one nested in a notification is not counted
// twice.
void EventService::EndStall(uint64_t start) {
  if (--stall_depth_ == 0) stalled_ = SaturatingAdd(stalled_, Now() - start);
}

// Ids rise and hooks_ is ordered by id, so hooks run in the order they were added; one added by a
// running hook is still reached in that pass.
int EventService::AddPollHook(std::function<void()> hook) {
  int id = next_hook_id_++;
  hooks_[id] = PollHook{std::move(hook), false};
  return id;
}

void EventService::RemovePollHook(int id) {
  auto it = hooks_.find(id);
  if (it == hooks_.end()) return;
  // Erasing during a pass could destroy a function that is still executing; RunPollHooks sweeps
  // out the marked entries at its end.
  if (running_hooks_)
    it->second.removed = true;  // it may be the one running now
  else
    hooks_.erase(it);
}

void EventService::RunPollHooks() {
  // A hook that itself polls or stalls must not start the hooks over.
  if (running_hooks_) return;
  running_hooks_ = true;
  for (auto &[id, hook] : hooks_)
    if (!hook.removed) hook.run();
  running_hooks_ = false;
  std::erase_if(hooks_, [](const auto &entry) { return entry.second.removed; });
}

void EventService::CloseEventsNotifyingInto(uintptr_t begin, uintptr_t end) {
  // Close edits events_, so the matches are gathered first.
  std::vector<Event *> doomed;
  for (Event *event : events_) {
    auto address = reinterpret_cast<uintptr_t>(event->notify);
    if (event->notify != nullptr && address >= begin && address < end) doomed.push_back(event);
  }
  for (Event *event : doomed) Close(event);
}

// The frames that would have reset these markers were unwound. Left set, they would keep timers
// and poll hooks from running again.
void EventService::ReturnTo(const Mark &mark) {
  firing_timers_ = mark.firing_timers;
  stall_depth_ = mark.stall_depth;
  if (running_hooks_ && !mark.running_hooks) {
    running_hooks_ = false;
    std::erase_if(hooks_, [](const auto &entry) { return entry.second.removed; });
  }
  // Notifications queued above the marked level run before that level is put back.
  if (tpl_ > mark.tpl) {
    DispatchAbove(mark.tpl);
    tpl_ = mark.tpl;
  }
}

// If the level is already at or above tpl, the guard does nothing, neither here nor at its end.
TplGuard::TplGuard(EventService &events, EFI_TPL tpl)
    : events_(events), old_(events.Tpl()), raised_(tpl > events.Tpl()) {
  if (raised_) events_.Raise(tpl);
}

TplGuard::~TplGuard() {
  if (raised_) events_.Restore(old_);
}

}  // namespace host
