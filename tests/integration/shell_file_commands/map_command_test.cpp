// map: listing by kind, by name and by media type, the verbose and standard-format forms,
// defining and deleting names, rebuilding (-r) and mapping what has no name (-u).
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "efi_test/files_shell.h"

namespace shell_files_test {
namespace {

// The name is right-aligned to ten characters: "FS0:" gets six spaces, while "HD0a65535a1:"
// already has twelve and gets none. The comparison comes before the subtraction because the sizes
// are unsigned and 10 - 12 would wrap to a huge count.
std::vector<std::string> Entry(const std::string &name, const std::string &aliases, const std::string &path) {
  std::string padded = std::string(name.size() < 10 ? 10 - name.size() : 0, ' ') + name;
  return {padded + " Alias(s):" + aliases, "          " + path};
}

// Flattens the heading and the two-line entries into one list that can be compared with a
// command's whole output.
std::vector<std::string> Join(const std::vector<std::vector<std::string>> &parts) {
  std::vector<std::string> lines;
  for (const auto &part : parts) lines.insert(lines.end(), part.begin(), part.end());
  return lines;
}

const std::vector<std::string> kHeading = {"Mapping table"};

// The columns of a standard-format record: quoted, comma-separated, "^" escaping.
std::vector<std::string> Columns(const std::string &line) {
  // The table name in front is not quoted, so it is cut off at the first comma. A line such as
  // Mappings,"FS0:","path","" gives four columns, the last one empty.
  std::vector<std::string> columns;
  size_t at = 0;
  size_t comma = line.find(',');
  columns.push_back(line.substr(0, comma));
  at = comma;
  // A line without a comma leaves "at" at npos, so the loop is skipped and the whole line is the
  // single column.
  while (at != std::string::npos && at < line.size() && line[at] == ',') {
    ++at;
    // Anything but a quote after the comma ends the parse, so a malformed line yields fewer
    // columns and the comparison fails.
    if (at >= line.size() || line[at] != '"') break;
    std::string value;
    for (++at; at < line.size() && line[at] != '"'; ++at) {
      // The caret is dropped and the character behind it is taken as it stands, so ^" gives a
      // quote that does not close the value and ^^ gives one caret.
      if (line[at] == '^' && at + 1 < line.size()) ++at;
      value += line[at];
    }
    columns.push_back(value);
    // Steps over the closing quote. If the quote was missing, "at" is now past the end and the
    // loop condition stops there.
    ++at;
  }
  return columns;
}

TEST(MapCommand, StandardFormatRecordsParseBackFieldByField) {
  FilesShell shell;
  Session session = shell.Run({"map -sfo", "map -sfo fs0", "map -sfo -c"});
  std::vector<std::string> lines = session.Output("map -sfo");
  // One ShellCommand line and five mappings. The ASSERT also guards the lines[i + 1] accesses
  // below.
  ASSERT_EQ(lines.size(), 6U) << session.transcript;
  EXPECT_EQ(lines[0], "ShellCommand,\"map\"");
  // The fourth column is the alias list. It is expected empty even for FS0: and FS1:, which do
  // have consistent names.
  const std::vector<std::vector<std::string>> expected = {
      {"Mappings", "FS0:", kVolume0Path, ""},  {"Mappings", "FS1:", kVolume1Path, ""},
      {"Mappings", "BLK0:", kDiskPath, ""},    {"Mappings", "BLK1:", kPartition1Path, ""},
      {"Mappings", "BLK2:", kPartition2Path, ""}};
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(Columns(lines[i + 1]), expected[i]);
  // A word after -sfo is the flag's value: it selects nothing.
  EXPECT_EQ(session.Output("map -sfo fs0"), lines);
  // With -c alone the consistent name is shown first, its FS name among the aliases,
  // which this form leaves empty.
  std::vector<std::string> consistent = session.Output("map -sfo -c");
  // Two records behind the ShellCommand line: the block devices have no consistent name and are
  // left out.
  ASSERT_EQ(consistent.size(), 3U) << session.transcript;
  EXPECT_EQ(Columns(consistent[1]), (std::vector<std::string>{"Mappings", "HD0a65535a1:", kVolume0Path, ""}));
  EXPECT_EQ(Columns(consistent[2]), (std::vector<std::string>{"Mappings", "HD0b65535a1:", kVolume1Path, ""}));
}

TEST(MapCommand, NamesOfAKindAndOfAMediaType) {
  FilesShell shell;
  Session session = shell.Run({"map -c", "map -f", "map -t hd", "map -t cd", "map -t HD", "echo %lasterror%"});
  // With -c the roles are swapped: the consistent name leads and the FS name becomes the alias.
  EXPECT_EQ(session.Output("map -c"), Join({kHeading, Entry("HD0a65535a1:", "FS0:", kVolume0Path),
                                             Entry("HD0b65535a1:", "FS1:", kVolume1Path)}));
  // With -f the block devices are listed too, behind the file systems and with nothing after
  // "Alias(s):".
  EXPECT_EQ(session.Output("map -f"),
            Join({kHeading, Entry("FS0:", "HD0a65535a1:", kVolume0Path), Entry("FS1:", "HD0b65535a1:", kVolume1Path),
                  Entry("BLK0:", "", kDiskPath), Entry("BLK1:", "", kPartition1Path),
                  Entry("BLK2:", "", kPartition2Path)}));
  EXPECT_EQ(session.Output("map -t hd"), Join({kHeading, Entry("FS0:", "HD0a65535a1:", kVolume0Path),
                                                Entry("FS1:", "HD0b65535a1:", kVolume1Path)}));
  // No CD-ROM: the message is written over the heading.
  EXPECT_EQ(session.Output("map -t cd"), (std::vector<std::string>{"Mapping table", "map: No mapping found."}));
  // The media types are lower case.
  EXPECT_EQ(session.Output("map -t HD"), std::vector<std::string>{"map: Invalid argument - 'HD'"});
  // The echo comes right after "map -t HD", so 0x2 is the status of that refusal.
  EXPECT_EQ(session.Output("echo %lasterror%"), std::vector<std::string>{"0x2"});
}

TEST(MapCommand, NothingFoundReplacesTheHeadingOnTheScreen) {
  FilesShell shell;
  Session session = shell.Run({"map fs7"});
  // The transcript holds the heading and the message one after the other, so overwriting can be
  // seen only on the screen itself.
  std::vector<std::string> screen = shell.machine().Screen();
  // Screen rows may be filled up with spaces to the right, which have to go before a row is
  // compared as a whole.
  auto trimmed = [](std::string row) {
    while (!row.empty() && row.back() == ' ') row.pop_back();
    return row;
  };
  auto message = std::find_if(screen.begin(), screen.end(), [&](const std::string &row) {
    return trimmed(row) == "map: Cannot find mapped device - 'fs7'";
  });
  ASSERT_NE(message, screen.end()) << session.transcript;
  // Without a row above the message, the message - 1 below would step in front of the first
  // element.
  ASSERT_NE(message, screen.begin());
  // The prompt line directly above proves the point: had the heading stayed, it would stand
  // between the two.
  EXPECT_EQ(trimmed(*(message - 1)), "Shell> map fs7");
}

// A device that lost its consistent name is listed under its FS name by -c.
TEST(MapCommand, ConsistentListingOfADeviceWithoutAConsistentName) {
  FilesShell shell;
  // The name is typed in lower case and still finds HD0a65535a1:, as mapping names are compared
  // without regard to case.
  Session session = shell.Run({"map -d hd0a65535a1:", "map -c"});
  EXPECT_EQ(session.Output("map -c"), Join({kHeading, Entry("FS0:", "", kVolume0Path),
                                             Entry("HD0b65535a1:", "FS1:", kVolume1Path)}));
}

TEST(MapCommand, OneMappingByName) {
  FilesShell shell;
  // Showing a mapping accepts a name with or without its ':' and also a wildcard. "hd0a*" matches
  // the consistent name, yet the entry is printed under FS0:.
  Session session = shell.Run({"map fs1", "map BLK2:", "map hd0a*", "map fs7", "echo %lasterror%", "map a b c"});
  EXPECT_EQ(session.Output("map fs1"), Join({kHeading, Entry("FS1:", "HD0b65535a1:", kVolume1Path)}));
  EXPECT_EQ(session.Output("map BLK2:"), Join({kHeading, Entry("BLK2:", "", kPartition2Path)}));
  EXPECT_EQ(session.Output("map hd0a*"), Join({kHeading, Entry("FS0:", "HD0a65535a1:", kVolume0Path)}));
  EXPECT_EQ(session.Output("map fs7"),
            (std::vector<std::string>{"Mapping table", "map: Cannot find mapped device - 'fs7'"}));
  // A name not found while listing leaves lasterror at 0x0. Deleting a name that matches nothing
  // sets 0x2 instead, as the tests for -d check.
  EXPECT_EQ(session.Output("echo %lasterror%"), std::vector<std::string>{"0x0"});
  EXPECT_EQ(session.Output("map a b c"), std::vector<std::string>{"map: Too many arguments."});
}

TEST(MapCommand, VerboseShowsTheHandleInHexadecimalAndTheDevice) {
  FilesShell shell;
  // Writing the file creates the efi folder that the session changes into, so that there is a
  // current directory to show.
  shell.WriteFile(0, "efi/x.txt", "x");
  Session session = shell.Run({"fs0:", "cd efi", "map -v", "map -v fs0"});
  std::vector<std::string> lines = session.Output("map -v");
  ASSERT_GE(lines.size(), 7U) << session.transcript;
  // The heading and the two lines of the first entry come first, so the details of FS0: start at
  // lines[3].
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3),
            Join({kHeading, Entry("FS0:", "HD0a65535a1:", kVolume0Path)}));
  std::smatch handle;
  // The parentheses capture the digits between the brackets; the second session below types them
  // back as a handle.
  ASSERT_TRUE(std::regex_match(lines[3], handle, std::regex(R"( {9}Handle: {6}\[([0-9A-F]{2,})\])"))) << lines[3];
  EXPECT_EQ(lines[4], "         Media Type:  HardDisk");
  EXPECT_EQ(lines[5], "         Removable:   No");
  EXPECT_EQ(lines[6], "         Current Dir: FS0:\\efi");
  // The whole disk has no media node.
  auto disk = std::find(lines.begin(), lines.end(), "          " + std::string(kDiskPath));
  ASSERT_NE(disk, lines.end());
  // Two lines below the path: the handle line comes in between.
  EXPECT_EQ(*(disk + 2), "         Media Type:  Unknown");
  // With a name, only the names are shown.
  EXPECT_EQ(session.Output("map -v fs0"), Join({kHeading, Entry("FS0:", "HD0a65535a1:", kVolume0Path)}));

  // The number as shown names the handle: map reads it in hexadecimal.
  Session defined = shell.Run({"map viahex " + handle.str(1), "map viahex", "map bad zz"});
  EXPECT_EQ(defined.Output("map viahex"), Join({kHeading, Entry("FS0:", "HD0a65535a1:;viahex:", kVolume0Path)}))
      << defined.transcript;
  EXPECT_EQ(defined.Output("map bad zz"), std::vector<std::string>{"map: Invalid argument - 'zz'"});
}

TEST(MapCommand, DefinesAndDeletesNames) {
  FilesShell shell;
  // The order carries the test: the first delete must fail and leave "boot:" in place for the
  // second, and each echo reports the delete right before it.
  Session session = shell.Run({"map boot fs0:", "map -d boot", "echo %lasterror%", "map -d boot:", "echo %lasterror%",
                               "map boot", "map bad_name fs0:", "map x y", "map x fs9:"});
  // Defining a name prints the whole entry, with the new name behind the consistent one and a
  // semicolon between them.
  EXPECT_EQ(session.Output("map boot fs0:"), Join({kHeading, Entry("FS0:", "HD0a65535a1:;boot:", kVolume0Path)}));
  // Without its ':' and without a wildcard, the name matches none.
  EXPECT_EQ(session.Output("map -d boot"), std::vector<std::string>{"map: Cannot find mapped device - 'boot'"});
  // The number picks the occurrence of the same typed text, counted from one.
  EXPECT_EQ(session.Output("echo %lasterror%", 1), std::vector<std::string>{"0x2"});
  // A successful delete prints nothing, so its status is the sign that it worked.
  EXPECT_TRUE(session.Output("map -d boot:").empty());
  EXPECT_EQ(session.Output("echo %lasterror%", 2), std::vector<std::string>{"0x0"});
  EXPECT_EQ(session.Output("map boot"),
            (std::vector<std::string>{"Mapping table", "map: Cannot find mapped device - 'boot'"}));
  // Here the new name itself is refused, while in the next two lines it is the device: "y" is no
  // handle number, and "fs9:" is well formed but not mapped.
  EXPECT_EQ(session.Output("map bad_name fs0:"), std::vector<std::string>{"map: Invalid argument - 'bad_name'"});
  EXPECT_EQ(session.Output("map x y"), std::vector<std::string>{"map: Invalid argument - 'y'"});
  EXPECT_EQ(session.Output("map x fs9:"), std::vector<std::string>{"map: Invalid argument - 'fs9:'"});
}

TEST(MapCommand, DeletesByWildcardAndRebuilds) {
  FilesShell shell;
  // The blk names are deleted first, so that "map -r" later has something to bring back.
  Session session =
      shell.Run({"map -d blk*", "map -f", "map -r -d fs0:", "map -d", "map -r", "map -d nothing*", "echo %lasterror%"});
  EXPECT_EQ(session.Output("map -f"), Join({kHeading, Entry("FS0:", "HD0a65535a1:", kVolume0Path),
                                             Entry("FS1:", "HD0b65535a1:", kVolume1Path)}));
  EXPECT_EQ(session.Output("map -r -d fs0:"), std::vector<std::string>{"map: Parameters conflict."});
  EXPECT_EQ(session.Output("map -d"), std::vector<std::string>{"map: Too few arguments."});
  std::vector<std::string> rebuilt = session.Output("map -r");
  // The heading plus five entries of two lines each make eleven, so the three deleted block names
  // are back.
  EXPECT_EQ(rebuilt.size(), 11U) << session.transcript;
  EXPECT_EQ(session.Output("map -d nothing*"), std::vector<std::string>{"map: Cannot find mapped device - 'nothing*'"});
  EXPECT_EQ(session.Output("echo %lasterror%"), std::vector<std::string>{"0x2"});
}

TEST(MapCommand, MapsFileSystemsThatHaveNoNameLeft) {
  FilesShell shell;
  // Volume 1 has to lose both of its names: with either one left it would not count as unmapped.
  Session session = shell.Run({"map -d fs1:", "map -d hd0b65535a1:", "map -u"});
  // The consistent name returns as it was, but the FS name is FS2: and not the freed FS1:. The
  // mappings that still had names are unchanged.
  EXPECT_EQ(session.Output("map -u"),
            Join({kHeading, Entry("FS0:", "HD0a65535a1:", kVolume0Path), Entry("FS2:", "HD0b65535a1:", kVolume1Path),
                  Entry("BLK0:", "", kDiskPath), Entry("BLK1:", "", kPartition1Path),
                  Entry("BLK2:", "", kPartition2Path)}));
}

// Rebuilding frees every entry, the current one too: the current mapping is found again
// by its name in "cwd" and nothing keeps pointing at the freed entry.
TEST(MapCommand, RebuildingKeepsTheCurrentDirectoryUsable) {
  FilesShell shell;
  shell.WriteFile(1, "efi/boot/b.txt", "b");
  // The first rebuild happens deep in the tree, and the second after "cd ..", so the directory
  // must survive twice and still be changeable in between.
  Session session = shell.Run({"fs1:", "cd efi\\boot", "map -r", "cd", "vol", "cd ..", "map -r", "cd"});
  EXPECT_EQ(session.Output("cd", 1), std::vector<std::string>{"FS1:\\efi\\boot"});
  // The prompt in front of "vol" was printed after the rebuild, so it shows the mapping that was
  // found again.
  EXPECT_EQ(session.PromptOf("vol"), "FS1:\\efi\\boot\\> ");
  // vol has to reach the volume itself, which proves more than a remembered path would.
  std::vector<std::string> volume = session.Output("vol");
  ASSERT_FALSE(volume.empty()) << session.transcript;
  EXPECT_EQ(volume[0], "Volume RO (r)");
  EXPECT_EQ(session.Output("cd", 2), std::vector<std::string>{"FS1:\\efi"});
}

TEST(MapCommand, DeletingTheCurrentMappingLeavesNoDanglingEntry) {
  FilesShell shell;
  // Deleting "fs0:" alone leaves the volume its consistent name, so both go. The bare "map" and
  // the switch to fs1: then run without a current mapping.
  Session session = shell.Run({"fs0:", "map -d fs0:", "map -d hd0a65535a1:", "map", "fs1:", "cd"});
  EXPECT_EQ(session.Output("map"), Join({kHeading, Entry("FS1:", "HD0b65535a1:", kVolume1Path),
                                          Entry("BLK0:", "", kDiskPath), Entry("BLK1:", "", kPartition1Path),
                                          Entry("BLK2:", "", kPartition2Path)}));
  // At the root of a mapping cd prints the name without a backslash.
  EXPECT_EQ(session.Output("cd"), std::vector<std::string>{"FS1:"});
}

}  // namespace
}  // namespace shell_files_test
