// ver, cls, getmtc, pause and touch at the prompt.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "shell_session.h"

namespace {

using Lines = std::vector<std::string>;

// Narrows each unit to one byte, so the result is right only for characters below 0x80. Text must
// end with a zero unit.
std::string Utf8(const CHAR16 *Text) {
  std::string out;
  for (; *Text != 0; ++Text) out.push_back(static_cast<char>(*Text));  // the vendor text is ASCII
  return out;
}

TEST(Ver, ShowsTheShellAndFirmwareVersions) {
  host::TestMachineOptions options;
  options.idle_limit_ms = 100;
  host::TestMachine machine(options);
  ASSERT_TRUE(machine.ok()) << machine.error();
  const EFI_SYSTEM_TABLE *table = machine.machine().core().SystemTable();
  char uefi[128];
  // The high half of Revision is the major version and the low half the minor, padded to two
  // digits: 0x00020046 gives v2.70. The row is built from the machine's own table, so it follows
  // whatever firmware version the host reports.
  std::snprintf(uefi, sizeof(uefi), "UEFI v%u.%02u (%s, 0x%08X)", table->Hdr.Revision >> 16, table->Hdr.Revision & 0xFFFF,
                Utf8(table->FirmwareVendor).c_str(), table->FirmwareRevision);
  // All six lines run in one session. OutputOf matches whole lines, so ver is not confused with
  // ver -s.
  SessionResult result = RunShell(machine, "ver\nver -s\nver -terse\nver -t -_pa\nver -s -t -_pa\nver x");
  EXPECT_EQ(OutputOf(result, "ver"), (Lines{"UEFI Interactive Shell v2.2", "Varnel", uefi}));
  EXPECT_EQ(OutputOf(result, "ver -s"), Lines{"2.2"});
  EXPECT_EQ(OutputOf(result, "ver -terse"), Lines{"UEFI Interactive Shell v2.2"});
  EXPECT_EQ(OutputOf(result, "ver -t -_pa"), (Lines{"UEFI Interactive Shell v2.2", "64"}));
  // The conflict between -s and -t replaces only the version row; the row for -_pa is still
  // expected after it.
  EXPECT_EQ(OutputOf(result, "ver -s -t -_pa"), (Lines{"ver: Flags conflict with - '-t or -terse' and '-s'", "64"}));
  EXPECT_EQ(OutputOf(result, "ver x"), Lines{"ver: Too many arguments"});
}

// The attribute in the report is the foreground plus 16 times the background: colours 7 on 3 give
// 7 + 48 = 55, and 14 on 1 give 14 + 16 = 30. Cases that set colours first run a second cls with
// -sfo, and typed names that second line.
struct ClsCase {
  const char *title;
  const char *keys;
  const char *typed;
  Lines output;
};

// The console starts light gray on black (7). The report line is the attribute, its
// foreground and its background.
const ClsCase ClsCases[] = {
    {"-sfo reports the colours", "cls -sfo", "cls -sfo", {"ShellCommand,\"cls\"", "ConOutAttribInfo,\"7\",\"7\",\"0\""}},
    {"a background alone keeps the foreground", "cls 3\ncls -sfo", "cls -sfo",
     {"ShellCommand,\"cls\"", "ConOutAttribInfo,\"55\",\"7\",\"3\""}},
    {"both colours", "cls 1 14\ncls -sfo", "cls -sfo", {"ShellCommand,\"cls\"", "ConOutAttribInfo,\"30\",\"14\",\"1\""}},
    {"background 8 is refused", "cls 8", "cls 8", {"cls: Invalid argument - '8'"}},
    {"foreground 16 is refused", "cls 0 16", "cls 0 16", {"cls: Invalid argument - '16'"}},
    {"a background of two digits is refused", "cls 01", "cls 01", {"cls: Invalid argument - '01'"}},
    {"three colours are too many", "cls 1 2 3", "cls 1 2 3", {"cls: Too many arguments"}},
    {"-sfo takes no colours", "cls -sfo 1", "cls -sfo 1", {"cls: Too many arguments"}},
};

TEST(Cls, SetsAndReportsTheColours) {
  for (const ClsCase &c : ClsCases) {
    SCOPED_TRACE(c.title);
    // A new machine for each case brings back the starting colours, on which the first two cases
    // depend.
    SessionResult result = RunShell(c.keys);
    EXPECT_EQ(OutputOf(result, c.typed), c.output) << result.transcript;
  }
}

TEST(Cls, ClearsTheScreen) {
  SessionResult result = RunShell("echo before\ncls");
  // The new prompt is all that is left. Screen rows are compared without the blank that ends the
  // prompt, unlike the transcript.
  EXPECT_EQ(result.screen[0], "Shell>");
  for (size_t i = 1; i < result.screen.size(); ++i) EXPECT_EQ(result.screen[i], "") << "row " << i;
}

TEST(Getmtc, CountsUpward) {
  SessionResult result = RunShell("getmtc\ngetmtc\ngetmtc x");
  Lines lines;
  // OutputOf would return only the first of the two equal lines, so the transcript is searched
  // directly. The pattern is 7 + 6 + 1 = 14 characters long, and the 16 hex digits of the count
  // follow it. Its line end keeps getmtc x from matching.
  for (size_t at = result.transcript.find("Shell> getmtc\n"); at != std::string::npos;
       at = result.transcript.find("Shell> getmtc\n", at + 1)) {
    lines.push_back(result.transcript.substr(at + 14, 16));
  }
  // Both counts must be there before lines is indexed, and they must be plain hex for stoull to
  // convert them.
  ASSERT_EQ(lines.size(), 2u);
  for (const std::string &count : lines) EXPECT_EQ(count.find_first_not_of("0123456789ABCDEF"), std::string::npos) << count;
  EXPECT_LT(std::stoull(lines[0], nullptr, 16), std::stoull(lines[1], nullptr, 16));
  EXPECT_EQ(OutputOf(result, "getmtc x"), Lines{"getmtc: Too many arguments"});
}

TEST(Pause, IsRefusedOutsideAScript) {
  SessionResult result = RunShell("pause\necho %lasterror%");
  EXPECT_EQ(OutputOf(result, "pause"), Lines{"The command 'pause' is not allowed outside of a script"});
  EXPECT_EQ(OutputOf(result, "echo %lasterror%"), Lines{"0x3"});
}

// Scripts and typed keys share one session, so the keys must come in the order in which the pauses
// ask for them. With {noenter} the pause gets its single key and no empty line is left over for
// the next prompt.
TEST(Pause, WaitsInAScriptAndQEndsIt) {
  host::TestMachineOptions options;
  options.idle_limit_ms = 100;
  host::TestMachine machine(options);
  ASSERT_TRUE(machine.ok()) << machine.error();
  machine.WriteFile(0, "p.nsh", "echo before\r\npause\r\necho after\r\n");
  machine.WriteFile(0, "q.nsh", "echo one\r\npause -q\r\necho two\r\npause extra\r\necho three\r\n");
  // The keys: x lets p.nsh go on, q ends it; z answers the prompt-less pause of q.nsh.
  SessionResult result = RunShell(machine, "fs0:\\p.nsh\nx{noenter}\nfs0:\\p.nsh\nq{noenter}\nfs0:\\q.nsh\nz{noenter}");
  const std::string prompt = "Enter 'q' to quit, any other key to continue:";
  // The key is echoed below the message, and the script's next line then appears at a prompt and
  // runs.
  EXPECT_NE(result.transcript.find("\n" + prompt + "\nx\nShell> echo after\nafter\n"), std::string::npos)
      << result.transcript;
  // The row right after q is already the next typed command, which shows that echo after did not
  // run this time.
  EXPECT_NE(result.transcript.find("\n" + prompt + "\nq\nShell> fs0:\\q.nsh\n"), std::string::npos)
      << result.transcript;
  // With -q the key follows the command line directly, with no message between them.
  EXPECT_NE(result.transcript.find("Shell> pause -q\nz\nShell> echo two\n"), std::string::npos) << result.transcript;
  EXPECT_EQ(OutputOf(result, "pause extra"), Lines{"pause: Too many arguments"});
}

// The time a host file was last written, in seconds since the epoch of the file clock.
int64_t WriteTime(const std::filesystem::path &File) {
  // The epoch of the file clock is not fixed by the standard, so these values are only good for
  // comparing with each other.
  return std::chrono::duration_cast<std::chrono::seconds>(std::filesystem::last_write_time(File).time_since_epoch())
      .count();
}

TEST(Touch, SetsTheTimeOfFilesAndOfWhatDirectoriesHold) {
  host::TestMachineOptions options;
  options.idle_limit_ms = 100;
  host::TestMachine machine(options);
  ASSERT_TRUE(machine.ok()) << machine.error();
  machine.WriteFile(0, "a.txt", "a");
  machine.WriteFile(0, "d/e/f.txt", "f");
  machine.WriteFile(0, "g.txt", "g");
  const std::filesystem::path root = machine.VolumeFolder(0);
  // All three files go back 20 years, so a touch to the present passes the margin of 3600 seconds
  // easily. The file f.txt lies two levels below d and is reached only if -r descends.
  const auto old = std::filesystem::last_write_time(root / "a.txt") - std::chrono::hours(24 * 365 * 20);
  for (const char *name : {"a.txt", "d/e/f.txt", "g.txt"}) std::filesystem::last_write_time(root / name, old);
  // Read back from the file instead of computed from old, so any rounding by the file system is
  // already in it. It serves for g.txt too, which was given the same time.
  const int64_t before = WriteTime(root / "a.txt");

  SessionResult result = RunShell(machine,
                                  "touch fs0:\\a.txt\necho %lasterror%\ntouch -r fs0:\\d\ntouch fs0:\\nothere\n"
                                  "echo [%lasterror%]\ntouch");
  EXPECT_EQ(OutputOf(result, "touch fs0:\\a.txt"), Lines{});
  EXPECT_EQ(OutputOf(result, "echo %lasterror%"), Lines{"0x0"});
  EXPECT_GT(WriteTime(root / "a.txt"), before + 3600);
  EXPECT_GT(WriteTime(root / "d/e/f.txt"), before + 3600);
  EXPECT_EQ(WriteTime(root / "g.txt"), before);  // not named, not touched
  EXPECT_EQ(OutputOf(result, "touch fs0:\\nothere"), Lines{"touch: Invalid argument - 'fs0:\\nothere'"});
  // The brackets make this line differ from the earlier echo %lasterror%; otherwise OutputOf would
  // return the first one's 0x0.
  EXPECT_EQ(OutputOf(result, "echo [%lasterror%]"), Lines{"[0xE]"});
  EXPECT_EQ(OutputOf(result, "touch"), Lines{"touch: Too few arguments"});
}

}  // namespace
