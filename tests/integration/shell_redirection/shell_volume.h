// A test machine whose first volume holds the shell (as Shell.efi) and the test images
// (child.EFI, driver.EFI), and a way to boot the shell from there with lines typed at its
// prompt. Files are compared byte for byte on the volume's host folder.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "host/test_machine.h"

namespace shell_volume {

struct Session {
  host::BootOutcome outcome;
  std::string transcript;
  std::vector<std::string> lines;
};

// No startup script, no "map", no banner.
extern const std::vector<std::string> kQuietStart;

class ShellVolume {
 public:
  // With the probe driver, the dynamic commands "testcmd" and "probe" are there too.
  explicit ShellVolume(bool with_probe = false);
  host::TestMachine &machine() { return machine_; }

  // Places a test image on the volume under Name.
  void PlaceImage(const std::string &image, const std::string &name);
  // Boots FS0:\Shell.efi with Arguments after queuing Lines (each typed, then Enter).
  Session Run(const std::vector<std::string> &lines, const std::vector<std::string> &arguments = kQuietStart);

  std::optional<std::string> File(const std::string &name) const { return machine_.ReadFile(0, name); }
  void WriteFile(const std::string &name, const std::string &bytes) { machine_.WriteFile(0, name, bytes); }
  // A shell variable: its UCS-2 data as 8-bit text.
  std::optional<std::string> Variable(const std::u16string &name, uint32_t *attributes = nullptr) const;
  void SetVariable(const std::u16string &name, const std::string &value, uint32_t attributes);

 private:
  host::TestMachine machine_;
};

// The UCS-2 (little-endian) bytes of an 8-bit text, and the same behind a byte-order mark.
std::string Wide(const std::string &text);
std::string MarkedWide(const std::string &text);
// The bytes as the child image shows them: two hexadecimal digits each, blank-separated.
std::string HexBytes(const std::string &bytes);

// Whether some line of the session equals Line, or contains Text.
bool HasLine(const Session &session, const std::string &line);
bool Shows(const Session &session, const std::string &text);

}  // namespace shell_volume
