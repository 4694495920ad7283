/*
 * Sets up a machine whose volume 0 holds the shell and the child images, boots the shell with
 * typed lines, and hands back what it showed. The constructor must place Shell.efi first, because
 * Run boots it from that volume's folder. The machine lives as long as the ShellVolume, so files,
 * variables and the transcript carry over from one Run to the next. The text helpers build the
 * bytes that tests expect, and the two search helpers look through a finished Session.
 */
#include "shell_volume.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "efi/protocol/shell.h"
#include "efi_test/shell_guids.h"

namespace shell_volume {

namespace {

host::TestMachineOptions Options(bool with_probe) {
  host::TestMachineOptions options;
  if (with_probe) options.drivers = {SHELL_PROBE_IMAGE};
  // A session ends this long (machine time) after the last output once the keys are used up.
  options.idle_limit_ms = 200;
  return options;
}

// Read in binary so that the image's bytes arrive unchanged. A path that cannot be opened gives an
// empty string.
std::string HostFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace

const std::vector<std::string> kQuietStart = {"-nostartup", "-nomap", "-noversion"};

ShellVolume::ShellVolume(bool with_probe) : machine_(Options(with_probe)) {
  machine_.WriteFile(0, "Shell.efi", HostFile(SHELL_IMAGE));
  // Found by name as the shell looks for them: the name typed, then ".EFI" appended.
  PlaceImage(CHILD_APP_IMAGE, "child.EFI");
  PlaceImage(CHILD_DRIVER_IMAGE, "driver.EFI");
}

void ShellVolume::PlaceImage(const std::string &image, const std::string &name) {
  machine_.WriteFile(0, name, HostFile(image));
}

Session ShellVolume::Run(const std::vector<std::string> &lines, const std::vector<std::string> &arguments) {
  Session session;
  std::string keys;
  for (const std::string &line : lines) keys += line + "\n";
  // The keys are queued before the boot, as the shell reads them while Boot runs. If they are
  // rejected, nothing is booted and the transcript carries the reason, which the tests print on
  // failure.
  if (!keys.empty() && !machine_.TypeKeys(keys)) {
    session.transcript = "bad key script: " + machine_.error();
    return session;
  }
  // The transcript grows over the machine's life, so its length before the boot marks where this
  // session begins.
  const std::string before = machine_.Transcript();
  session.outcome = machine_.Boot(machine_.VolumeFolder(0) / "Shell.efi", arguments);
  session.transcript = machine_.Transcript().substr(before.size());
  std::istringstream in(session.transcript);
  for (std::string line; std::getline(in, line);) session.lines.push_back(line);
  return session;
}

std::optional<std::string> ShellVolume::Variable(const std::u16string &name, uint32_t *attributes) const {
  auto data = machine_.Variable(name, efi_test::kShellVariableGuid, attributes);
  if (!data) return std::nullopt;
  std::string text;
  // Keeps the low byte of each two-byte unit: 68 00 69 00 becomes "hi". An odd last byte is
  // ignored.
  for (size_t i = 0; i + 1 < data->size(); i += 2) text += static_cast<char>((*data)[i]);
  return text;
}

void ShellVolume::SetVariable(const std::u16string &name, const std::string &value, uint32_t attributes) {
  const std::string bytes = Wide(value);
  machine_.SetVariable(name, efi_test::kShellVariableGuid, attributes, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

std::string Wide(const std::string &text) {
  std::string bytes;
  for (char c : text) {
    bytes += c;
    bytes += '\0';
  }
  return bytes;
}

std::string MarkedWide(const std::string &text) { return "\xFF\xFE" + Wide(text); }

std::string HexBytes(const std::string &bytes) {
  std::string text;
  char digits[4];
  for (unsigned char byte : bytes) {
    // The unsigned type matters: a negative char would be widened to FFFFFFFF and cut off by the
    // buffer, which has room for two digits and the terminator.
    std::snprintf(digits, sizeof(digits), "%02X", byte);
    if (!text.empty()) text += ' ';
    text += digits;
  }
  return text;
}

bool HasLine(const Session &session, const std::string &line) {
  for (const std::string &shown : session.lines) {
    if (shown == line) return true;
  }
  return false;
}

bool Shows(const Session &session, const std::string &text) { return session.transcript.find(text) != std::string::npos; }

}  // namespace shell_volume
