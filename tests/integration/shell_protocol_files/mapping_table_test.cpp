// The mappings the shell makes at start-up on a machine with two volumes and a disk, and
// the "path" built from them. Expected values are worked out by hand: file systems and
// block devices are numbered in the order of their device-path texts; every device sits
// behind one controller, PciRoot(0x0)/Pci(0x1,0x0), so every consistent name has index 0;
// a volume's serial is its port in letters, 65535 in digits, LUN 0 in letters and the
// partition number in digits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "efi_test/files_shell.h"

namespace shell_files_test {
namespace {

// A mapping as the table shows it: two lines.
std::vector<std::string> Entry(const std::string &name, const std::string &aliases, const std::string &path) {
  std::string padded = std::string(name.size() < 10 ? 10 - name.size() : 0, ' ') + name;
  return {padded + " Alias(s):" + aliases, "          " + path};
}

std::vector<std::string> Table(const std::vector<std::vector<std::string>> &entries) {
  std::vector<std::string> lines = {"Mapping table"};
  for (const auto &entry : entries) lines.insert(lines.end(), entry.begin(), entry.end());
  return lines;
}

std::vector<std::string> FullTable() {
  return Table({Entry("FS0:", "HD0a65535a1:", kVolume0Path), Entry("FS1:", "HD0b65535a1:", kVolume1Path),
                Entry("BLK0:", "", kDiskPath), Entry("BLK1:", "", kPartition1Path),
                Entry("BLK2:", "", kPartition2Path)});
}

TEST(MappingTable, StartUpShowsEveryDeviceUnderItsNames) {
  FilesShell shell;
  Session session = shell.Run({}, {"-nostartup", "-noversion"});
  EXPECT_EQ(session.before_prompt, FullTable()) << session.transcript;
}

TEST(MappingTable, NoMapAtStartUpWithNomap) {
  FilesShell shell;
  Session session = shell.Run({"map"}, {"-nostartup", "-noversion", "-nomap"});
  EXPECT_TRUE(session.before_prompt.empty()) << session.transcript;
  // The mappings are made all the same.
  EXPECT_EQ(session.Output("map"), FullTable());
}

TEST(MappingTable, PathListsEachFileSystemsToolsBootAndRoot) {
  FilesShell shell;
  shell.Run({});
  EXPECT_EQ(shell.ShellVariable(u"path"),
            "FS0:\\efi\\tools\\;FS0:\\efi\\boot\\;FS0:\\;FS1:\\efi\\tools\\;FS1:\\efi\\boot\\;FS1:\\");
}

TEST(MappingTable, CommandsAreFoundAlongThePath) {
  FilesShell shell;
  // The shell appends ".NSH" as it stands; the host's folders tell case apart.
  shell.WriteFile(1, "efi/tools/hello.NSH", "echo found along the path\n");
  shell.WriteFile(0, "here.NSH", "echo found as typed\n");
  Session session = shell.Run({"hello", "fs0:", "here", "nosuch"});
  const std::string notFound = " is not recognized as an internal or external command, operable program, or script file.";
  // Each script runs: its line is shown at the prompt, then what it printed.
  EXPECT_TRUE(session.Output("hello").empty()) << session.transcript;
  EXPECT_EQ(session.Output("echo found along the path"), std::vector<std::string>{"found along the path"});
  EXPECT_TRUE(session.Output("here").empty()) << session.transcript;
  EXPECT_EQ(session.Output("echo found as typed"), std::vector<std::string>{"found as typed"});
  EXPECT_EQ(session.Output("nosuch"), std::vector<std::string>{"'nosuch'" + notFound});
}

TEST(MappingTable, ConsistentNamesNameTheSameFilesAsTheFsNames) {
  FilesShell shell;
  shell.WriteFile(1, "notes.txt", "on the read-only volume\n");
  Session session = shell.Run({"hd0b65535a1:", "cd", "type notes.txt"});
  EXPECT_EQ(session.Output("cd"), std::vector<std::string>{"HD0b65535a1:"});
  std::vector<std::string> text = session.Output("type notes.txt");
  ASSERT_FALSE(text.empty()) << session.transcript;
  EXPECT_EQ(text.front(), "on the read-only volume");
}

}  // namespace
}  // namespace shell_files_test
