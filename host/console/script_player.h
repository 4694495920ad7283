// Plays a key script like a typist who waits for the firmware to take each key: the
// next key is typed only when no typed key is still waiting to be read. Pauses count
// clock time of the core; a wait ends when its text has been shown since the last key
// was typed (or since the previous wait's text), and gives up after a limit.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/core.h"
#include "key_input.h"
#include "key_script.h"
#include "pointer.h"
#include "transcript.h"

namespace host::console {

class ScriptPlayer {
 public:
  using Deliver = std::function<void(const EFI_KEY_DATA &)>;
  using MovePointer = std::function<void(int32_t dx, int32_t dy, bool left, bool right)>;
  // A pointer report, like a key, comes once the one before has been read.
  ScriptPlayer(Core &core, const KeyInput &input, const Transcript &transcript, uint64_t wait_limit_ms,
               Deliver deliver, const PointerState &pointer, MovePointer move_pointer);
  ~ScriptPlayer();
  ScriptPlayer(const ScriptPlayer &) = delete;
  ScriptPlayer &operator=(const ScriptPlayer &) = delete;

  void Append(const std::vector<ScriptStep> &steps) { steps_.insert(steps_.end(), steps.begin(), steps.end()); }
  // Plays as far as it can now.
  void Step();
  bool UsedUp() const { return next_ >= steps_.size(); }
  // Why the script stopped early ("" when it did not).
  const std::string &Error() const { return error_; }

 private:
  // Arms the timer so a virtual clock, idle otherwise, moves on to the deadline.
  void StartDeadline(uint64_t ms);

  Core &core_;
  const KeyInput &input_;
  const Transcript &transcript_;
  uint64_t wait_limit_ms_;
  Deliver deliver_;
  const PointerState &pointer_;
  MovePointer move_pointer_;
  std::vector<ScriptStep> steps_;
  size_t next_ = 0;
  bool deadline_set_ = false;
  uint64_t deadline_ = 0;  // core ticks
  size_t search_from_ = 0;  // transcript position
  EFI_EVENT timer_ = nullptr;
  std::string error_;
};

}  // namespace host::console
