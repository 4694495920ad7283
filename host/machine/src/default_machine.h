// The default machine of a build tree: its volume folders and its disk are made on
// first use, so a fresh build boots at once.
#pragma once

#include <string>

#include "host/machine_description.h"

namespace host {

bool PrepareDefaultMachine(const MachineDescription &description, std::string *error);

}  // namespace host
