/*
 * Plays queued script steps in order from repeated Step calls, each of which goes on until a step
 * has to wait or the steps run out. Keys and pointer reports leave through the two callbacks,
 * while pauses and waits share one deadline that stays armed between calls. Transcript positions
 * tie the steps together: each typed key, pointer report or matched text moves the point where the
 * next wait starts searching.
 */
#include "script_player.h"

namespace host::console {
namespace {

constexpr uint64_t kTicksPerMs = 10000;  // the core counts 100 ns

}  // namespace

ScriptPlayer::ScriptPlayer(Core &core, const KeyInput &input, const Transcript &transcript, uint64_t wait_limit_ms,
                           Deliver deliver, const PointerState &pointer, MovePointer move_pointer)
    : core_(core),
      input_(input),
      transcript_(transcript),
      wait_limit_ms_(wait_limit_ms),
      deliver_(std::move(deliver)),
      pointer_(pointer),
      move_pointer_(std::move(move_pointer)) {
  // The event has no notify function, so nothing runs when it fires; Step compares the clock
  // itself.
  core_.BootServices()->CreateEvent(EVT_TIMER, TPL_CALLBACK, nullptr, nullptr, &timer_);
}

ScriptPlayer::~ScriptPlayer() {
  if (timer_ != nullptr) core_.BootServices()->CloseEvent(timer_);
}

void ScriptPlayer::StartDeadline(uint64_t ms) {
  deadline_set_ = true;
  // Both the clock and SetTimer use 100 ns units: 50 ms becomes 500000 ticks.
  deadline_ = core_.Now() + ms * kTicksPerMs;
  if (timer_ != nullptr) core_.BootServices()->SetTimer(timer_, TimerRelative, ms * kTicksPerMs);
}

void ScriptPlayer::Step() {
  while (next_ < steps_.size()) {
    const ScriptStep &step = steps_[next_];
    switch (step.kind) {
      case ScriptStep::Kind::kKey:
        if (input_.Pending()) return;
        {
          const EFI_KEY_DATA key = step.key;  // delivering may append steps
          ++next_;
          deliver_(key);
        }
        search_from_ = transcript_.Size();
        // One key per turn: the firmware gets to read it before the next comes.
        return;
      case ScriptStep::Kind::kPointer:
        if (pointer_.Pending() || input_.Pending()) return;
        {
          const ScriptStep report = step;
          ++next_;
          move_pointer_(report.dx, report.dy, report.left, report.right);
        }
        search_from_ = transcript_.Size();
        return;
      case ScriptStep::Kind::kPause:
        // Armed only on the first visit, or each later Step call would push the end of the pause
        // further away.
        if (!deadline_set_) StartDeadline(step.pause_ms);
        if (core_.Now() < deadline_) return;
        deadline_set_ = false;
        ++next_;
        break;
      case ScriptStep::Kind::kWait: {
        const size_t end = transcript_.FindEnd(step.text, search_from_);
        if (end != std::string::npos) {
          // The next wait searches behind this match, so two waits for the same text need it shown
          // twice.
          search_from_ = end;
          deadline_set_ = false;
          ++next_;
          break;
        }
        if (!deadline_set_) StartDeadline(wait_limit_ms_);
        // The text is looked for before the clock is checked, so text found at the deadline still
        // counts.
        if (core_.Now() < deadline_) return;
        error_ = "key script line " + std::to_string(step.line) + ": \"" + step.text + "\" was not shown within " +
                 std::to_string(wait_limit_ms_) + " ms";
        deadline_set_ = false;
        next_ = steps_.size();
        return;
      }
    }
  }
}

}  // namespace host::console
