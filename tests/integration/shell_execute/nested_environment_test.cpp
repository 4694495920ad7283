// Variables a nested shell sets are seen by the shell that started it at once: in
// expansion and in set's listing, new ones and changed ones alike.
#include <gtest/gtest.h>

#include "shell_volume.h"

namespace {

using shell_volume::HasLine;
using shell_volume::kQuietStart;
using shell_volume::Session;
using shell_volume::ShellVolume;

// A line of set's listing: the name, " = " and the value, after the name's padding.
bool Listed(const Session &session, const std::string &entry) {
  const std::string name = entry.substr(0, entry.find(' '));
  const std::string value = entry.substr(entry.find(" = "));
  for (const std::string &line : session.lines) {
    size_t at = line.find(name);
    if (at == std::string::npos || line.size() < value.size()) continue;
    if (line.compare(line.size() - value.size(), value.size(), value) != 0) continue;
    if (line.find_first_not_of(' ', at + name.size()) == line.size() - value.size() + 1) return true;
  }
  return false;
}

TEST(NestedEnvironment, VariablesSetByANestedShellAreSeenAtOnce) {
  ShellVolume volume(false);
  // The listing comes first and the changed variable before the new one: a look-up by
  // name of a variable the cache lacks would read the store again and hide the fault.
  Session session = volume.Run({"fs0:", "set oldvar before", "Shell.efi -nostartup -exit set nestvar 1",
                                "Shell.efi -nostartup -exit set oldvar after", "set", "echo [%oldvar%]",
                                "echo [%nestvar%]"},
                               kQuietStart);
  EXPECT_TRUE(HasLine(session, "[after]")) << session.transcript;
  EXPECT_TRUE(HasLine(session, "[1]")) << session.transcript;
  EXPECT_TRUE(Listed(session, "nestvar = 1")) << session.transcript;
  EXPECT_TRUE(Listed(session, "oldvar = after")) << session.transcript;
}

}  // namespace
