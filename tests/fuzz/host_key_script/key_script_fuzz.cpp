// Arbitrary text as a key script. It is refused with a message naming its line, or read
// into steps that each name a line of the script.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "key_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view script(reinterpret_cast<const char *>(data), size);
  std::vector<host::console::ScriptStep> steps;
  std::string error;
  if (!host::console::ParseKeyScript(script, &steps, &error)) {
    if (error.rfind("line ", 0) != 0 || !steps.empty()) std::abort();
    return 0;
  }
  const int lines = static_cast<int>(std::count(script.begin(), script.end(), '\n')) + 1;
  for (const host::console::ScriptStep &step : steps)
    if (step.line < 1 || step.line > lines) std::abort();
  return 0;
}
