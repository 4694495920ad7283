// cp, mv, rm and mkdir on a small tree, checked on the host folder afterwards: what they
// do, what they refuse so that no file's contents are lost, the overwrite and subtree
// questions answered at the console, a read-only volume and moves between volumes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "file_session.h"

namespace {

using Tree = std::map<std::string, std::string>;

// `Base` is a copy, so kBase stays as it is for the other rows. Names are removed first and
// changes applied second, so a name given in both ends up present. Removal takes exact names only:
// erasing "d" would leave "d/one.txt" in the map. A rename is With(kBase, {{"b.txt", "alpha\n"}},
// {"a.txt"}).
Tree With(Tree Base, const Tree &Changes, std::initializer_list<const char *> Removed = {}) {
  for (const char *name : Removed) Base.erase(name);
  for (const auto &[name, content] : Changes) Base[name] = content;
  return Base;
}

// Directories have entries of their own because ReadTree reports them. That lets the same value
// serve as the tree to create and as the tree expected when a command must change nothing.
const Tree kBase = {{"a.txt", "alpha\n"}, {"d", "<dir>"}, {"d/one.txt", "1"}, {"d/sub", "<dir>"},
                    {"d/sub/two.txt", "22"}};

// 4096 is the copy's chunk: two whole chunks and a short one.
const std::string kBig = [] {
  std::string big;
  // 10000 bytes are 4096 + 4096 + 1808. Since 26 does not divide 4096, the chunks start with
  // different letters ('a', 'o' and 'c'), so a chunk that is repeated or out of place changes the
  // contents.
  for (int i = 0; i < 10000; ++i) big.push_back(static_cast<char>('a' + i % 26));
  return big;
}();

// `before` may leave out parent directories, which MakeTree creates, but `after` must list them:
// it is compared with everything found in the folder, so a stray or missing entry fails the row.
struct TreeCase {
  const char *title;
  Tree before;
  // An answer to a console question is a line of its own ending in "{noenter}". In "cp a.txt
  // b.txt\nn{noenter}" the key n answers the question, and the echo that follows is typed as the
  // next command.
  const char *typed;  // then "echo %lasterror%"
  // Each entry is searched for as a piece of text, so part of a line is enough. An empty list
  // checks no output at all, which is not the same as expecting none.
  Lines shown;        // lines the transcript holds, in this order
  // EFI status numbers without the error bit: 0x2 invalid parameter, 0x7 device error, 0xE not
  // found, 0xF access denied, 0x15 aborted. Answering No to cp still gives 0x0, while Cancel gives
  // 0x15.
  const char *lasterror;
  Tree after;
};

// Contents are chosen to reveal partial work. Copying "xy" over "0123456789" without cutting the
// file would leave "xy23456789". "rm a.txt nosuch" expects a.txt to survive, so all names must be
// resolved before the first delete. An existing target directory receives the source inside it
// ("mkdir e", "cp -r d e" gives e/d), whereas a missing one becomes the new name ("mv d e" gives
// e). The answers matter as well: rm on `d` needs two, one for `d` and one for `d/sub`.
const TreeCase TreeCases[] = {
    // cp
    {"cp makes a copy under a new name", kBase, "cp a.txt b.txt",
     {"Copying FS0:\\a.txt -> FS0:\\b.txt", "- [ok]"}, "0x0", With(kBase, {{"b.txt", "alpha\n"}})},
    {"cp onto the source written in another case is refused", kBase, "cp a.txt .\\A.TXT",
     {"cp: The source and destination are the same."}, "0x2", kBase},
    {"cp onto the source through the volume's consistent name is refused", kBase, "cp a.txt HD0a65535a1:\\a.txt",
     {"cp: The source and destination are the same."}, "0x2", kBase},
    {"cp of a directory needs -r", kBase, "cp d e", {"cp: Copying a directory requires -r."}, "0x2", kBase},
    {"cp -r of a directory into its own subdirectory is refused", kBase, "cp -r d d\\sub",
     {"cp: The source and destination are the same."}, "0x2", kBase},
    {"cp -r copies a tree into a directory", kBase, "mkdir e\ncp -r d e", {"- [ok]"}, "0x0",
     With(kBase, {{"e", "<dir>"}, {"e/d", "<dir>"}, {"e/d/one.txt", "1"}, {"e/d/sub", "<dir>"},
                  {"e/d/sub/two.txt", "22"}})},
    {"cp copies the last short chunk too", {{"big.bin", kBig}}, "cp big.bin copy.bin", {"- [ok]"}, "0x0",
     {{"big.bin", kBig}, {"copy.bin", kBig}}},
    {"cp over a longer file leaves nothing of its old tail", {{"short.txt", "xy"}, {"long.txt", "0123456789"}},
     "cp -q short.txt long.txt", {"- [ok]"}, "0x0", {{"short.txt", "xy"}, {"long.txt", "xy"}}},
    {"cp asks before overwriting; No keeps the file", With(kBase, {{"b.txt", "old"}}), "cp a.txt b.txt\nn{noenter}",
     {"Destination file already exists.  Overwrite? Yes, No, All, Cancel n"}, "0x0",
     With(kBase, {{"b.txt", "old"}})},
    {"cp asks before overwriting; Yes overwrites", With(kBase, {{"b.txt", "old"}}), "cp a.txt b.txt\ny{noenter}",
     {"Destination file already exists.  Overwrite? Yes, No, All, Cancel y", "- [ok]"}, "0x0",
     With(kBase, {{"b.txt", "alpha\n"}})},
    {"cp's All answers every later question",
     {{"src/p.txt", "new p"}, {"src/q.txt", "new q"}, {"dst/p.txt", "old p"}, {"dst/q.txt", "old q"}},
     "cp src\\* dst\na{noenter}",
     {"Copying FS0:\\src\\p.txt -> FS0:\\dst\\p.txt", "Copying FS0:\\src\\q.txt -> FS0:\\dst\\q.txt", "- [ok]"}, "0x0",
     {{"src", "<dir>"}, {"src/p.txt", "new p"}, {"src/q.txt", "new q"}, {"dst", "<dir>"}, {"dst/p.txt", "new p"},
      {"dst/q.txt", "new q"}}},
    {"cp's Cancel ends the command",
     {{"src/p.txt", "new p"}, {"src/q.txt", "new q"}, {"dst/p.txt", "old p"}, {"dst/q.txt", "old q"}},
     "cp src\\* dst\nc{noenter}", {}, "0x15",
     {{"src", "<dir>"}, {"src/p.txt", "new p"}, {"src/q.txt", "new q"}, {"dst", "<dir>"}, {"dst/p.txt", "old p"},
      {"dst/q.txt", "old q"}}},
    {"cp in a script never asks", With(kBase, {{"b.txt", "old"}, {"c.nsh", "cp a.txt b.txt\r\n"}}), "c.nsh", {}, "0x0",
     With(kBase, {{"b.txt", "alpha\n"}, {"c.nsh", "cp a.txt b.txt\r\n"}})},
    {"cp of a pattern into a directory", kBase, "cp *.txt d", {"Copying FS0:\\a.txt -> FS0:\\d\\a.txt"}, "0x0",
     With(kBase, {{"d/a.txt", "alpha\n"}})},
    {"cp of a name that matches nothing", kBase, "cp nosuch b.txt", {"cp: File not found - 'nosuch'"}, "0xE",
     kBase},
    {"cp into a directory that does not exist", kBase, "cp a.txt nowhere\\x.txt",
     {"cp: The specified path does not exist - 'FS0:\\nowhere\\x.txt'"}, "0x7", kBase},
    // mv
    {"mv renames within the volume", kBase, "mv a.txt b.txt", {"Moving FS0:\\a.txt -> FS0:\\b.txt", "- [ok]"}, "0x0",
     With(kBase, {{"b.txt", "alpha\n"}}, {"a.txt"})},
    {"mv moves into a directory", kBase, "mv a.txt d", {"Moving FS0:\\a.txt -> FS0:\\d\\a.txt"}, "0x0",
     With(kBase, {{"d/a.txt", "alpha\n"}}, {"a.txt"})},
    {"mv renames a directory", kBase, "mv d e", {"- [ok]"}, "0x0",
     {{"a.txt", "alpha\n"}, {"e", "<dir>"}, {"e/one.txt", "1"}, {"e/sub", "<dir>"}, {"e/sub/two.txt", "22"}}},
    {"mv of a directory into its own subdirectory is refused", kBase, "mv d d\\sub",
     {"Cannot move a directory into itself or its subdirectory."}, "0x2", kBase},
    {"mv of the current directory is refused", kBase, "cd d\nmv ..\\d ..\\e",
     {"Cannot move current working directory or its subdirectory."}, "0x2", kBase},
    {"mv asks before overwriting; Yes replaces the file", With(kBase, {{"b.txt", "old"}}), "mv a.txt b.txt\ny{noenter}",
     {"Moving FS0:\\a.txt -> FS0:\\b.txt", "- [ok]"}, "0x0", With(kBase, {{"b.txt", "alpha\n"}}, {"a.txt"})},
    // rm
    {"rm deletes a file", kBase, "rm a.txt", {"Deleting 'FS0:\\a.txt'", "Delete successful."}, "0x0",
     With(kBase, {}, {"a.txt"})},
    // Each directory that is not empty is asked about, on the way down.
    {"rm asks before deleting a subtree; yes deletes it and nothing else", kBase, "rm d\ny{noenter}\ny{noenter}",
     {"Remove Subtree 'FS0:\\d' [y/n]?y", "Deleting 'FS0:\\d\\one.txt'", "Remove Subtree 'FS0:\\d\\sub' [y/n]?y",
      "Deleting 'FS0:\\d\\sub\\two.txt'", "Deleting 'FS0:\\d\\sub'", "Deleting 'FS0:\\d'", "Delete successful."},
     "0x0", {{"a.txt", "alpha\n"}}},
    {"rm asks before deleting a subtree; no keeps it", kBase, "rm d\nn{noenter}",
     {"Remove Subtree 'FS0:\\d' [y/n]?n"}, "0x15", kBase},
    // "." and ".." of every directory are never followed: the parent stays.
    {"rm -q deletes a tree quietly and leaves its parent alone", With(kBase, {{"keep/x.txt", "x"}}), "rm -q d", {},
     "0x0", {{"a.txt", "alpha\n"}, {"keep", "<dir>"}, {"keep/x.txt", "x"}}},
    {"rm of a mapping's root is refused", kBase, "rm \\", {"Delete error.  Invalid target 'FS0:\\'"}, "0x2", kBase},
    {"rm of the current directory is refused", kBase, "cd d\nrm .", {"Delete error.  Invalid target 'FS0:\\d'"},
     "0x2", kBase},
    {"rm of a directory above the current one is refused", kBase, "cd d\\sub\nrm ..\\..\\d",
     {"Delete error.  Invalid target 'FS0:\\d'"}, "0x2", kBase},
    {"rm deletes nothing when one name matches nothing", kBase, "rm a.txt nosuch", {"rm: File not found - 'nosuch'"},
     "0xE", kBase},
    {"rm of a directory holding only a dot file asks", {{"h/.hidden", "x"}}, "rm h\nn{noenter}",
     {"Remove Subtree 'FS0:\\h' [y/n]?n"}, "0x15", {{"h", "<dir>"}, {"h/.hidden", "x"}}},
    // mkdir
    {"mkdir makes every missing level", kBase, "mkdir x\\y\\z", {}, "0x0",
     With(kBase, {{"x", "<dir>"}, {"x/y", "<dir>"}, {"x/y/z", "<dir>"}})},
    {"mkdir makes several directories", kBase, "mkdir p q", {}, "0x0", With(kBase, {{"p", "<dir>"}, {"q", "<dir>"}})},
    {"mkdir of an existing directory", kBase, "mkdir d", {"Directory 'd' already exists."}, "0x2", kBase},
    {"mkdir over a file fails and leaves the file", kBase, "mkdir a.txt", {"Directory 'a.txt' unable to create."},
     "0xF", kBase},
};

// Each expected line appears in the transcript after the one before it.
void ExpectLinesInOrder(const std::string &Transcript, const Lines &Expected) {
  // Where the next search starts, just past the previous match. Without it an "- [ok]" printed
  // before the "Copying" line would satisfy a row that expects it afterwards.
  size_t from = 0;
  for (const std::string &line : Expected) {
    size_t found = Transcript.find(line, from);
    EXPECT_NE(found, std::string::npos) << "missing \"" << line << "\" in:\n" << Transcript;
    // After a miss the position stays where it was, so the remaining lines are still looked for
    // and each missing one is reported.
    if (found != std::string::npos) from = found + line.size();
  }
}

// Runs each row on a machine of its own, because the final check compares the whole volume folder
// and files left by an earlier row would fail it.
TEST(FileTree, CopiesMovesDeletesAndMakesDirectoriesAsTheirRulesSay) {
  for (const TreeCase &c : TreeCases) {
    SCOPED_TRACE(c.title);
    host::TestMachine machine(FileMachineOptions());
    ASSERT_TRUE(machine.ok()) << machine.error();
    // Writes straight to the host folder, before the shell starts, so the setup does not depend on
    // the commands under test.
    MakeTree(machine.VolumeFolder(0), c.before);
    SessionResult result = RunSession(machine, std::string(c.typed) + "\necho %lasterror%");
    // Output, error code and tree are checked independently. A command that prints the right
    // refusal but has already changed a file is caught by the last check.
    ExpectLinesInOrder(result.transcript, c.shown);
    EXPECT_EQ(LastErrorAt(result), c.lasterror) << result.transcript;
    EXPECT_EQ(ReadTree(machine.VolumeFolder(0)), c.after) << result.transcript;
  }
}

// The table's row for All only proves that the expected lines are present; a second question
// between them would go unnoticed there. Here the questions are counted: two files exist in both
// folders, yet one question may appear.
TEST(FileTree, AllAsksOnlyOnce) {
  host::TestMachine machine(FileMachineOptions());
  ASSERT_TRUE(machine.ok()) << machine.error();
  MakeTree(machine.VolumeFolder(0), {{"src/p.txt", "new p"}, {"src/q.txt", "new q"}, {"dst/p.txt", "old p"},
                                     {"dst/q.txt", "old q"}});
  SessionResult result = RunSession(machine, "cp src\\* dst\na{noenter}");
  Lines shown = OutputOf(result, "cp src\\* dst");
  // Counts lines holding "Overwrite?" in this command's output alone.
  EXPECT_EQ(std::count_if(shown.begin(), shown.end(),
                          [](const std::string &line) { return line.find("Overwrite?") != std::string::npos; }),
            1)
      << result.transcript;
}

TEST(FileTree, AReadOnlyVolumeIsReadButNeverChanged) {
  // Adds the read-only volume as volume 1, which the shell calls fs1:.
  host::TestMachine machine(FileMachineOptions(true));
  ASSERT_TRUE(machine.ok()) << machine.error();
  MakeTree(machine.VolumeFolder(0), {{"a.txt", "alpha\n"}});
  // The protection applies to the volume as the shell sees it; the host folder behind it can still
  // be filled.
  MakeTree(machine.VolumeFolder(1), {{"r.txt", "kept"}});
  // Six commands, each followed by its own echo, so the n-th LastErrorAt below belongs to the n-th
  // command. The first four try to change fs1: and must fail; the last two only read it and must
  // succeed. Adding or moving a command shifts these numbers.
  SessionResult result = RunSession(machine,
                                    "cp a.txt fs1:\\\necho %lasterror%\n"
                                    "rm fs1:\\r.txt\necho %lasterror%\n"
                                    "mkdir fs1:\\new\necho %lasterror%\n"
                                    "mv fs1:\\r.txt fs0:\\\necho %lasterror%\n"
                                    "cp fs1:\\r.txt fs0:\\\necho %lasterror%\n"
                                    "ls fs1:\\\necho %lasterror%");
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments;
  // lists of one line do not need them.
  EXPECT_EQ(OutputOf(result, "cp a.txt fs1:\\"),
            (Lines{"Copying FS0:\\a.txt -> fs1:\\a.txt",
                   "cp: The destination file 'fs1:\\a.txt' failed to open with create."}));
  EXPECT_EQ(LastErrorAt(result, 1), "0xF");
  EXPECT_EQ(OutputOf(result, "rm fs1:\\r.txt"), Lines{"Delete error.  Couldn't open file: Write Protected"});
  EXPECT_EQ(LastErrorAt(result, 2), "0xF");
  EXPECT_EQ(OutputOf(result, "mkdir fs1:\\new"), Lines{"Directory 'fs1:\\new' unable to create."});
  EXPECT_EQ(LastErrorAt(result, 3), "0xF");
  // The move is refused up front with 0x2, unlike the commands above, which fail with 0xF when
  // they try to open or create something on the volume.
  EXPECT_EQ(OutputOf(result, "mv fs1:\\r.txt fs0:\\"),
            Lines{"Cannot move to or from a read-only file or directory 'FS1:\\r.txt'"});
  EXPECT_EQ(LastErrorAt(result, 4), "0x2");
  EXPECT_EQ(LastErrorAt(result, 5), "0x0");
  EXPECT_EQ(LastErrorAt(result, 6), "0x0");
  // No a.txt, no `new` directory, and r.txt still there: none of the four attempts left a trace.
  EXPECT_EQ(ReadTree(machine.VolumeFolder(1)), (Tree{{"r.txt", "kept"}}));
  // r.txt is here because of the fifth command, cp, which may read from the protected volume.
  EXPECT_EQ(ReadTree(machine.VolumeFolder(0)), (Tree{{"a.txt", "alpha\n"}, {"r.txt", "kept"}}));
}

TEST(FileTree, ReadOnlyFilesAreNeitherDeletedNorMoved) {
  host::TestMachine machine(FileMachineOptions());
  ASSERT_TRUE(machine.ok()) << machine.error();
  MakeTree(machine.VolumeFolder(0), {{"ro.txt", "fixed"}});
  // Takes away write permission on the host file, so here a single file is read-only on a volume
  // that is otherwise writable.
  chmod((machine.VolumeFolder(0) / "ro.txt").c_str(), 0444);
  SessionResult result = RunSession(machine, "rm ro.txt\necho %lasterror%\nmv ro.txt other.txt\necho %lasterror%");
  // The host refuses to open it for writing, which is where rm stops.
  EXPECT_EQ(OutputOf(result, "rm ro.txt"), Lines{"Delete error.  Couldn't open file: Access Denied"});
  EXPECT_EQ(LastErrorAt(result, 1), "0xF");
  // ro.txt must still exist for this to be a fair check: had rm deleted it, mv would report a
  // missing file instead of a read-only one.
  EXPECT_EQ(OutputOf(result, "mv ro.txt other.txt"),
            Lines{"Cannot move to or from a read-only file or directory 'FS0:\\ro.txt'"});
  // The same file gives two codes: rm fails on opening it (0xF), while mv rejects it with a
  // message of its own (0x2).
  EXPECT_EQ(LastErrorAt(result, 2), "0x2");
  EXPECT_EQ(ReadTree(machine.VolumeFolder(0)), (Tree{{"ro.txt", "fixed"}}));
}

// A volume folder may hold host links, to a folder beside the tree and to its own parent:
// deleting the tree removes the links and nothing they lead to, and ends.
TEST(FileTree, RmOfATreeWithLinksDeletesOnlyTheTree) {
  host::TestMachine machine(FileMachineOptions());
  ASSERT_TRUE(machine.ok()) << machine.error();
  const std::filesystem::path folder = machine.VolumeFolder(0);
  MakeTree(folder, {{"projects/plan.txt", "plan"}, {"projects/src/main.c", "int main;"}, {"scratch/tmp.txt", "t"}});
  // A relative link target is resolved from the folder that holds the link, so from scratch this
  // leads to the sibling `projects`. If rm followed it, plan.txt and main.c would be lost.
  std::filesystem::create_directory_symlink("../projects", folder / "scratch" / "proj_link");
  // Leads from scratch back to the volume's root, which contains scratch again. Following it would
  // reach `projects` by another way and could go round without end.
  std::filesystem::create_directory_symlink("..", folder / "scratch" / "up");
  // -q suppresses the subtree question, so no key has to be supplied.
  SessionResult result = RunSession(machine, "rm -q fs0:\\scratch\necho %lasterror%");
  EXPECT_EQ(LastErrorAt(result), "0x0") << result.transcript;
  // `projects` must be complete, and scratch must be gone together with both links.
  EXPECT_EQ(ReadTree(folder), (Tree{{"projects", "<dir>"}, {"projects/plan.txt", "plan"}, {"projects/src", "<dir>"},
                                    {"projects/src/main.c", "int main;"}}))
      << result.transcript;
}

TEST(FileTree, MvBetweenVolumesCopiesAndThenDeletes) {
  host::TestMachineOptions options = FileMachineOptions();
  // Added by hand because the second volume that FileMachineOptions offers is read-only and could
  // not receive the files.
  options.volumes.push_back(host::TestMachineOptions::Volume{false, u"OTHER"});
  host::TestMachine machine(options);
  ASSERT_TRUE(machine.ok()) << machine.error();
  MakeTree(machine.VolumeFolder(0), kBase);
  // Only the directory move is followed by an echo; the move of a.txt is judged by its output and
  // by the trees. Unlike cp, mv takes a directory without -r.
  SessionResult result = RunSession(machine, "mv a.txt fs1:\\\nmv d fs1:\\\necho %lasterror%");
  EXPECT_EQ(OutputOf(result, "mv a.txt fs1:\\"), (Lines{"Moving FS0:\\a.txt -> fs1:\\a.txt", "- [ok]"}));
  EXPECT_EQ(OutputOf(result, "mv d fs1:\\"), (Lines{"Moving FS0:\\d -> fs1:\\d", "- [ok]"}));
  EXPECT_EQ(LastErrorAt(result), "0x0");
  // The source volume must end up empty, so the directories are deleted along with their files.
  EXPECT_EQ(ReadTree(machine.VolumeFolder(0)), Tree{});
  // Equal to the tree the first volume started with: names, nesting and contents all arrived.
  EXPECT_EQ(ReadTree(machine.VolumeFolder(1)), kBase);
}

}  // namespace
