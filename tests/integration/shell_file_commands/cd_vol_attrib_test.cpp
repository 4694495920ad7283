// cd, vol and attrib with their messages and statuses ("lasterror").
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "efi_test/files_shell.h"

namespace shell_files_test {
namespace {

using Lines = std::vector<std::string>;

// Output and PromptOf take the typed line and which of its repeats is meant, counted from 1, so
// adding or moving a "cd" shifts the numbers below. PromptOf gives the prompt in front of that
// line and so shows what the command before it did: the prompt of the third "cd" is the result of
// "cd efi\boot".
TEST(Cd, ShowsAndChangesTheDirectoryWithinTheMapping) {
  FilesShell shell;
  shell.WriteFile(0, "efi/boot/x.efi", "x");
  // A second "efi" below docs lets "cd fs0:efi" tell its two readings apart: FS0:\docs\efi from
  // the current directory, FS0:\efi from the root.
  shell.WriteFile(0, "docs/efi/e.txt", "e");
  Session session = shell.Run({"cd", "fs0:", "cd", "cd efi\\boot", "cd", "cd ..", "cd \\docs", "cd fs0:efi", "cd", "cd \\",
                               "cd ..", "cd", "cd \"docs\"", "cd fs0:", "cd"});
  // No mapping has been chosen yet at this point, so there is no directory to show.
  EXPECT_EQ(session.Output("cd", 1), Lines{"cd: Current directory not specified."});
  EXPECT_EQ(session.Output("cd", 2), Lines{"FS0:"});
  EXPECT_EQ(session.PromptOf("cd", 3), "FS0:\\efi\\boot\\> ");
  EXPECT_EQ(session.Output("cd", 3), Lines{"FS0:\\efi\\boot"});
  // The ".." before it went up one level only, from efi\boot to efi.
  EXPECT_EQ(session.PromptOf("cd \\docs"), "FS0:\\efi\\> ");
  // A path after the mapping's ':' without '\' is taken from the current directory.
  EXPECT_EQ(session.PromptOf("cd fs0:efi"), "FS0:\\docs\\> ");
  EXPECT_EQ(session.Output("cd", 4), Lines{"FS0:\\docs\\efi"});
  EXPECT_EQ(session.PromptOf("cd ..", 2), "FS0:\\> ");
  // ".." at the root stays at the root.
  EXPECT_EQ(session.Output("cd", 5), Lines{"FS0:"});
  // Quotes are removed; the mapping alone changes nothing.
  EXPECT_EQ(session.PromptOf("cd fs0:"), "FS0:\\docs\\> ");
  EXPECT_EQ(session.Output("cd", 6), Lines{"FS0:\\docs"});
}

TEST(Cd, RefusesWhatIsNoDirectoryOfTheCurrentMapping) {
  FilesShell shell;
  shell.WriteFile(0, "a.txt", "a");
  // fs1 is a volume that exists, as the vol tests show, so "cd fs1:\" is refused for lying outside
  // the current mapping and not for a name that is unknown.
  Session session = shell.Run({"fs0:", "cd fs1:\\", "echo %lasterror%", "cd a.txt", "echo %lasterror%", "cd nosuch",
                               "cd a b", "echo %lasterror%", "cd"});
  // cd never leaves the current mapping, and says so with an error status.
  EXPECT_EQ(session.Output("cd fs1:\\"), Lines{"cd: No mapping found."});
  EXPECT_EQ(session.Output("echo %lasterror%", 1), Lines{"0x2"});
  EXPECT_EQ(session.Output("cd a.txt"), Lines{"cd: 'FS0:\\a.txt' is not a directory."});
  // A file where a directory is needed gives 0xE, unlike the 0x2 of a wrong mapping or too many
  // arguments.
  EXPECT_EQ(session.Output("echo %lasterror%", 2), Lines{"0xE"});
  EXPECT_EQ(session.Output("cd nosuch"), Lines{"cd: 'FS0:\\nosuch' is not a directory."});
  EXPECT_EQ(session.Output("cd a b"), Lines{"cd: Too many arguments."});
  EXPECT_EQ(session.Output("echo %lasterror%", 3), Lines{"0x2"});
  // After all the refusals the current directory is still the root.
  EXPECT_EQ(session.Output("cd"), Lines{"FS0:"});
}

// The lines vol shows for a volume, without its sizes (they are the host's).
Lines Heading(const Lines &output) { return output.empty() ? output : Lines{output.front()}; }

// The commands build on each other: a label set by one is read back by the next, first with the
// volume named, then as the current one. Their order therefore matters to each expected heading.
TEST(Vol, ShowsAndSetsTheLabel) {
  FilesShell shell;
  Session session = shell.Run({"fs0:", "vol", "vol fs1", "vol -n DATA11CHARS", "vol fs0:", "vol fs0: -d", "vol",
                               "vol -n Boot", "vol"});
  Lines shown = session.Output("vol");
  ASSERT_EQ(shown.size(), 4U) << session.transcript;
  EXPECT_EQ(shown[0], "Volume FS0 (rw)");
  // Only the wording is compared, because the numbers depend on the host's disk.
  EXPECT_NE(shown[1].find(" bytes total disk space"), std::string::npos);
  EXPECT_NE(shown[2].find(" bytes available on disk"), std::string::npos);
  EXPECT_NE(shown[3].find(" bytes in each allocation unit"), std::string::npos);
  // The mapping is accepted without its colon, and "(r)" marks a volume that can't be written.
  EXPECT_EQ(Heading(session.Output("vol fs1")), Lines{"Volume RO (r)"});
  // Eleven characters are allowed.
  EXPECT_EQ(Heading(session.Output("vol -n DATA11CHARS")), Lines{"Volume DATA11CHARS (rw)"});
  EXPECT_EQ(Heading(session.Output("vol fs0:")), Lines{"Volume DATA11CHARS (rw)"});
  // Two blanks, since the deleted label leaves nothing between "Volume " and " (rw)".
  EXPECT_EQ(Heading(session.Output("vol fs0: -d")), Lines{"Volume  (rw)"});
  EXPECT_EQ(Heading(session.Output("vol", 2)), Lines{"Volume  (rw)"});
  EXPECT_EQ(Heading(session.Output("vol", 3)), Lines{"Volume Boot (rw)"});
}

// Each command breaks one rule, and the exact message shows which check caught it. The
// twelve-character label is one too long and is reported as a bad value for -n, while "a*b" is
// short enough and fails for its characters.
TEST(Vol, RefusesBadLabelsAndAReadOnlyVolume) {
  FilesShell shell;
  Session session = shell.Run({"vol", "echo %lasterror%", "vol fs1: -n NEW", "echo %lasterror%",
                               "vol fs0: -n TWELVECHARSX", "vol fs0: -n a*b", "vol fs0: -n \"a b\"", "vol fs0: -n",
                               "vol fs0: -d -n x", "echo %lasterror%", "vol fs0: fs1:", "vol fs1:"});
  EXPECT_EQ(session.Output("vol"), Lines{"vol: Current directory not specified."});
  EXPECT_EQ(session.Output("echo %lasterror%", 1), Lines{"0xE"});
  // The refusal comes from opening the volume's root directory, which is why the message names a
  // path and not the label.
  EXPECT_EQ(session.Output("vol fs1: -n NEW"), Lines{"vol: Cannot open file - 'fs1:\\'"});
  EXPECT_EQ(session.Output("echo %lasterror%", 2), Lines{"0xF"});
  EXPECT_EQ(session.Output("vol fs0: -n TWELVECHARSX"), Lines{"vol: Bad value - 'TWELVECHARSX' for flag - '-n'"});
  EXPECT_EQ(session.Output("vol fs0: -n a*b"), Lines{"vol: Invalid argument - 'a*b'"});
  // The quotes are taken off first, so it is the blank inside the label that is refused.
  EXPECT_EQ(session.Output("vol fs0: -n \"a b\""), Lines{"vol: Invalid argument - 'a b'"});
  EXPECT_EQ(session.Output("vol fs0: -n"), Lines{"vol: Missing argument for flag - '-n'"});
  EXPECT_EQ(session.Output("vol fs0: -d -n x"), Lines{"vol: Flags conflict with - '-d' and '-n'"});
  // This third echo follows the -d and -n conflict, so the label errors before it are checked by
  // their messages alone.
  EXPECT_EQ(session.Output("echo %lasterror%", 3), Lines{"0x2"});
  EXPECT_EQ(session.Output("vol fs0: fs1:"), Lines{"vol: Too many arguments."});
  // The read-only volume kept its label.
  EXPECT_EQ(Heading(session.Output("vol fs1:")), Lines{"Volume RO (r)"});
}

// Each attribute has its own column, in the order D, A, S, H, R, and stays blank when not set, so
// the names line up. A new file starts with A, a new directory with D alone.
TEST(Attrib, ListsTheAttributesOfFilesAndDirectories) {
  FilesShell shell;
  shell.WriteFile(0, "a.txt", "a");
  shell.WriteFile(0, "b.log", "b");
  std::filesystem::create_directories(shell.machine().VolumeFolder(0) / "sub");
  Session session = shell.Run({"fs0:", "attrib", "attrib *.txt sub", "attrib nosuch", "echo %lasterror%"});
  EXPECT_EQ(session.Output("attrib"), (Lines{"Attrib:  A    a.txt", "Attrib:  A    b.log", "Attrib: D     sub"}));
  // The listing follows the order of the arguments, and a directory named by itself is shown as an
  // entry.
  EXPECT_EQ(session.Output("attrib *.txt sub"), (Lines{"Attrib:  A    a.txt", "Attrib: D     sub"}));
  EXPECT_EQ(session.Output("attrib nosuch"), Lines{"attrib: Cannot open file - 'nosuch'"});
  EXPECT_EQ(session.Output("echo %lasterror%"), Lines{"0xE"});
}

TEST(Attrib, SetsAndClearsAttributes) {
  FilesShell shell;
  shell.WriteFile(0, "a.txt", "a");
  shell.WriteFile(0, "b.txt", "b");
  std::filesystem::create_directories(shell.machine().VolumeFolder(0) / "sub");
  // Starting from A, the first command gives both files ASHR, and "*.txt" leaves sub alone. Taking
  // A and H from a.txt leaves S and R; taking R from b.txt leaves ASH. The second command works on
  // a file that is already read-only, so R must not block changes to the attributes.
  Session session = shell.Run({"fs0:", "attrib +r +h +s *.txt", "attrib", "attrib -a -h a.txt", "attrib a.txt",
                               "attrib -r b.txt", "attrib b.txt", "attrib +h sub", "attrib sub"});
  EXPECT_TRUE(session.Output("attrib +r +h +s *.txt").empty()) << session.transcript;
  EXPECT_EQ(session.Output("attrib"), (Lines{"Attrib:  ASHR a.txt", "Attrib:  ASHR b.txt", "Attrib: D     sub"}));
  EXPECT_EQ(session.Output("attrib a.txt"), Lines{"Attrib:   S R a.txt"});
  EXPECT_EQ(session.Output("attrib b.txt"), Lines{"Attrib:  ASH  b.txt"});
  EXPECT_EQ(session.Output("attrib sub"), Lines{"Attrib: D  H  sub"});
  // Read-only is the host file's write permission.
  auto permissions = [&](const char *name) {
    return std::filesystem::status(shell.machine().VolumeFolder(0) / name).permissions();
  };
  // a.txt kept its R to the end, so its owner can't write it on the host. b.txt lost its R again
  // and must have the permission back.
  EXPECT_EQ(permissions("a.txt") & std::filesystem::perms::owner_write, std::filesystem::perms::none);
  EXPECT_NE(permissions("b.txt") & std::filesystem::perms::owner_write, std::filesystem::perms::none);
}

// Changing attributes needs a file to be named, although a bare "attrib" lists the whole
// directory. Otherwise "attrib +a" would change every entry there.
TEST(Attrib, RefusesConflictsAndChangesWithoutFiles) {
  FilesShell shell;
  shell.WriteFile(0, "a.txt", "a");
  Session session = shell.Run({"fs0:", "attrib +r -r a.txt", "echo %lasterror%", "attrib +a", "echo %lasterror%",
                               "attrib -x a.txt", "attrib +h nosuch", "echo %lasterror%", "attrib a.txt"});
  EXPECT_EQ(session.Output("attrib +r -r a.txt"), Lines{"attrib: Parameters conflict."});
  EXPECT_EQ(session.Output("echo %lasterror%", 1), Lines{"0x2"});
  EXPECT_EQ(session.Output("attrib +a"), Lines{"attrib: Too few arguments."});
  EXPECT_EQ(session.Output("echo %lasterror%", 2), Lines{"0x2"});
  EXPECT_EQ(session.Output("attrib -x a.txt"), Lines{"attrib: Unknown flag - '-x'"});
  EXPECT_EQ(session.Output("attrib +h nosuch"), Lines{"attrib: Cannot open file - 'nosuch'"});
  EXPECT_EQ(session.Output("echo %lasterror%", 3), Lines{"0xE"});
  // Still just A: the refused +r has left no trace, so a conflict is found before anything is
  // changed.
  EXPECT_EQ(session.Output("attrib a.txt"), Lines{"Attrib:  A    a.txt"});
}

// Opening an existing file in create mode (as cp does for its target) keeps the
// attributes the file had.
TEST(Attrib, AnOverwrittenFileKeepsItsAttributes) {
  FilesShell shell;
  shell.WriteFile(0, "a.txt", "new text");
  shell.WriteFile(0, "b.txt", "old");
  // The source has neither H nor S, so if b.txt shows them afterwards they can only be its own.
  // The -q keeps cp from asking before it overwrites.
  Session session = shell.Run({"fs0:", "attrib +h +s b.txt", "cp -q a.txt b.txt", "attrib b.txt"});
  // Checked first, because a copy that never happened would leave the attributes as they were and
  // let the next check pass for the wrong reason.
  EXPECT_EQ(shell.machine().ReadFile(0, "b.txt"), "new text") << session.transcript;
  EXPECT_EQ(session.Output("attrib b.txt"), Lines{"Attrib:  ASH  b.txt"}) << session.transcript;
}

}  // namespace
}  // namespace shell_files_test
