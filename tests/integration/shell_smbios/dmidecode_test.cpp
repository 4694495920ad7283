// What smbiosview decodes at its highest show level agrees with dmidecode --from-dump on
// the same dump, field by field where both show a field (tests/common/smbios compares).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "smbios_session.h"

namespace {

using efi_test::OutputOf;
using smbios_test::Lines;

// The status stays -1 when the comparison could not be started or did not exit normally, so it
// can't pass for the success value 0.
struct Comparison {
  int status = -1;
  std::string report;
};

Comparison CompareWithDmidecode(const Lines &Output, const std::filesystem::path &DumpFile) {
  // The process id in the name keeps test processes running at the same time from overwriting each
  // other's output.
  std::filesystem::path ours =
      std::filesystem::temp_directory_path() / ("smbiosview-" + std::to_string(getpid()) + ".txt");
  {
    // The inner block closes the stream, which flushes the text to disk before the other process
    // reads it.
    std::ofstream out(ours);
    for (const std::string &line : Output) out << line << "\n";
  }
  // Error output goes into the report too, so a Python failure shows up in the test's message.
  std::string command = "python3 '" SMBIOS_COMPARE "' '" + ours.string() + "' '" + DumpFile.string() + "' 2>&1";
  Comparison result;
  FILE *pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  // The pipe is read to its end before pclose waits for the process; a long report could otherwise
  // fill the pipe and block the writer.
  for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.report.append(buffer, got);
  int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::filesystem::remove(ours);
  return result;
}

// How many fields were compared, from the report's last line.
int Compared(const std::string &Report) {
  size_t at = Report.rfind("compared ");
  // 9 is the length of "compared ", and stoi stops at the first character after the number. A
  // report without that word counts as 0 fields.
  return at == std::string::npos ? 0 : std::stoi(Report.substr(at + 9));
}

struct Fixture {
  const char *file;
  // A lower bound, because a comparison that found hardly any common fields would agree without
  // proving anything.
  int least;  // fields the fixture has that both decode
};

class AgainstDmidecode : public testing::TestWithParam<Fixture> {};

TEST_P(AgainstDmidecode, EveryFieldBothShowAgrees) {
  // A bare name is looked up by Dump(), while an absolute path is used as it stands.
  std::filesystem::path dump = std::filesystem::path(GetParam().file).is_absolute()
                                   ? std::filesystem::path(GetParam().file)
                                   : smbios_test::Dump(GetParam().file);
  efi_test::ShellSession session = smbios_test::RunWithDumps({dump}, "smbiosview -a\n");
  Lines output = OutputOf(session, "smbiosview -a");
  ASSERT_FALSE(smbios_test::ShownStructures(output).empty()) << session.transcript;
  Comparison result = CompareWithDmidecode(output, dump);
  EXPECT_EQ(result.status, 0) << result.report;
  EXPECT_GE(Compared(result.report), GetParam().least) << result.report;
}

INSTANTIATE_TEST_SUITE_P(Dumps, AgainstDmidecode,
                         testing::Values(Fixture{"all-types.bin", 160}, Fixture{"board-2.8.bin", 35},
                                         Fixture{"small-3.0.bin", 8},
                                         Fixture{SMBIOS_FIXTURES "/u-boot-qemu-virt.bin", 25}),
                         [](const testing::TestParamInfo<Fixture> &info) {
                           // GoogleTest accepts only letters, digits and underscores here, so
                           // "board-2.8.bin" becomes "board_2_8". The cast is needed because
                           // isalnum is undefined for negative char values.
                           std::string name = std::filesystem::path(info.param.file).stem().string();
                           for (char &c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
