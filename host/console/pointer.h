// The console's Simple Pointer device: relative movement and two buttons. Headless, a
// key script's {mouse} steps move it; on the terminal, the terminal's mouse reports do.
// One cell of the current text mode is 50 counts across and down: the resolution (counts
// per millimetre) follows the mode, columns across and rows down, so a movement of 50 mm
// crosses the screen, as firmware editors expect of a mouse.
#pragma once

#include <cstdint>
#include <deque>

#include "efi/protocol/simple_pointer.h"

namespace host::console {

inline constexpr int32_t kCountsPerCell = 50;

class PointerState {
 public:
  // Movement adds up until it is read; a change of the buttons waits behind what came
  // before, so a click between two reads is not lost.
  void Report(int32_t dx, int32_t dy, bool left, bool right);
  // A report waits to be read.
  bool Pending() const { return !waiting_.empty(); }
  // False when nothing changed since the last read.
  bool Take(EFI_SIMPLE_POINTER_STATE *state);
  void Reset();

 private:
  std::deque<EFI_SIMPLE_POINTER_STATE> waiting_;
};

}  // namespace host::console
