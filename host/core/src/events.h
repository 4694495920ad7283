// Events, event groups, timers, the task priority level and the clock.
//
// Notification functions queue per TPL and run, highest level first, whenever the level
// drops below theirs. Time is kept in 100 ns units; a virtual clock moves only through
// Stall, AdvanceClock, polls that find nothing and waits with nothing else to do, so tests
// take no real time. The clock stops at the end of its range rather than wrap.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <unordered_set>
#include <vector>

#include "efi/system_table.h"
#include "host/core.h"

namespace host {

struct Event {
  uint32_t type = 0;
  EFI_TPL notify_tpl = 0;
  EFI_EVENT_NOTIFY notify = nullptr;
  void *context = nullptr;
  bool in_group = false;
  EFI_GUID group{};
  bool signaled = false;
  bool queued = false;
  // Timer state.
  bool armed = false;
  uint64_t due = 0;
  uint64_t period = 0;  // 0: relative (one shot)
  uint64_t arm_order = 0;
};

class EventService {
 public:
  EventService(Core::Impl &core, bool virtual_clock);
  ~EventService();

  EFI_STATUS Create(uint32_t type, EFI_TPL notify_tpl, EFI_EVENT_NOTIFY notify, const void *context,
                    const EFI_GUID *group, EFI_EVENT *event);
  EFI_STATUS Close(EFI_EVENT event);
  EFI_STATUS Signal(EFI_EVENT event);
  EFI_STATUS Check(EFI_EVENT event);
  EFI_STATUS Wait(UINTN count, EFI_EVENT *events, UINTN *index);
  EFI_STATUS SetTimer(EFI_EVENT event, EFI_TIMER_DELAY type, uint64_t trigger_time);
  void SignalGroup(const EFI_GUID &group);
  bool IsEvent(EFI_EVENT event) const;

  EFI_TPL Raise(EFI_TPL new_tpl);
  void Restore(EFI_TPL old_tpl);
  EFI_TPL Tpl() const { return tpl_; }

  uint64_t Now() const;
  bool VirtualClock() const { return virtual_clock_; }
  // Virtual clock: move to now + ticks, firing timers in due order.
  void Advance(uint64_t ticks);
  void Stall(uint64_t ticks);
  uint64_t Stalled() const { return stalled_; }
  // An image polled for something not there yet (a key, a packet, the time).
  void Poll();

  int AddPollHook(std::function<void()> hook);
  void RemovePollHook(int id);

  // An unloaded image's code is gone: close the events whose notify function lies in it.
  void CloseEventsNotifyingInto(uintptr_t begin, uintptr_t end);

  // Where an image started or a boot began, so that an Exit or a reset unwinding past
  // core frames (a notification, a poll hook) can put the level and the in-progress
  // markers back as they were there.
  struct Mark {
    EFI_TPL tpl;
    bool firing_timers;
    bool running_hooks;
    int stall_depth;
  };
  Mark Here() const { return Mark{tpl_, firing_timers_, running_hooks_, stall_depth_}; }
  void ReturnTo(const Mark &mark);

 private:
  Event *Lookup(EFI_EVENT event) const;
  void SignalOne(Event *event);
  void SignalMembers(Event *event);
  void Queue(Event *event);
  void DispatchAbove(EFI_TPL level);
  EFI_STATUS CheckReady(Event *event);
  Event *NextTimer() const;
  void FireTimer(Event *event);
  void FireDueTimers();  // real clock: every timer whose time has come
  void RunPollHooks();
  void IdleUntilNextTimer();
  void PassPollTime();
  void EndStall(uint64_t start);

  Core::Impl &core_;
  const bool virtual_clock_;
  uint64_t virtual_now_ = 0;
  uint64_t stalled_ = 0;  // time passed inside Stall
  int stall_depth_ = 0;   // a notification may stall inside a stall
  uint64_t real_start_ns_ = 0;
  EFI_TPL tpl_ = TPL_APPLICATION;
  std::vector<Event *> events_;  // creation order
  std::unordered_set<const void *> live_;
  std::deque<Event *> queues_[TPL_HIGH_LEVEL + 1];
  uint64_t arm_counter_ = 0;
  bool firing_timers_ = false;

  struct PollHook {
    std::function<void()> run;
    bool removed = false;
  };
  std::map<int, PollHook> hooks_;
  int next_hook_id_ = 1;
  bool running_hooks_ = false;
};

// Raises the TPL for a scope (never lowers it) and restores it at the end.
class TplGuard {
 public:
  TplGuard(EventService &events, EFI_TPL tpl);
  ~TplGuard();
  TplGuard(const TplGuard &) = delete;
  TplGuard &operator=(const TplGuard &) = delete;

 private:
  EventService &events_;
  EFI_TPL old_;
  bool raised_;
};

}  // namespace host
