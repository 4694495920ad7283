/*
 * Gives the PCI tests a reference for the shell's output: the host's lspci reads the same fixture
 * that MachineWith hands to the machine, and Lspci parses its text into one record per function.
 * PciArguments turns a record into command arguments, and DumpedBytes reads the shell's hex dumps
 * back into bytes.
 */
#include "lspci_peer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

namespace pci_test {

std::string Fixture(const std::string &Name) { return std::string(PCI_FIXTURES) + "/" + Name; }

host::TestMachineOptions MachineWith(const std::string &FixtureName) {
  host::TestMachineOptions options = efi_test::QuickMachineOptions();
  options.pci_images = Fixture(FixtureName);
  return options;
}

// A command that cannot be started gives an empty string, and the exit status is not passed on.
std::string Run(const std::string &Command) {
  std::string out;
  FILE *pipe = popen(Command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  return out;
}

std::vector<LspciFunction> Lspci(const std::string &FixtureName, const std::string &Options) {
  std::vector<LspciFunction> functions;
  std::istringstream lines(Run("lspci -F '" + Fixture(FixtureName) + "' -D " + Options + " 2>/dev/null"));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    unsigned s, b, d, f;
    char dot;
    // With -D the segment is printed too: 0000:00:1f.3 and a blank take 13 columns, so the
    // description starts at 13.
    if (line[0] != '\t' && line.size() > 12 && std::sscanf(line.c_str(), "%x:%x:%x%c%x", &s, &b, &d, &dot, &f) == 5 &&
        dot == '.') {
      functions.push_back({s, b, d, f, line.substr(13), {}, {}});
      continue;
    }
    if (functions.empty()) continue;
    unsigned offset;
    int used = 0;
    // The result of sscanf does not count %n, so used stays 0 unless the colon was matched.
    if (line[0] != '\t' && std::sscanf(line.c_str(), "%x:%n", &offset, &used) == 1 && used > 0) {
      std::istringstream bytes(line.substr(static_cast<size_t>(used)));
      std::string byte;
      while (bytes >> byte) functions.back().bytes.push_back(static_cast<uint8_t>(std::stoul(byte, nullptr, 16)));
      continue;
    }
    functions.back().details.push_back(line);
  }
  return functions;
}

std::string PciArguments(const LspciFunction &Function) {
  char text[64];
  std::snprintf(text, sizeof text, "%x %x %x -s %x", Function.bus, Function.device, Function.function,
                Function.segment);
  return text;
}

std::vector<uint8_t> DumpedBytes(const Lines &Dump, size_t Indent, uint64_t First) {
  std::vector<uint8_t> bytes;
  for (const std::string &line : Dump) {
    char offset[32];
    // The expected offset counts the bytes read so far, so a missing row shows up at the next one.
    std::snprintf(offset, sizeof offset, "%*s%08llX: ", static_cast<int>(Indent), "",
                  static_cast<unsigned long long>(First + bytes.size()));
    EXPECT_EQ(line.substr(0, Indent + 10), offset) << line;
    std::string hex = line.substr(Indent + 10, 48);
    for (size_t i = 0; i + 1 < hex.size(); i += 3) {
      // A blank in place of a digit ends a short row.
      if (hex[i] == ' ') break;
      bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
  }
  return bytes;
}

}  // namespace pci_test
