// setsize: the files' sizes on the host afterwards, and the errors.
#include <gtest/gtest.h>

#include "efi_test/shell_session.h"

namespace {

using efi_test::Lines;
using efi_test::OutputOf;

// Volume 0 is where the tests keep their files, as fs0:. Volume 1 has its flag set and is the one
// whose fs1: paths the error table expects to be refused.
host::TestMachineOptions TwoVolumes() {
  host::TestMachineOptions options = efi_test::QuickMachineOptions();
  options.volumes = {{false, u"FS0"}, {true, u"RO"}};
  return options;
}

TEST(Setsize, GrowsShrinksAndCreatesFiles) {
  host::TestMachine machine(TwoVolumes());
  ASSERT_TRUE(machine.ok()) << machine.error();
  // One file longer than the target size, one shorter and one missing cover the three cases of the
  // command.
  machine.WriteFile(0, "long.bin", std::string(300, 'x'));
  machine.WriteFile(0, "short.bin", "abc");
  // new.bin is sized twice, first to 100 and then to 0x10, so it must end at 16 bytes. That shows
  // both decimal and hexadecimal sizes being read.
  efi_test::ShellSession session =
      efi_test::RunShellSession(machine, "fs0:\nsetsize 100 long.bin short.bin new.bin\nsetsize 0x10 new.bin\n"
                                         "echo %lasterror%\n");
  EXPECT_EQ(OutputOf(session, "setsize 100 long.bin short.bin new.bin"),
            (Lines{"Size changed on 'long.bin'.", "Size changed on 'short.bin'.", "Size changed on 'new.bin'."}));
  EXPECT_EQ(OutputOf(session, "echo %lasterror%"), Lines{"0x0"});
  const std::filesystem::path folder = machine.VolumeFolder(0);
  EXPECT_EQ(std::filesystem::file_size(folder / "long.bin"), 100u);
  EXPECT_EQ(std::filesystem::file_size(folder / "new.bin"), 16u);
  ASSERT_EQ(std::filesystem::file_size(folder / "short.bin"), 100u);
  std::string grown = *machine.ReadFile(0, "short.bin");
  // The three old bytes stay in front and the 97 added ones read as zero.
  EXPECT_EQ(grown, "abc" + std::string(97, '\0'));
}

// A command line typed on fs0:, the lines it must print and the text %lasterror% must show
// afterwards.
struct ErrorCase {
  const char *line;
  Lines output;
  const char *status;
};

class SetsizeErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(SetsizeErrors, PrintTheMessageAndStatus) {
  host::TestMachine machine(TwoVolumes());
  ASSERT_TRUE(machine.ok()) << machine.error();
  std::string line = GetParam().line;
  efi_test::ShellSession session = efi_test::RunShellSession(machine, "fs0:\n" + line + "\necho %lasterror%\n");
  EXPECT_EQ(OutputOf(session, line), GetParam().output) << session.transcript;
  EXPECT_EQ(OutputOf(session, "echo %lasterror%"), Lines{GetParam().status});
}

// Files are handled in the order given: in the row with two files, a.bin is changed and reported
// before fs1: fails, yet the status is still 0x2. The same fs1: path on its own gives "File not
// specified" instead.
INSTANTIATE_TEST_SUITE_P(
    Refused, SetsizeErrors,
    testing::Values(ErrorCase{"setsize 10", {"setsize: Too few arguments."}, "0x2"},
                    ErrorCase{"setsize ten a.bin", {"setsize: A valid size must be specified"}, "0x2"},
                    ErrorCase{"setsize 10 fs1:\\x.bin", {"setsize: File not specified"}, "0x2"},
                    ErrorCase{"setsize 10 a.bin fs1:\\x.bin", {"Size changed on 'a.bin'.",
                                                               "setsize: Cannot open file - 'fs1:\\x.bin'"}, "0x2"},
                    ErrorCase{"setsize -x 10 a.bin", {"setsize: Unknown flag - '-x'"}, "0x2"}));

}  // namespace
