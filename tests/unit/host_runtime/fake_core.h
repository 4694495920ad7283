// Stand-in for host::Core, used by the runtime and console tests until the real core
// builds. It implements the members of host/core.h those modules call and the boot
// services they use: events (wait and signal kinds, timers on a virtual clock,
// CheckEvent/WaitForEvent calling the poll hooks), a protocol database for installing
// and finding interfaces, and ExitBootServices signalling its events.
#pragma once

#include "host/core.h"

namespace fake_core {

// RequestReset unwinds to the test by throwing this.
struct ResetThrown {
  host::ResetRequest request;
};

}  // namespace fake_core
