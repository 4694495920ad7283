// efihost from the command line: a headless boot of the smoke test image, its transcript
// on standard output and its status as the exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// What one efihost run left behind. An exit_status of -1 means that the command did not exit
// normally, so it cannot be mistaken for a real exit status.
struct RunResult {
  int exit_status = -1;
  std::string out;
  std::string err;
};

// Gives each test a fresh folder that holds its input files and the captured output. Efihost()
// runs the program through the host's shell and reads both streams back from there.
class EfihostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/efihost-test-XXXXXX";
    top_ = mkdtemp(pattern);
  }
  void TearDown() override { fs::remove_all(top_); }

  // Returns the full path, ready to be passed as an argument. The stream is a temporary that
  // closes at the end of its statement, so the text is on disk before efihost starts.
  fs::path Write(const std::string &name, const std::string &text) {
    fs::path file = top_ / name;
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }
  // A file that cannot be opened reads as empty text.
  static std::string Slurp(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Single quotes keep the host's shell from splitting or expanding a word, so "two words" arrives
  // as one argument. The word itself must not contain a single quote.
  static std::string Quote(const std::string &word) { return "'" + word + "'"; }

  // Standard input is /dev/null, so keys can only come from a key file. A second run in the same
  // test overwrites the out and err files of the first.
  RunResult Efihost(const std::vector<std::string> &args) {
    std::string command = Quote(EFIHOST_PATH);
    for (const std::string &arg : args) command += " " + Quote(arg);
    command += " </dev/null >" + Quote((top_ / "out").string()) + " 2>" + Quote((top_ / "err").string());
    int status = std::system(command.c_str());
    RunResult run;
    run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = Slurp(top_ / "out");
    run.err = Slurp(top_ / "err");
    return run;
  }

  // A final newline adds no empty line: "a\nb\n" gives two lines. Carriage returns would stay in
  // the text, so the exact comparisons below also show that the images' \r\n reaches the
  // transcript as a plain newline.
  static std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  fs::path top_;
};

TEST_F(EfihostTest, HeadlessSmokeTestShowsItsLinesAndSucceeds) {
  // The image reads a single key, the k; the Enter that follows it in the key file is left unread.
  RunResult run = Efihost({"--headless", "--input", Write("keys", "k\n").string(), SMOKE_TEST_PATH});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(Lines(run.out), (std::vector<std::string>{
                                "smoke: vendor Hosted Platform",
                                "smoke: revision 2.70",
                                "smoke: constructor ran",
                                "smoke: press a key",
                                "smoke: key k",
                                "smoke: done",
                            }));
}

// The smoke image returns EFI_ABORTED when its key is x, after it has printed its last line, so
// the transcript is complete although the run fails.
TEST_F(EfihostTest, FailingStatusBecomesTheExitStatus) {
  RunResult run = Efihost({"--headless", "--input", Write("keys", "x\n").string(), SMOKE_TEST_PATH});
  EXPECT_EQ(run.exit_status, 21);  // EFI_ABORTED without its error bit
  std::vector<std::string> lines = Lines(run.out);
  // Must stop the test here: with fewer than two lines the index size() - 2 below would wrap
  // around.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "smoke: key x");
  EXPECT_EQ(lines.back(), "smoke: done");
  EXPECT_NE(run.err.find("EFI_ABORTED"), std::string::npos) << run.err;
}

// With no key the image stays in its wait loop. The run must end by itself with 124, and the
// prompt as last line shows that the image got as far as waiting.
TEST_F(EfihostTest, RunWithoutKeysEndsOnceTheImageOnlyWaits) {
  RunResult run = Efihost({"--headless", SMOKE_TEST_PATH});
  EXPECT_EQ(run.exit_status, 124);
  EXPECT_EQ(Lines(run.out).back(), "smoke: press a key");
}

// Neither image nor key file is on the command line, so both must come from the machine file. Its
// relative names have to be found beside it, in the test's folder, and not in the directory the
// test runs from.
TEST_F(EfihostTest, MachineFileBootChoiceAndVolumesAreUsed) {
  fs::create_directories(top_ / "fs0");
  fs::path machine = Write("test.machine",
                           "console 100x30\n"
                           "variables machine.vars\n"
                           "volume fs0 label=TEST\n"
                           "boot " + std::string(SMOKE_TEST_PATH) + "\n"
                           "keys typed.keys\n");
  Write("typed.keys", "q\n");
  RunResult run = Efihost({"--machine", machine.string(), "--headless"});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_NE(run.out.find("smoke: key q\n"), std::string::npos) << run.out;
}

// Words after the image path belong to the image, even those that start with a dash. The argument
// with a space is quoted again when the load options are joined into one text. An image started
// from a host path has no file system on its device.
TEST_F(EfihostTest, ImageGetsItsNameThenTheArgumentsAsLoadOptions) {
  RunResult run = Efihost({"--headless", LAUNCH_REPORT_PATH, "-nostartup", "two words"});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(Lines(run.out), (std::vector<std::string>{"options: LaunchReport.so -nostartup \"two words\"",
                                                      "device: none"}));
}

// The first part of the boot path selects the volume and the rest becomes the path inside it:
// fs0/efi/tools/report.so is reported as \efi\tools\report.so.
TEST_F(EfihostTest, ImageInAVolumeIsLoadedFromItByItsPathThere) {
  fs::create_directories(top_ / "fs0" / "efi" / "tools");
  fs::copy_file(LAUNCH_REPORT_PATH, top_ / "fs0" / "efi" / "tools" / "report.so");
  fs::path machine = Write("v.machine", "volume fs0\nboot fs0/efi/tools/report.so -v\n");
  RunResult run = Efihost({"--machine", machine.string(), "--headless"});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(Lines(run.out), (std::vector<std::string>{"options: \\efi\\tools\\report.so -v", "device: volume"}));
}

// The first line is valid and the second is not, so the 2 in the message proves that lines are
// counted from one. Comparing the whole error text also rules out further messages.
TEST_F(EfihostTest, MalformedMachineIsRefusedNamingFileAndLine) {
  fs::path machine = Write("bad.machine", "console 80x25\nvolume fs0 fast\n");
  RunResult run = Efihost({"--machine", machine.string(), "--headless"});
  EXPECT_EQ(run.exit_status, 125);
  EXPECT_EQ(run.err, "efihost: " + machine.string() + ":2: volume option 'fast' is neither read-only nor label=TEXT\n");
}

TEST_F(EfihostTest, MissingVolumeFolderIsRefusedNamingItsLine) {
  fs::path machine = Write("m.machine", "volume nowhere\n");
  // The image is named here so that the missing folder is the only reason left to refuse the
  // machine.
  RunResult run = Efihost({"--machine", machine.string(), "--headless", SMOKE_TEST_PATH});
  EXPECT_EQ(run.exit_status, 125);
  EXPECT_NE(run.err.find(machine.string() + ":1: volume folder "), std::string::npos) << run.err;
}

// Looks for key words only, so the help text around them can be reworded freely.
TEST_F(EfihostTest, HelpDocumentsTheExitStatuses) {
  RunResult run = Efihost({"--help"});
  EXPECT_EQ(run.exit_status, 0);
  for (const char *text : {"--machine FILE", "--headless", "--input FILE", "Exit status:", "100-103", "125"})
    EXPECT_NE(run.out.find(text), std::string::npos) << text;
}

TEST_F(EfihostTest, HelpDescribesTheKeyScriptNotationWithAnExample) {
  RunResult run = Efihost({"--help"});
  EXPECT_EQ(run.exit_status, 0);
  for (const char *text : {"Key scripts (--input FILE):", "then Enter; {noenter}", "{pause N}", "{wait \"text\"}",
                           "start-up countdown", "-nostartup", "Example,"})
    EXPECT_NE(run.out.find(text), std::string::npos) << text;
}

// The default machine of the build tree, as tools/run boots it.
TEST_F(EfihostTest, DefaultMachineStartsKnobstoreFromItsFirmwareVolume) {
  RunResult run = Efihost({"--headless", PROBE_PATH, "pcd"});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  // default_board.toml: token 2 is HostedBoard.BootTimeout, 5.
  EXPECT_NE(run.out.find("probe: token 2 is 0x5\n"), std::string::npos) << run.out << run.err;
}

TEST_F(EfihostTest, DefaultMachineShellRunsExecuteInANestedShell) {
  // An application of the test's own on the second volume calls the Shell protocol's
  // Execute, which loads the booted shell's image again from its device path.
  const fs::path place = fs::path(DEFAULT_MACHINE_DIR) / "fs1" / ("efihost-test-" + std::to_string(getpid()));
  fs::create_directories(place);
  fs::copy_file(CHILD_APP_PATH, place / "child.efi", fs::copy_options::overwrite_existing);
  const std::string child = "fs1:\\" + place.filename().string() + "\\child.efi";
  // Escape first: the start-up countdown takes the first key.
  const std::string keys = "{esc}{noenter}\n" + child + " execute echo nested-execute-ok\nreset -s\n";
  RunResult run = Efihost({"--headless", "--input", Write("keys", keys).string()});
  // TearDown removes only the temporary folder, so this one is cleaned up here, before the results
  // are checked.
  fs::remove_all(place);
  // The newlines on both sides demand a line of its own. The typed command contains the same words
  // and would otherwise match even if nothing had run.
  EXPECT_NE(run.out.find("\nnested-execute-ok\n"), std::string::npos) << run.out << run.err;
  EXPECT_NE(run.out.find("execute=Success code=0x0"), std::string::npos) << run.out << run.err;
}

// The key file tests/firmware/keys/test_key_file.py types at the shell under U-Boot:
// the same lines come out, each typed line run as its own command.
TEST_F(EfihostTest, SharedKeyFileDrivesTheShellAsUnderUBoot) {
  RunResult run = Efihost({"--headless", "--input", SHARED_KEYS_PATH, SHELL_PATH, "-nostartup", "-noversion", "-nomap"});
  EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  // The position only moves forward, so the wanted lines must appear in this order, with any
  // others between them. After a miss it stays at the end and the remaining ones are reported as
  // missing too.
  size_t at = 0;
  for (const char *want : {"typed alike", "[42]", "aXbc"}) {
    while (at < lines.size() && lines[at] != want) ++at;
    EXPECT_LT(at, lines.size()) << want << "\n" << run.out;
  }
}

}  // namespace
