// The Shell protocol's file members as an outside image calls them ("fileprobe"): names
// with a mapping, relative names, pseudo-files, deleting, wildcards and file lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "efi_test/files_shell.h"

namespace shell_files_test {
namespace {

using Lines = std::vector<std::string>;

// Deleting must not leave behind an empty file under the missing name. An unknown mapping gives
// the same status as a missing file.
TEST(FileMembers, DeletingAMissingFileCreatesNothing) {
  FilesShell shell;
  shell.WriteFile(0, "old.txt", "old");
  Session session = shell.Run({"fileprobe delete fs0:\\nothere.txt", "fileprobe delete fs0:\\old.txt",
                               "fileprobe delete fs9:\\x.txt"});
  EXPECT_EQ(session.Output("fileprobe delete fs0:\\nothere.txt"), Lines{"status=Not Found"});
  EXPECT_FALSE(shell.Exists(0, "nothere.txt"));
  EXPECT_EQ(session.Output("fileprobe delete fs0:\\old.txt"), Lines{"status=Success"});
  EXPECT_FALSE(shell.Exists(0, "old.txt"));
  EXPECT_EQ(session.Output("fileprobe delete fs9:\\x.txt"), Lines{"status=Not Found"});
}

// The name follows the colon directly, without a backslash. It must still be taken as the file x
// and not be shortened to the root of the volume.
TEST(FileMembers, OneCharacterAfterTheMappingIsAFileNotTheRoot) {
  FilesShell shell;
  shell.WriteFile(0, "x", "the file x\n");
  Session session =
      shell.Run({"fileprobe devpath fs0:x", "fileprobe devpath fs0:\\", "type fs0:x",
                 "fileprobe dir fs0:x", "fileprobe devpath fs9:x", "fileprobe devpath blk0:x"});
  // The file part of the path keeps the name as typed: "x" has no leading backslash, while the
  // root below is a lone backslash.
  EXPECT_EQ(session.Output("fileprobe devpath fs0:x"), Lines{"path=<" + std::string(kVolume0Path) + "/x>"});
  EXPECT_EQ(session.Output("fileprobe devpath fs0:\\"), Lines{"path=<" + std::string(kVolume0Path) + "/\\>"});
  // Reading the contents proves that the name also opens the right file, beyond the path text.
  Lines text = session.Output("type fs0:x");
  ASSERT_FALSE(text.empty()) << session.transcript;
  EXPECT_EQ(text.front(), "the file x");
  // A plain file is no directory to list, so the answer is the same as for a name that does not
  // exist.
  EXPECT_EQ(session.Output("fileprobe dir fs0:x"), Lines{"status=Not Found"});
  EXPECT_EQ(session.Output("fileprobe devpath fs9:x"), Lines{"path=null"});
  // A block device without a file system has no files.
  EXPECT_EQ(session.Output("fileprobe devpath blk0:x"), Lines{"path=null"});
}

// Both directories hold an x.efi, so the path in the answer tells which one a name led to. The
// order of the commands matters: the first devpath runs before fs0: and cd efi have set a current
// directory.
TEST(FileMembers, RelativeNamesStartAtTheCurrentDirectory) {
  FilesShell shell;
  shell.WriteFile(0, "efi/x.efi", "in efi");
  shell.WriteFile(0, "x.efi", "at the root");
  Session session = shell.Run({"fileprobe devpath x.efi", "fs0:", "cd efi", "fileprobe devpath x.efi",
                               "fileprobe devpath \\x.efi", "fileprobe filepath x.efi", "fileprobe list x.efi",
                               "fileprobe list \\x.efi", "fileprobe list .\\x.efi", "fileprobe list ..\\x.efi"});
  // No current directory yet.
  EXPECT_EQ(session.Output("fileprobe devpath x.efi"), Lines{"path=null"});
  // The 2 selects the second run of the same command, the one after cd efi.
  EXPECT_EQ(session.Output("fileprobe devpath x.efi", 2), Lines{"path=<" + std::string(kVolume0Path) + "/\\efi\\x.efi>"});
  // A leading backslash keeps the current volume but starts at its root, so \efi is left out.
  EXPECT_EQ(session.Output("fileprobe devpath \\x.efi"), Lines{"path=<" + std::string(kVolume0Path) + "/\\x.efi>"});
  EXPECT_EQ(session.Output("fileprobe filepath x.efi"), Lines{"name=<FS0:\\efi\\x.efi>"});
  EXPECT_EQ(session.Output("fileprobe list x.efi"),
            (Lines{"status=Success", "dup=Success", "entry=<FS0:\\efi\\x.efi> status=Success open=1"}));
  EXPECT_EQ(session.Output("fileprobe list \\x.efi"),
            (Lines{"status=Success", "dup=Success", "entry=<FS0:\\x.efi> status=Success open=1"}));
  // The dot parts are resolved before the entry is named: from \efi, .\x.efi becomes \efi\x.efi
  // and ..\x.efi becomes \x.efi.
  EXPECT_EQ(session.Output("fileprobe list .\\x.efi"),
            (Lines{"status=Success", "dup=Success", "entry=<FS0:\\efi\\x.efi> status=Success open=1"}));
  EXPECT_EQ(session.Output("fileprobe list ..\\x.efi"),
            (Lines{"status=Success", "dup=Success", "entry=<FS0:\\x.efi> status=Success open=1"}));
}

// Names starting with > stand for the console streams and, after >v, for shell variables. The
// direction is enforced: >o refuses reading and >i refuses writing, while NUL accepts both and is
// matched without regard to case.
TEST(FileMembers, PseudoFilesByName) {
  FilesShell shell;
  // The last argument holds the UEFI variable attributes: 1 is non-volatile, 2 boot service access
  // and 4 runtime access. So 7 makes a variable that survives a reset, and 6 a volatile one.
  shell.SetShellVariable(u"kept", u"non-volatile", 7);
  shell.SetShellVariable(u"passing", u"volatile", 6);
  Session session =
      shell.Run({"fileprobe open >o r", "fileprobe open >o w", "fileprobe open >e r", "fileprobe open >i w",
                 "fileprobe open >i r", "fileprobe open nul w", "fileprobe open NULL rw", "fileprobe create >vkept",
                 "fileprobe open >vkept w", "fileprobe open >vkept r", "fileprobe create >vpassing",
                 "fileprobe create >vfresh"});
  EXPECT_EQ(session.Output("fileprobe open >o r"), Lines{"status=Invalid Parameter"});
  EXPECT_EQ(session.Output("fileprobe open >o w"), Lines{"status=Success"});
  EXPECT_EQ(session.Output("fileprobe open >e r"), Lines{"status=Invalid Parameter"});
  EXPECT_EQ(session.Output("fileprobe open >i w"), Lines{"status=Invalid Parameter"});
  EXPECT_EQ(session.Output("fileprobe open >i r"), Lines{"status=Success"});
  EXPECT_EQ(session.Output("fileprobe open nul w"), Lines{"status=Success"});
  EXPECT_EQ(session.Output("fileprobe open NULL rw"), Lines{"status=Success"});
  // A non-volatile variable is no file to write.
  EXPECT_EQ(session.Output("fileprobe create >vkept"), Lines{"status=Invalid Parameter"});
  EXPECT_EQ(session.Output("fileprobe open >vkept w"), Lines{"status=Invalid Parameter"});
  // The refusal concerns writing; reading the same variable through its pseudo-file works.
  EXPECT_EQ(session.Output("fileprobe open >vkept r"), Lines{"status=Success"});
  // Creating succeeds both over an existing volatile variable and, in the next check, under a name
  // not set before.
  EXPECT_EQ(session.Output("fileprobe create >vpassing"), Lines{"status=Success"});
  EXPECT_EQ(session.Output("fileprobe create >vfresh"), Lines{"status=Success"});
}

// Opening to read does not create a file, so the first open fails and the same command succeeds
// after the create.
TEST(FileMembers, CreatesAndOpensFilesByName) {
  FilesShell shell;
  Session session = shell.Run({"fileprobe open fs0:\\new.txt r", "fileprobe create fs0:\\new.txt",
                               "fileprobe open fs0:\\new.txt r", "fileprobe create fs1:\\new.txt",
                               "fileprobe open fs1:\\ r"});
  EXPECT_EQ(session.Output("fileprobe open fs0:\\new.txt r"), Lines{"status=Not Found"});
  EXPECT_EQ(session.Output("fileprobe create fs0:\\new.txt"), Lines{"status=Success"});
  EXPECT_TRUE(shell.Exists(0, "new.txt"));
  // Second run of the command, after the file was created.
  EXPECT_EQ(session.Output("fileprobe open fs0:\\new.txt r", 2), Lines{"status=Success"});
  // The volume fs1 refuses new files, but its root can still be opened for reading, as the next
  // check shows.
  EXPECT_EQ(session.Output("fileprobe create fs1:\\new.txt"), Lines{"status=Write Protected"});
  EXPECT_EQ(session.Output("fileprobe open fs1:\\ r"), Lines{"status=Success"});
}

// The files cover the cases a pattern must tell apart: a name in another case, another extension,
// and the same name in two directories.
TEST(FileMembers, FindsFilesByPattern) {
  FilesShell shell;
  shell.WriteFile(0, "a.efi", "a");
  shell.WriteFile(0, "b.EFI", "b");
  shell.WriteFile(0, "c.txt", "c");
  shell.WriteFile(0, "one/x.efi", "1");
  shell.WriteFile(0, "two/x.efi", "2");
  shell.WriteFile(0, "two/y.efi", "2");
  Session session = shell.Run({"fileprobe find fs0:\\", "fileprobe find fs0:\\*.efi", "fileprobe find fs0:\\*\\x.efi",
                               "fileprobe find fs0:/two/?.efi", "fileprobe find fs0:\\*.zip", "fileprobe find x.efi",
                               "fileprobe find fs9:\\*"});
  // Without a wildcard the entry keeps the mapping as typed, fs0, while the matches below carry
  // the mapping's own spelling, FS0.
  EXPECT_EQ(session.Output("fileprobe find fs0:\\"), (Lines{"status=Success", "entry=<fs0:\\> name=<\\>"}));
  // Matching ignores case.
  EXPECT_EQ(session.Output("fileprobe find fs0:\\*.efi"),
            (Lines{"status=Success", "entry=<FS0:\\a.efi> name=<a.efi>", "entry=<FS0:\\b.EFI> name=<b.EFI>"}));
  // A level in the middle descends into each directory it matches, never into "." or "..",
  // and not into plain files.
  EXPECT_EQ(session.Output("fileprobe find fs0:\\*\\x.efi"),
            (Lines{"status=Success", "entry=<FS0:\\one\\x.efi> name=<x.efi>", "entry=<FS0:\\two\\x.efi> name=<x.efi>"}));
  // Forward slashes work as separators, and the answer is given with backslashes. The ? stands for
  // one character, so both x.efi and y.efi match.
  EXPECT_EQ(session.Output("fileprobe find fs0:/two/?.efi"),
            (Lines{"status=Success", "entry=<FS0:\\two\\x.efi> name=<x.efi>", "entry=<FS0:\\two\\y.efi> name=<y.efi>"}));
  // A valid pattern without a match is Not Found. A pattern without a mapping, or with an unknown
  // one, is Invalid Parameter, as the next two checks show.
  EXPECT_EQ(session.Output("fileprobe find fs0:\\*.zip"), Lines{"status=Not Found"});
  EXPECT_EQ(session.Output("fileprobe find x.efi"), Lines{"status=Invalid Parameter"});
  EXPECT_EQ(session.Output("fileprobe find fs9:\\*"), Lines{"status=Invalid Parameter"});
}

// The listing includes the directory itself as "." and its parent as "..". Their full names are
// resolved and end in a backslash, so ".." of \one is the root, FS0:\.
TEST(FileMembers, ListsADirectoryWithItsOwnEntries) {
  FilesShell shell;
  shell.WriteFile(0, "one/x.efi", "1");
  // hd0a65535a1 is a second mapping name of the volume fs0, as the test of mappings below
  // confirms.
  Session session = shell.Run({"fileprobe dir fs0:\\one", "fileprobe dir hd0a65535a1:\\one"});
  EXPECT_EQ(session.Output("fileprobe dir fs0:\\one"),
            (Lines{"status=Success", "entry=<FS0:\\one\\> name=<.>", "entry=<FS0:\\> name=<..>",
                   "entry=<FS0:\\one\\x.efi> name=<x.efi>"}));
  // The volume's first mapping names the entries, whichever name opened the directory.
  EXPECT_EQ(session.Output("fileprobe dir hd0a65535a1:\\one"), session.Output("fileprobe dir fs0:\\one"));
}

// The colon after the mapping may be left out, as fs0 and blk1: show. Several names of one device
// are joined by semicolons, and an unknown mapping yields null for both the path and the names.
TEST(FileMembers, MappingsOfADevice) {
  FilesShell shell;
  Session session = shell.Run({"fileprobe maps fs0", "fileprobe maps blk1:", "fileprobe maps fs9:"});
  EXPECT_EQ(session.Output("fileprobe maps fs0"),
            (Lines{"path=<" + std::string(kVolume0Path) + ">", "names=<FS0:;HD0a65535a1:>"}));
  EXPECT_EQ(session.Output("fileprobe maps blk1:"), (Lines{"path=<" + std::string(kPartition1Path) + ">", "names=<BLK1:>"}));
  EXPECT_EQ(session.Output("fileprobe maps fs9:"), (Lines{"path=null", "names=null"}));
}

}  // namespace
}  // namespace shell_files_test
