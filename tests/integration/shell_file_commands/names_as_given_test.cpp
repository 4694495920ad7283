// Names the file commands built themselves (from a listing, from the current directory, a
// target they made) are opened as they stand, never matched as patterns again: folders
// whose names hold brackets beside folders their pattern would match.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "file_session.h"

namespace {

using Tree = std::map<std::string, std::string>;

// "a[1]" as a pattern matches "a1", and "b[2]" matches "b2".
const Tree kBrackets = {{"a[1]", "<dir>"}, {"a[1]/x.txt", "mine"}, {"a[1]/in", "<dir>"}, {"a[1]/in/deep.txt", "deep"},
                        {"a1", "<dir>"},   {"a1/y.txt", "other"}};

// A second volume behind the usual one, reached as fs1:, so that a move has to cross from one file
// system to another.
host::TestMachineOptions TwoVolumes() {
  host::TestMachineOptions options = FileMachineOptions();
  options.volumes.push_back(host::TestMachineOptions::Volume{false, u"OTHER"});
  return options;
}

TEST(NamesAsGiven, CpRecursiveCopiesTheFolderItWasGiven) {
  host::TestMachine machine(FileMachineOptions());
  ASSERT_TRUE(machine.ok()) << machine.error();
  MakeTree(machine.VolumeFolder(0), kBrackets);
  // Each '?' stands for one character, so "a?1?" matches the four characters of "a[1]" but not
  // "a1". The name cp gets from that match must not be expanded again, or it would take y.txt from
  // a1.
  SessionResult result = RunSession(machine, "mkdir e\ncp -r a?1? e\necho %lasterror%");
  EXPECT_EQ(LastErrorAt(result), "0x0") << result.transcript;
  Tree expected = kBrackets;
  // Since e already exists, the folder is copied into it under its own name.
  expected.insert({{"e", "<dir>"}, {"e/a[1]", "<dir>"}, {"e/a[1]/x.txt", "mine"}, {"e/a[1]/in", "<dir>"},
                   {"e/a[1]/in/deep.txt", "deep"}});
  // Comparing the whole tree also shows that the sources are untouched and that nothing from a1
  // came along.
  EXPECT_EQ(ReadTree(machine.VolumeFolder(0)), expected) << result.transcript;
}

TEST(NamesAsGiven, MvToAnotherVolumeTakesTheFolderWithItsFiles) {
  host::TestMachine machine(TwoVolumes());
  ASSERT_TRUE(machine.ok()) << machine.error();
  MakeTree(machine.VolumeFolder(0), kBrackets);
  // "moved" does not exist yet, so the folder takes that name itself instead of being placed
  // inside it.
  SessionResult result = RunSession(machine, "mv a?1? fs1:\\moved\necho %lasterror%");
  EXPECT_EQ(LastErrorAt(result), "0x0") << result.transcript;
  // The neighbour a1 must survive: deleting the source by a pattern would have hit it.
  EXPECT_EQ(ReadTree(machine.VolumeFolder(0)), (Tree{{"a1", "<dir>"}, {"a1/y.txt", "other"}})) << result.transcript;
  // The subfolder and its file are checked too, as a move between volumes has to carry every
  // level.
  EXPECT_EQ(ReadTree(machine.VolumeFolder(1)), (Tree{{"moved", "<dir>"}, {"moved/x.txt", "mine"},
                                                    {"moved/in", "<dir>"}, {"moved/in/deep.txt", "deep"}}))
      << result.transcript;
}

TEST(NamesAsGiven, LsRecursiveListsEachFolderUnderItsOwnHeading) {
  host::TestMachine machine(FileMachineOptions());
  ASSERT_TRUE(machine.ok()) << machine.error();
  MakeTree(machine.VolumeFolder(0), kBrackets);
  // The second command types the brackets directly. They are a valid pattern for "a1", but the
  // folder that bears exactly this name is expected.
  SessionResult result = RunSession(machine, "ls -r\nls a[1]");
  for (const char *typed : {"ls -r", "ls a[1]"}) {
    SCOPED_TRACE(typed);
    Lines shown = OutputOf(result, typed);
    std::string heading;
    std::map<std::string, std::string> seen_under;  // file name -> heading it was listed under
    for (const std::string &line : shown) {
      // 14 is the length of "Directory of: "; what follows is the folder that the next rows belong
      // to.
      if (line.rfind("Directory of: ", 0) == 0) heading = line.substr(14);
      for (const char *name : {"x.txt", "y.txt", "deep.txt"}) {
        // A row ends with the file name, so the end is compared. The size test comes first because
        // the subtraction would wrap on a shorter line.
        if (line.size() > strlen(name) && line.compare(line.size() - strlen(name), strlen(name), name) == 0) {
          // A later listing of the same name replaces the earlier heading, so a file shown again
          // under a wrong folder makes the checks fail.
          seen_under[name] = heading;
        }
      }
    }
    EXPECT_EQ(seen_under["x.txt"], "FS0:\\a[1]\\") << result.transcript;
    if (std::string(typed) == "ls -r") {
      EXPECT_EQ(seen_under["deep.txt"], "FS0:\\a[1]\\in\\") << result.transcript;
      EXPECT_EQ(seen_under["y.txt"], "FS0:\\a1\\") << result.transcript;
    } else {
      // count looks without inserting, whereas seen_under["y.txt"] would create the entry it is
      // asking about.
      EXPECT_EQ(seen_under.count("y.txt"), 0u) << result.transcript;
    }
  }
}

TEST(NamesAsGiven, CpAsksBeforeWritingOverAFileInABracketFolder) {
  host::TestMachine machine(FileMachineOptions());
  ASSERT_TRUE(machine.ok()) << machine.error();
  // There is no folder "b2" here, so a target matched again as a pattern would seem to have no
  // x.txt in it, and the question would never come.
  const Tree before = {{"x.txt", "new"}, {"b[2]", "<dir>"}, {"b[2]/x.txt", "old"}};
  MakeTree(machine.VolumeFolder(0), before);
  // The "n" answers the overwrite question, so it has to follow the cp directly, before the echo.
  SessionResult result = RunSession(machine, "cp x.txt b?2?\nn{noenter}\necho %lasterror%");
  bool asked = false;
  // The question is searched for inside the line, as the rest of its wording does not matter here.
  for (const std::string &line : OutputOf(result, "cp x.txt b?2?")) asked = asked || line.find("Overwrite?") != std::string::npos;
  EXPECT_TRUE(asked) << result.transcript;
  // The refusal must leave "old" in place; the prompt alone would not prove that.
  EXPECT_EQ(ReadTree(machine.VolumeFolder(0)), before) << result.transcript;
}

TEST(NamesAsGiven, MvOfSeveralSourcesOntoOneNewNameIsRefused) {
  host::TestMachine machine(FileMachineOptions());
  ASSERT_TRUE(machine.ok()) << machine.error();
  const Tree before = {{"f1.txt", "one"}, {"f2.txt", "two"}, {"f3.txt", "three"}};
  MakeTree(machine.VolumeFolder(0), before);
  // The sources are given once as a list and once as a wildcard that grows to the same three
  // files, so the check has to count names after expansion. Moving them one by one onto "new"
  // would leave just one of the texts.
  SessionResult result = RunSession(machine, "mv f1.txt f2.txt f3.txt new\necho %lasterror%\nmv f*.txt new\necho %lasterror%");
  EXPECT_EQ(OutputOf(result, "mv f1.txt f2.txt f3.txt new"), Lines{"mv: 'FS0:\\new' is not a directory."});
  EXPECT_EQ(LastErrorAt(result, 1), "0x2");
  EXPECT_EQ(OutputOf(result, "mv f*.txt new"), Lines{"mv: 'FS0:\\new' is not a directory."});
  EXPECT_EQ(LastErrorAt(result, 2), "0x2");
  EXPECT_EQ(ReadTree(machine.VolumeFolder(0)), before) << result.transcript;
}

TEST(NamesAsGiven, CdIntoABracketFolderKeepsIt) {
  host::TestMachine machine(FileMachineOptions());
  ASSERT_TRUE(machine.ok()) << machine.error();
  MakeTree(machine.VolumeFolder(0), {{"b[2]", "<dir>"}, {"b[2]/z.txt", "z"}});
  // "ls z.txt" names no folder, so it works only if the current directory with its brackets is
  // used as it stands. Both %cwd% and the bare cd are read before "cd .." leaves it.
  SessionResult result = RunSession(machine, "cd b[2]\necho %cwd%\ncd\nls z.txt\necho %lasterror%\ncd ..\ncd");
  EXPECT_EQ(OutputOf(result, "echo %cwd%"), Lines{"FS0:\\b[2]"}) << result.transcript;
  EXPECT_EQ(OutputOf(result, "cd"), Lines{"FS0:\\b[2]"}) << result.transcript;
  EXPECT_EQ(LastErrorAt(result), "0x0") << result.transcript;
  // The second bare cd comes after "cd ..", so this is the root again.
  EXPECT_EQ(OutputOf(result, "cd", 2), Lines{"FS0:"}) << result.transcript;
}

// Names are data: a colour escape in a name is shown as it stands, and a control
// character is shown as "<0xNN>", so a line feed cannot split the listing.
TEST(NamesAsGiven, LsPrintsNamesAsData) {
  host::TestMachine machine(FileMachineOptions());
  ASSERT_TRUE(machine.ok()) << machine.error();
  MakeTree(machine.VolumeFolder(0), {{"%Hpct.txt", "p"}, {"%Bdir", "<dir>"}, {"%Bdir/in^%N.nsh", "n"},
                                     {"line\nfeed.txt", "l"}, {"tab\tbell\a", "t"}});
  SessionResult result = RunSession(machine, "ls -r");
  Lines shown = OutputOf(result, "ls -r");
  // True when a line ends with the text. The expected names below start with two spaces, the gap
  // behind the size column, so that a longer name with the same ending does not pass.
  auto lists = [&shown](const std::string &Text) {
    return std::any_of(shown.begin(), shown.end(), [&Text](const std::string &Line) {
      return Line.size() >= Text.size() && Line.compare(Line.size() - Text.size(), Text.size(), Text) == 0;
    });
  };
  EXPECT_TRUE(lists("  %Hpct.txt")) << result.transcript;
  EXPECT_TRUE(lists("  %Bdir")) << result.transcript;
  EXPECT_TRUE(lists("Directory of: FS0:\\%Bdir\\")) << result.transcript;
  EXPECT_TRUE(lists("  in^%N.nsh")) << result.transcript;
  EXPECT_TRUE(lists("  line<0x0A>feed.txt")) << result.transcript;
  EXPECT_TRUE(lists("  tab<0x09>bell<0x07>")) << result.transcript;
  EXPECT_FALSE(lists("feed.txt") && !lists("line<0x0A>feed.txt")) << result.transcript;
}

}  // namespace
