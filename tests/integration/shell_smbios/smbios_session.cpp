/*
 * Runs shell commands on a machine loaded with table dumps and turns the printed text back into
 * values a test can compare. One command's lines go through ShownStructures, which cuts them into
 * records, and a record's dump lines then go through DumpedBytes. Both rely on the fixed columns
 * of a dump line.
 */
#include "smbios_session.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace smbios_test {

std::filesystem::path Dump(const std::string &Name) { return std::filesystem::path(SMBIOS_DUMPS) / Name; }

efi_test::ShellSession RunWithDumps(const std::vector<std::filesystem::path> &Dumps, const std::string &Keys) {
  host::TestMachineOptions options = efi_test::QuickMachineOptions();
  options.smbios_dumps = Dumps;
  host::TestMachine machine(options);
  EXPECT_TRUE(machine.ok()) << machine.error();
  if (!machine.ok()) return {};
  return efi_test::RunShellSession(machine, Keys);
}

namespace {

// Eight hexadecimal digits and a colon; the minimum of ten characters lets DumpedBytes cut from
// column 10.
bool IsDumpLine(const std::string &Line) {
  if (Line.size() < 10 || Line[8] != ':') return false;
  for (size_t i = 0; i < 8; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(Line[i]))) return false;
  return true;
}

}  // namespace

std::vector<Shown> ShownStructures(const Lines &Output) {
  std::vector<Shown> shown;
  for (size_t i = 0; i < Output.size(); ++i) {
    int type = 0, handle = 0;
    if (std::sscanf(Output[i].c_str(), "Type=%d, Handle=0x%x", &type, &handle) != 2) continue;
    Shown one;
    one.type = type;
    one.handle = handle;
    size_t at = i + 3;  // "Dump Structure as:" and "Index=..,Addr=.."
    while (at < Output.size() && IsDumpLine(Output[at])) one.dump.push_back(Output[at++]);
    while (at < Output.size() && Output[at].rfind("=====", 0) != 0) one.decoded.push_back(Output[at++]);
    while (!one.decoded.empty() && one.decoded.back().empty()) one.decoded.pop_back();
    shown.push_back(one);
    // The loop's ++i then lands on the "=====" line that ended this record.
    i = at - 1;
  }
  return shown;
}

std::vector<uint8_t> DumpedBytes(const Lines &Dump) {
  std::vector<uint8_t> bytes;
  for (const std::string &line : Dump) {
    std::string hex = line.substr(10, 48);
    for (size_t i = 0; i + 1 < hex.size(); i += 3) {
      // A short last line is padded, so a blank where a digit pair should start ends its data.
      if (hex[i] == ' ') break;
      bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
  }
  return bytes;
}

}  // namespace smbios_test
