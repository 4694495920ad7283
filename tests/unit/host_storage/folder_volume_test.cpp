// Simple File System over a host folder: files, directories, information records,
// confinement to the folder and read-only volumes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "efi/protocol/device_path.h"
#include "volume_fixture.h"

namespace fs = std::filesystem;

// Checks the write from both sides: the host file is read after Close, then a second handle opened
// on the volume reads the same bytes.
TEST_F(VolumeTest, CreatedFileHoldsWhatWasWrittenAndReadsBack) {
  Mount();
  EFI_FILE_PROTOCOL *file;
  ASSERT_EQ(Open(root_, u"notes.txt", kCreate, &file), EFI_SUCCESS);
  EXPECT_EQ(WriteText(file, "hello, volume"), EFI_SUCCESS);
  EXPECT_EQ(file->Close(file), EFI_SUCCESS);
  EXPECT_EQ(ReadHostFile(folder_ / "notes.txt"), "hello, volume");

  // The leading backslash starts the lookup at the volume's root. From root_ it names the same
  // file as the plain name used for the create.
  ASSERT_EQ(Open(root_, u"\\notes.txt", kRead, &file), EFI_SUCCESS);
  EXPECT_EQ(ReadAll(file), "hello, volume");
  file->Close(file);
}

// The file exists beforehand, so a refused case is due to its mode and not to a missing name. The
// create mode succeeds here by opening the file that is already there.
TEST_F(VolumeTest, OpenModesOtherThanTheThreeValidOnesAreRefused) {
  WriteHostFile(folder_ / "a.txt", "a");
  Mount();
  struct Case {
    UINT64 mode;
    EFI_STATUS expected;
  } cases[] = {
      {kRead, EFI_SUCCESS},
      {kReadWrite, EFI_SUCCESS},
      {kCreate, EFI_SUCCESS},
      {EFI_FILE_MODE_WRITE, EFI_INVALID_PARAMETER},
      {EFI_FILE_MODE_CREATE, EFI_INVALID_PARAMETER},
      {EFI_FILE_MODE_READ | EFI_FILE_MODE_CREATE, EFI_INVALID_PARAMETER},
      {0, EFI_INVALID_PARAMETER},
  };
  for (const Case &c : cases) {
    EFI_FILE_PROTOCOL *file;
    EXPECT_EQ(Open(root_, u"a.txt", c.mode, &file), c.expected) << "mode " << c.mode;
    // Open nulls file before the call, so this closes a handle only where a case produced one.
    if (file) file->Close(file);
  }
  EFI_FILE_PROTOCOL *file;
  // The mode is valid and the file exists, so the refusal can come only from the attribute
  // argument.
  EXPECT_EQ(Open(root_, u"a.txt", kRead, &file, 0x40), EFI_INVALID_PARAMETER);
}

TEST_F(VolumeTest, MissingFilesAreNotFoundAndBadNamesCannotBeCreated) {
  Mount();
  EFI_FILE_PROTOCOL *file;
  EXPECT_EQ(Open(root_, u"missing.txt", kRead, &file), EFI_NOT_FOUND);
  // Create makes the last component only: nodir is missing and is not created on the way.
  EXPECT_EQ(Open(root_, u"nodir\\new.txt", kCreate, &file), EFI_NOT_FOUND);
  // Each name is three ASCII characters, which is why name + 3 is its end in the message. The
  // slash is refused as well, because the separator on the volume is the backslash.
  for (const char16_t *name : {u"a*b", u"a?b", u"a:b", u"a|b", u"a<b", u"a\"b", u"a/b"})
    EXPECT_NE(Open(root_, name, kCreate, &file), EFI_SUCCESS) << std::string(name, name + 3);
  // The loop accepts any failure; this line pins the exact status for one of the names.
  EXPECT_EQ(Open(root_, u"a*b", kCreate, &file), EFI_INVALID_PARAMETER);
}

TEST_F(VolumeTest, DirectoriesAreCreatedAndListOneRecordPerRead) {
  Mount();
  EFI_FILE_PROTOCOL *dir;
  // The directory attribute together with the create mode makes a folder instead of a file.
  ASSERT_EQ(Open(root_, u"efi", kCreate, &dir, EFI_FILE_DIRECTORY), EFI_SUCCESS);
  EXPECT_TRUE(fs::is_directory(folder_ / "efi"));
  EFI_FILE_PROTOCOL *file;
  // Created in the order b, a, so the listing expected below shows that entries come back sorted
  // and not in order of creation.
  for (const char16_t *name : {u"b.efi", u"a.efi"}) {
    ASSERT_EQ(Open(dir, name, kCreate, &file), EFI_SUCCESS);
    file->Close(file);
  }
  ASSERT_EQ(Open(dir, u"boot", kCreate, &file, EFI_FILE_DIRECTORY), EFI_SUCCESS);
  file->Close(file);

  // A subdirectory starts with "." and "..", as on FAT; the root has neither.
  EXPECT_EQ(List(dir), (std::vector<std::u16string>{u".", u"..", u"a.efi", u"b.efi", u"boot"}));
  EXPECT_EQ(List(root_), (std::vector<std::u16string>{u"efi"}));

  // Each entry's record says whether it is a directory.
  ASSERT_EQ(dir->SetPosition(dir, 0), EFI_SUCCESS);
  std::vector<uint64_t> attributes;
  for (;;) {
    // Past the fixed 80 bytes this leaves 522 for the name, which is 260 characters and the NUL.
    // The alignment is for the 64-bit fields of the record.
    alignas(8) uint8_t buffer[602];
    UINTN size = sizeof buffer;
    ASSERT_EQ(dir->Read(dir, &size, buffer), EFI_SUCCESS);
    // Success with size 0 marks the end of the directory; there is no separate status for it.
    if (size == 0) break;
    attributes.push_back(reinterpret_cast<EFI_FILE_INFO *>(buffer)->Attribute & EFI_FILE_DIRECTORY);
  }
  // The order follows the listing above: ".", "..", a.efi, b.efi, boot. The two files give 0
  // because the mask keeps the directory bit alone.
  EXPECT_EQ(attributes, (std::vector<uint64_t>{EFI_FILE_DIRECTORY, EFI_FILE_DIRECTORY, 0, 0, EFI_FILE_DIRECTORY}));
  dir->Close(dir);
}

// A failed read must not use up the entry: the first call reports the size, the second gets the
// same entry, and the third finds the end.
TEST_F(VolumeTest, DirectoryReadIntoASmallBufferGivesTheNeededSizeAndKeepsItsPlace) {
  WriteHostFile(folder_ / "abc.txt", "x");
  Mount();
  // Ten bytes cannot hold even the fixed part of a record. The call must replace this with the
  // needed size, 80 + 16 = 96.
  UINTN size = 10;
  alignas(8) uint8_t buffer[602];
  ASSERT_EQ(root_->Read(root_, &size, buffer), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 80u + 8u * 2u);  // the fixed part and "abc.txt" with its NUL
  size = sizeof buffer;
  ASSERT_EQ(root_->Read(root_, &size, buffer), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(reinterpret_cast<EFI_FILE_INFO *>(buffer)->FileName), u"abc.txt");
  // Read has overwritten size with the record's length, so the full buffer size is set again
  // before each call.
  size = sizeof buffer;
  ASSERT_EQ(root_->Read(root_, &size, buffer), EFI_SUCCESS);
  EXPECT_EQ(size, 0u);
}

TEST_F(VolumeTest, FileInfoGivesSizesTimesAttributesAndTheName) {
  WriteHostFile(folder_ / "data.bin", std::string(5000, 'd'));
  // 1700000000 is 2023-11-14 22:13:20 UTC.
  timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (folder_ / "data.bin").c_str(), times, 0), 0);
  Mount();
  EFI_FILE_PROTOCOL *file;
  ASSERT_EQ(Open(root_, u"data.bin", kRead, &file), EFI_SUCCESS);
  std::vector<uint8_t> record = InfoRecord(file);
  EFI_FILE_INFO *info = Info(record);
  // "data.bin" is 8 characters and a NUL, so the record is 80 + 18 = 98 bytes long.
  EXPECT_EQ(info->Size, 80u + 9u * 2u);
  EXPECT_EQ(info->FileSize, 5000u);
  // The allocated size depends on the host file system's block size, so only a lower bound can be
  // checked.
  EXPECT_GE(info->PhysicalSize, 5000u);
  EXPECT_EQ(std::u16string(info->FileName), u"data.bin");
  EXPECT_EQ(info->Attribute, EFI_FILE_ARCHIVE);
  const EFI_TIME &m = info->ModificationTime;
  EXPECT_EQ(m.Year, 2023);
  EXPECT_EQ(m.Month, 11);
  EXPECT_EQ(m.Day, 14);
  EXPECT_EQ(m.Hour, 22);
  EXPECT_EQ(m.Minute, 13);
  EXPECT_EQ(m.Second, 20);
  // The record carries no zone, so its hour is plain local time. It comes out as 22 because SetUp
  // sets the process zone to UTC.
  EXPECT_EQ(m.TimeZone, EFI_UNSPECIFIED_TIMEZONE);
  file->Close(file);

  std::vector<uint8_t> root_record = InfoRecord(root_);
  EXPECT_EQ(Info(root_record)->Attribute & EFI_FILE_DIRECTORY, EFI_FILE_DIRECTORY);
  // The root has no name of its own, so its record ends in an empty string.
  EXPECT_EQ(std::u16string(Info(root_record)->FileName), u"");
}

// One handle goes through each rename in turn, so it must follow the file to its new name and
// folder. The refused renames must leave it where it was.
TEST_F(VolumeTest, SetInfoRenamesWithinTheDirectoryOrByAPathFromTheRoot) {
  WriteHostFile(folder_ / "old.txt", "content");
  fs::create_directory(folder_ / "sub");
  WriteHostFile(folder_ / "taken.txt", "other");
  Mount();
  EFI_FILE_PROTOCOL *file;
  ASSERT_EQ(Open(root_, u"old.txt", kReadWrite, &file), EFI_SUCCESS);

  auto rename_to = [&](const std::u16string &name) { return Rename(file, name); };
  EXPECT_EQ(rename_to(u"new.txt"), EFI_SUCCESS);
  EXPECT_TRUE(fs::exists(folder_ / "new.txt"));
  EXPECT_FALSE(fs::exists(folder_ / "old.txt"));
  // A leading backslash makes the new name a path from the volume's root, which moves the file
  // into another directory. A name without one is taken from the directory the file is in.
  EXPECT_EQ(rename_to(u"\\sub\\moved.txt"), EFI_SUCCESS);
  EXPECT_EQ(ReadHostFile(folder_ / "sub" / "moved.txt"), "content");
  EXPECT_EQ(rename_to(u"\\taken.txt"), EFI_ACCESS_DENIED);  // the target exists
  // The file is in sub by now, so the first ".." reaches the volume's root and the second would
  // leave it. On the host that path would end in top_, which is where the next check looks.
  EXPECT_EQ(rename_to(u"..\\..\\escaped.txt"), EFI_NOT_FOUND);
  EXPECT_FALSE(fs::exists(top_ / "escaped.txt"));

  // The record gives the last component, not the path, and still shows the name from before the
  // two refused renames.
  std::vector<uint8_t> record = InfoRecord(file);
  EXPECT_EQ(std::u16string(Info(record)->FileName), u"moved.txt");
  file->Close(file);
}

// Size, time and attribute change in one SetInfo call. The new size must take effect although the
// same record also makes the file read-only.
TEST_F(VolumeTest, SetInfoChangesSizeTimesAndTheReadOnlyAttribute) {
  WriteHostFile(folder_ / "f.txt", "0123456789");
  Mount();
  EFI_FILE_PROTOCOL *file;
  ASSERT_EQ(Open(root_, u"f.txt", kReadWrite, &file), EFI_SUCCESS);
  // SetInfo takes a whole record, so the test edits the file's current one; the fields it leaves
  // alone then ask for no change.
  std::vector<uint8_t> record = InfoRecord(file);
  EFI_FILE_INFO *info = Info(record);
  info->FileSize = 4;
  // The leap day checks the calendar arithmetic in the direction from EFI_TIME to host seconds.
  // The other direction is checked by the file information test.
  info->ModificationTime = EFI_TIME{2024, 2, 29, 12, 0, 0, 0, 0, EFI_UNSPECIFIED_TIMEZONE, 0, 0};
  info->Attribute |= EFI_FILE_READ_ONLY;
  ASSERT_EQ(file->SetInfo(file, &gEfiFileInfoGuid, record.size(), record.data()), EFI_SUCCESS);
  file->Close(file);

  struct stat host {};
  ASSERT_EQ(stat((folder_ / "f.txt").c_str(), &host), 0);
  EXPECT_EQ(host.st_size, 4);
  EXPECT_EQ(host.st_mtim.tv_sec, 1709208000);  // 2024-02-29 12:00:00 UTC
  // Read-only means that the write bits of owner, group and others are all cleared on the host.
  EXPECT_EQ(host.st_mode & 0222, 0u);
  // A read-only file opens for reading only.
  EXPECT_EQ(Open(root_, u"f.txt", kReadWrite, &file), EFI_ACCESS_DENIED);

  // A handle opened for reading may still clear the attribute, and change nothing else.
  ASSERT_EQ(Open(root_, u"f.txt", kRead, &file), EFI_SUCCESS);
  record = InfoRecord(file);
  // The file is 4 bytes long now, so 2 is a real change of size, which a handle opened for reading
  // may not make.
  Info(record)->FileSize = 2;
  EXPECT_EQ(file->SetInfo(file, &gEfiFileInfoGuid, record.size(), record.data()), EFI_ACCESS_DENIED);
  // Read afresh because the old record still asks for size 2 and would be refused again. This one
  // differs from the file in the attribute alone.
  record = InfoRecord(file);
  Info(record)->Attribute &= ~EFI_FILE_READ_ONLY;
  EXPECT_EQ(file->SetInfo(file, &gEfiFileInfoGuid, record.size(), record.data()), EFI_SUCCESS);
  file->Close(file);
  ASSERT_EQ(stat((folder_ / "f.txt").c_str(), &host), 0);
  // Only the owner's write bit is checked; what happens to the group and other bits is left open.
  EXPECT_NE(host.st_mode & S_IWUSR, 0u);
}

TEST_F(VolumeTest, SetInfoRefusesBadRecords) {
  fs::create_directory(folder_ / "d");
  WriteHostFile(folder_ / "f", "x");
  Mount();
  EFI_FILE_PROTOCOL *file;
  ASSERT_EQ(Open(root_, u"f", kReadWrite, &file), EFI_SUCCESS);
  std::vector<uint8_t> record = InfoRecord(file);
  // The true record is 80 + 4 = 84 bytes, for "f" and its NUL. At 81 bytes a single byte remains
  // for the name, less than one UTF-16 character.
  EXPECT_EQ(file->SetInfo(file, &gEfiFileInfoGuid, 81, record.data()), EFI_BAD_BUFFER_SIZE);
  // The handle is writable and the record is otherwise unchanged, so the refusal is for trying to
  // turn a file into a directory.
  Info(record)->Attribute = EFI_FILE_DIRECTORY;
  EXPECT_EQ(file->SetInfo(file, &gEfiFileInfoGuid, record.size(), record.data()), EFI_ACCESS_DENIED);
  // Assigned, not or-ed in, so the directory bit of the previous step is gone and this value alone
  // causes the different status.
  Info(record)->Attribute = 0x40;
  EXPECT_EQ(file->SetInfo(file, &gEfiFileInfoGuid, record.size(), record.data()), EFI_INVALID_PARAMETER);
  static const EFI_GUID kUnknown = EFI_GUID_INIT(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11);
  // The record itself does not matter here, since the information type is not one the file knows.
  EXPECT_EQ(file->SetInfo(file, &kUnknown, record.size(), record.data()), EFI_UNSUPPORTED);
  file->Close(file);

  ASSERT_EQ(Open(root_, u"d", kReadWrite, &file), EFI_SUCCESS);
  record = InfoRecord(file);
  // A directory's size cannot be set, even through a handle opened for writing.
  Info(record)->FileSize = 100;
  EXPECT_EQ(file->SetInfo(file, &gEfiFileInfoGuid, record.size(), record.data()), EFI_ACCESS_DENIED);
  file->Close(file);
}

// Delete reports failure as a warning, not an error, and closes the handle either way. That is why
// no Close follows it in this test.
TEST_F(VolumeTest, DeleteRemovesFilesAndEmptyDirectoriesAndWarnsOtherwise) {
  WriteHostFile(folder_ / "gone.txt", "x");
  fs::create_directories(folder_ / "full");
  WriteHostFile(folder_ / "full" / "inner.txt", "x");
  fs::create_directories(folder_ / "empty");
  WriteHostFile(folder_ / "kept.txt", "x");
  Mount();
  // The field remains says whether the host entry must still exist after Delete, so a wrong status
  // and a wrong effect are caught separately.
  struct Case {
    const char16_t *name;
    UINT64 mode;
    EFI_STATUS expected;
    bool remains;
  } cases[] = {
      {u"gone.txt", kReadWrite, EFI_SUCCESS, false},
      {u"empty", kReadWrite, EFI_SUCCESS, false},
      {u"full", kReadWrite, EFI_WARN_DELETE_FAILURE, true},
      {u"kept.txt", kRead, EFI_WARN_DELETE_FAILURE, true},  // opened for reading only
  };
  for (const Case &c : cases) {
    EFI_FILE_PROTOCOL *file;
    ASSERT_EQ(Open(root_, c.name, c.mode, &file), EFI_SUCCESS);
    EXPECT_EQ(file->Delete(file), c.expected);
    EXPECT_EQ(fs::exists(folder_ / fs::path(std::u16string(c.name))), c.remains);
  }
  // A second handle to the root is needed because Delete closes the one it is given, while
  // TearDown still has to close root_.
  EFI_FILE_PROTOCOL *root;
  ASSERT_EQ(Open(root_, u"\\", kReadWrite, &root), EFI_SUCCESS);
  EXPECT_EQ(root->Delete(root), EFI_WARN_DELETE_FAILURE);
  EXPECT_TRUE(fs::exists(folder_));
}

TEST_F(VolumeTest, PositionsMoveWithinFilesAndOnlyRewindDirectories) {
  WriteHostFile(folder_ / "f", "abcdef");
  Mount();
  EFI_FILE_PROTOCOL *file;
  ASSERT_EQ(Open(root_, u"f", kReadWrite, &file), EFI_SUCCESS);
  UINT64 position = 0;
  // All ones is the special position for the end of the file, not an offset; for "abcdef"
  // GetPosition then gives 6.
  ASSERT_EQ(file->SetPosition(file, 0xFFFFFFFFFFFFFFFFULL), EFI_SUCCESS);
  ASSERT_EQ(file->GetPosition(file, &position), EFI_SUCCESS);
  EXPECT_EQ(position, 6u);
  // Writing past the end fills the gap with zeros.
  ASSERT_EQ(file->SetPosition(file, 8), EFI_SUCCESS);
  EXPECT_EQ(WriteText(file, "z"), EFI_SUCCESS);
  // The explicit length is needed because the expected text holds NULs, at which a plain literal
  // would be cut off.
  EXPECT_EQ(ReadHostFile(folder_ / "f"), std::string("abcdef\0\0z", 9));
  // Reading beyond the end is a device error; at the end it reads nothing.
  ASSERT_EQ(file->SetPosition(file, 20), EFI_SUCCESS);
  char byte;
  UINTN size = 1;
  EXPECT_EQ(file->Read(file, &size, &byte), EFI_DEVICE_ERROR);
  // The file is 9 bytes long after the write above, so 9 is exactly its end and 20 was beyond it.
  ASSERT_EQ(file->SetPosition(file, 9), EFI_SUCCESS);
  size = 1;
  EXPECT_EQ(file->Read(file, &size, &byte), EFI_SUCCESS);
  EXPECT_EQ(size, 0u);
  file->Close(file);

  // A directory has no byte position to report. Setting 0 restarts its listing, and other
  // positions are refused.
  EXPECT_EQ(root_->GetPosition(root_, &position), EFI_UNSUPPORTED);
  EXPECT_EQ(root_->SetPosition(root_, 1), EFI_UNSUPPORTED);
  EXPECT_EQ(root_->SetPosition(root_, 0), EFI_SUCCESS);
}

TEST_F(VolumeTest, WritesNeedAWritableFileHandle) {
  WriteHostFile(folder_ / "f", "x");
  Mount();
  EFI_FILE_PROTOCOL *file;
  ASSERT_EQ(Open(root_, u"f", kRead, &file), EFI_SUCCESS);
  // The host file itself is writable; the refusal comes from the mode the handle was opened with.
  EXPECT_EQ(WriteText(file, "y"), EFI_ACCESS_DENIED);
  // Flush follows the same rule as Write and needs a handle opened for writing, even when nothing
  // has been written.
  EXPECT_EQ(file->Flush(file), EFI_ACCESS_DENIED);
  file->Close(file);
  // Writing to a directory is unsupported as an operation, so the status differs from that of a
  // file handle lacking write access.
  EXPECT_EQ(WriteText(root_, "y"), EFI_UNSUPPORTED);
}

// SetUp creates outside/secret.txt beside the folder, so these paths would lead to a real file if
// ".." could leave. Not found therefore shows confinement, not a missing target.
TEST_F(VolumeTest, DotDotNeverLeavesTheFolder) {
  fs::create_directory(folder_ / "sub");
  Mount();
  EFI_FILE_PROTOCOL *sub;
  ASSERT_EQ(Open(root_, u"sub", kRead, &sub), EFI_SUCCESS);
  // The second path tries to leave by way of an absolute name. In the third, sub and the first
  // ".." cancel out, so it is the next ".." that would leave.
  for (const char16_t *name : {u"..\\outside\\secret.txt", u"\\..\\outside\\secret.txt",
                               u"sub\\..\\..\\outside\\secret.txt", u".."}) {
    EFI_FILE_PROTOCOL *file;
    EXPECT_EQ(Open(root_, name, kRead, &file), EFI_NOT_FOUND);
    EXPECT_EQ(Open(root_, name, kCreate, &file), EFI_NOT_FOUND);
  }
  EFI_FILE_PROTOCOL *file;
  // From sub the first ".." is legal and reaches the volume's root; the second is the one refused.
  EXPECT_EQ(Open(sub, u"..\\..\\outside\\secret.txt", kRead, &file), EFI_NOT_FOUND);
  // Within the folder ".." works as usual.
  ASSERT_EQ(Open(sub, u"..\\sub\\.", kRead, &file), EFI_SUCCESS);
  file->Close(file);
  sub->Close(sub);
}

// A link is never followed, whether it leads in or out: it is an empty file of its own.
TEST_F(VolumeTest, LinksAreEmptyFilesOfTheirOwnAndNeverFollowed) {
  WriteHostFile(folder_ / "target.txt", "inside");
  fs::create_directory(folder_ / "projects");
  WriteHostFile(folder_ / "projects" / "plan.txt", "plan");
  // The links cover a folder and a file outside, a file and a folder inside, and a link back up to
  // the volume's own folder. The relative ones resolve from the directory that holds the link.
  fs::create_symlink(top_ / "outside", folder_ / "out");
  fs::create_symlink("../outside/secret.txt", folder_ / "sneaky.txt");
  fs::create_symlink("target.txt", folder_ / "alias.txt");
  fs::create_symlink("projects", folder_ / "proj_link");
  fs::create_symlink("..", folder_ / "projects" / "up");
  Mount();
  EFI_FILE_PROTOCOL *file;
  // Here a link stands in the middle of the path, where a directory is needed. Since a link counts
  // as a file, the lookup fails even for the two whose targets lie inside the folder.
  for (const char16_t *through : {u"out\\secret.txt", u"proj_link\\plan.txt", u"projects\\up\\target.txt"}) {
    EXPECT_EQ(Open(root_, through, kRead, &file), EFI_NOT_FOUND) << fs::path(std::u16string(through));
    EXPECT_EQ(Open(root_, through, kCreate, &file), EFI_NOT_FOUND) << fs::path(std::u16string(through));
  }
  EXPECT_FALSE(fs::exists(top_ / "outside" / "new.txt"));
  // Links are listed under their own names among the other entries, and projects is still there as
  // a real directory.
  EXPECT_EQ(List(root_), (std::vector<std::u16string>{u"alias.txt", u"out", u"proj_link", u"projects",
                                                      u"sneaky.txt", u"target.txt"}));
  for (const char16_t *link : {u"alias.txt", u"sneaky.txt", u"proj_link", u"out"}) {
    // Opening a link for writing works, because deleting it needs such a handle. Writing through
    // it is refused below, although its record does not say read-only.
    ASSERT_EQ(Open(root_, link, kReadWrite, &file), EFI_SUCCESS);
    EXPECT_EQ(ReadAll(file), "");
    std::vector<uint8_t> record = InfoRecord(file);
    EXPECT_EQ(Info(record)->FileSize, 0u);
    EXPECT_EQ(Info(record)->Attribute & (EFI_FILE_DIRECTORY | EFI_FILE_READ_ONLY), 0u);
    EXPECT_EQ(WriteText(file, "x"), EFI_ACCESS_DENIED);
    file->Close(file);
  }
  // Deleting a link removes the link and nothing it points at.
  for (const char16_t *link : {u"alias.txt", u"proj_link", u"projects\\up", u"sneaky.txt"}) {
    ASSERT_EQ(Open(root_, link, kReadWrite, &file), EFI_SUCCESS);
    EXPECT_EQ(file->Delete(file), EFI_SUCCESS);
  }
  // is_symlink looks at the entry itself, whereas exists would follow a link and answer for its
  // target.
  EXPECT_FALSE(fs::is_symlink(folder_ / "alias.txt"));
  EXPECT_FALSE(fs::is_symlink(folder_ / "proj_link"));
  EXPECT_FALSE(fs::is_symlink(folder_ / "projects" / "up"));
  // The targets must be untouched: had Delete or a write followed a link, one of these three files
  // would be missing or changed.
  EXPECT_EQ(ReadHostFile(folder_ / "target.txt"), "inside");
  EXPECT_EQ(ReadHostFile(folder_ / "projects" / "plan.txt"), "plan");
  EXPECT_EQ(ReadHostFile(top_ / "outside" / "secret.txt"), "secret");
}

TEST_F(VolumeTest, NamesMatchInAnyCaseAndKeepTheirOwn) {
  WriteHostFile(folder_ / "Readme.TXT", "text");
  fs::create_directory(folder_ / "Sub");
  WriteHostFile(folder_ / "Sub" / "Inner.txt", "inner");
  // A name with accented letters, given to the host as UTF-8. It is opened below with the case of
  // each letter swapped, so matching must go beyond ASCII.
  WriteHostFile(folder_ / u8"\u00c9t\u00e9.txt", "summer");
  Mount();
  EFI_FILE_PROTOCOL *file;
  ASSERT_EQ(Open(root_, u"README.txt", kRead, &file), EFI_SUCCESS);
  EXPECT_EQ(ReadAll(file), "text");
  std::vector<uint8_t> record = InfoRecord(file);
  // The record shows the name as the host stores it, not as the caller spelled it.
  EXPECT_EQ(std::u16string(Info(record)->FileName), u"Readme.TXT");
  file->Close(file);
  ASSERT_EQ(Open(root_, u"sub\\INNER.TXT", kRead, &file), EFI_SUCCESS);
  EXPECT_EQ(ReadAll(file), "inner");
  file->Close(file);
  ASSERT_EQ(Open(root_, u"\u00e9T\u00c9.TXT", kRead, &file), EFI_SUCCESS);
  EXPECT_EQ(ReadAll(file), "summer");
  file->Close(file);

  // A create that differs only in case opens the existing file.
  ASSERT_EQ(Open(root_, u"readme.txt", kCreate, &file), EFI_SUCCESS);
  // Reading the old text back shows that the create neither emptied the file nor made a second
  // one.
  EXPECT_EQ(ReadAll(file), "text");
  file->Close(file);
  ASSERT_EQ(Open(root_, u"SUB", kCreate, &file, EFI_FILE_DIRECTORY), EFI_SUCCESS);
  file->Close(file);
  // A new name is kept as it was spelled.
  ASSERT_EQ(Open(root_, u"sub\\New.Txt", kCreate, &file), EFI_SUCCESS);
  file->Close(file);
  // The creates above added nothing here: "readme.txt" and "SUB" opened what existed, and New.Txt
  // went into Sub.
  EXPECT_EQ(List(root_), (std::vector<std::u16string>{u"Readme.TXT", u"Sub", u"\u00c9t\u00e9.txt"}));
  EXPECT_TRUE(fs::exists(folder_ / "Sub" / "New.Txt"));

  // Renamed and deleted by any case; a rename that changes only the case takes the new spelling.
  ASSERT_EQ(Open(root_, u"SUB\\inner.TXT", kReadWrite, &file), EFI_SUCCESS);
  auto rename_to = [&](const std::u16string &name) { return Rename(file, name); };
  // The new name matches the file's own present name when case is ignored. The check for an
  // existing target must not count the file itself, or this rename would be denied.
  EXPECT_EQ(rename_to(u"INNER.txt"), EFI_SUCCESS);
  EXPECT_TRUE(fs::exists(folder_ / "Sub" / "INNER.txt"));
  EXPECT_FALSE(fs::exists(folder_ / "Sub" / "Inner.txt"));
  EXPECT_EQ(rename_to(u"new.txt"), EFI_ACCESS_DENIED);  // New.Txt is there
  // The directory part is matched in any case too, so the file lands in the host's Sub and no
  // second folder is made.
  EXPECT_EQ(rename_to(u"\\sub\\Moved.txt"), EFI_SUCCESS);
  EXPECT_TRUE(fs::exists(folder_ / "Sub" / "Moved.txt"));
  EXPECT_EQ(file->Delete(file), EFI_SUCCESS);
  // Delete closed the previous handle, so file can be reused here without a Close.
  ASSERT_EQ(Open(root_, u"sUb\\NEW.TXT", kReadWrite, &file), EFI_SUCCESS);
  EXPECT_EQ(file->Delete(file), EFI_SUCCESS);
  EXPECT_TRUE(fs::is_empty(folder_ / "Sub"));
}

// An exact match wins where the host folder holds names that differ only in case.
TEST_F(VolumeTest, ExactNameWinsOverOneInAnotherCase) {
  WriteHostFile(folder_ / "a.txt", "small");
  WriteHostFile(folder_ / "A.TXT", "capital");
  Mount();
  EFI_FILE_PROTOCOL *file;
  // Both spellings are tried, so a lookup that took the first match in any case would fail for one
  // of them, whichever the host lists first. The host file system must be case-sensitive for the
  // two files to exist side by side.
  for (auto [name, text] : {std::pair{u"a.txt", "small"}, std::pair{u"A.TXT", "capital"}}) {
    ASSERT_EQ(Open(root_, name, kRead, &file), EFI_SUCCESS);
    EXPECT_EQ(ReadAll(file), text);
    file->Close(file);
  }
}

// Each open directory keeps its own place, so a walk back up from deep inside takes the
// directory's parent even when the host renamed a folder above it meanwhile.
TEST_F(VolumeTest, OpenDirectoryKeepsItsPlaceWhenAFolderAboveIsRenamed) {
  fs::create_directories(folder_ / "a" / "b" / "c");
  WriteHostFile(folder_ / "a" / "b" / "note.txt", "note");
  Mount();
  EFI_FILE_PROTOCOL *deep;
  ASSERT_EQ(Open(root_, u"a\\b\\c", kRead, &deep), EFI_SUCCESS);
  // From here on the path a\b\c no longer exists on the host, so a lookup that rebuilt it from
  // remembered names would fail.
  fs::rename(folder_ / "a", folder_ / "renamed");
  EFI_FILE_PROTOCOL *file;
  // The ".." from c must reach b, which now lies under renamed, and find note.txt there.
  ASSERT_EQ(Open(deep, u"..\\note.txt", kRead, &file), EFI_SUCCESS);
  EXPECT_EQ(ReadAll(file), "note");
  file->Close(file);
  deep->Close(deep);
}

TEST_F(VolumeTest, ReadOnlyVolumeRefusesEveryChange) {
  WriteHostFile(folder_ / "f.txt", "data");
  Mount(true);
  EFI_FILE_PROTOCOL *file;
  // The host file is writable, so this status comes from the volume's own setting, at the time of
  // opening.
  EXPECT_EQ(Open(root_, u"f.txt", kReadWrite, &file), EFI_WRITE_PROTECTED);
  EXPECT_EQ(Open(root_, u"new.txt", kCreate, &file), EFI_WRITE_PROTECTED);
  EXPECT_FALSE(fs::exists(folder_ / "new.txt"));
  ASSERT_EQ(Open(root_, u"f.txt", kRead, &file), EFI_SUCCESS);
  EXPECT_EQ(ReadAll(file), "data");
  // On an ordinary volume a handle opened for reading gives access denied here. The volume's
  // protection is reported in preference to that.
  EXPECT_EQ(WriteText(file, "x"), EFI_WRITE_PROTECTED);
  std::vector<uint8_t> record = InfoRecord(file);
  // The record is passed back unchanged, so even a SetInfo that asks for nothing new is refused.
  EXPECT_EQ(file->SetInfo(file, &gEfiFileInfoGuid, record.size(), record.data()), EFI_WRITE_PROTECTED);
  EXPECT_EQ(file->Flush(file), EFI_WRITE_PROTECTED);
  // Delete reports the refusal as its usual warning and closes the handle, so no Close follows.
  EXPECT_EQ(file->Delete(file), EFI_WARN_DELETE_FAILURE);
  EXPECT_TRUE(fs::exists(folder_ / "f.txt"));

  const char16_t label[] = u"NEW";
  // The size is in bytes and includes the NUL: 4 characters, 8 bytes.
  EXPECT_EQ(root_->SetInfo(root_, &gEfiFileSystemVolumeLabelGuid, sizeof label, label), EFI_WRITE_PROTECTED);
  alignas(8) uint8_t buffer[128];
  UINTN size = sizeof buffer;
  ASSERT_EQ(root_->GetInfo(root_, &gEfiFileSystemInfoGuid, &size, buffer), EFI_SUCCESS);
  EXPECT_EQ(reinterpret_cast<EFI_FILE_SYSTEM_INFO *>(buffer)->ReadOnly, TRUE);
}

TEST_F(VolumeTest, FileSystemInfoAndVolumeLabel) {
  Mount(false, u"FIRMWARE");
  UINTN size = 0;
  ASSERT_EQ(root_->GetInfo(root_, &gEfiFileSystemInfoGuid, &size, nullptr), EFI_BUFFER_TOO_SMALL);
  // The fixed part is 36 bytes and "FIRMWARE" with its NUL takes 18, which gives the 54 checked
  // again in the record's own Size field.
  EXPECT_EQ(size, 36u + 9u * 2u);
  alignas(8) uint8_t buffer[128];
  size = sizeof buffer;
  ASSERT_EQ(root_->GetInfo(root_, &gEfiFileSystemInfoGuid, &size, buffer), EFI_SUCCESS);
  auto *info = reinterpret_cast<EFI_FILE_SYSTEM_INFO *>(buffer);
  EXPECT_EQ(info->Size, 54u);
  EXPECT_EQ(info->ReadOnly, FALSE);
  // Both values come from the host's file system, so the test can only ask that they are not zero.
  EXPECT_GT(info->VolumeSize, 0u);
  EXPECT_GT(info->BlockSize, 0u);
  EXPECT_EQ(std::u16string(info->VolumeLabel), u"FIRMWARE");

  const char16_t label[] = u"RENAMED";
  ASSERT_EQ(root_->SetInfo(root_, &gEfiFileSystemVolumeLabelGuid, sizeof label, label), EFI_SUCCESS);
  size = sizeof buffer;
  ASSERT_EQ(root_->GetInfo(root_, &gEfiFileSystemVolumeLabelGuid, &size, buffer), EFI_SUCCESS);
  // The label record is the bare string: "RENAMED" and its NUL are 8 characters, 16 bytes, with no
  // fixed part before them.
  EXPECT_EQ(size, sizeof label);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(buffer)), u"RENAMED");
}

TEST_F(VolumeTest, ExMembersCompleteAtOnceAndSignalTheTokenEvent) {
  WriteHostFile(folder_ / "f", "token data");
  Mount();
  EFI_BOOT_SERVICES *bs = core_.BootServices();
  EFI_EVENT event = nullptr;
  // Type 0 has no notification function, so the test can poll the event with CheckEvent.
  ASSERT_EQ(bs->CreateEvent(0, TPL_CALLBACK, nullptr, nullptr, &event), EFI_SUCCESS);
  EFI_FILE_PROTOCOL *file = nullptr;
  // Status starts as not ready, so a later success in it must have been written by the call.
  EFI_FILE_IO_TOKEN token{event, EFI_NOT_READY, 0, nullptr};
  ASSERT_EQ(bs->CheckEvent(event), EFI_NOT_READY);
  ASSERT_EQ(root_->OpenEx(root_, &file, u"f", kReadWrite, 0, &token), EFI_SUCCESS);
  EXPECT_EQ(token.Status, EFI_SUCCESS);
  EXPECT_EQ(bs->CheckEvent(event), EFI_SUCCESS);  // signalled (and reset by the check)
  ASSERT_NE(file, nullptr);

  char buffer[32];
  // BufferSize is the room offered on the way in, 32 bytes, and the count read on the way out, 10
  // for "token data". CheckEvent has reset the event, so it can be used again.
  token = {event, EFI_NOT_READY, sizeof buffer, buffer};
  ASSERT_EQ(file->ReadEx(file, &token), EFI_SUCCESS);
  EXPECT_EQ(token.Status, EFI_SUCCESS);
  EXPECT_EQ(std::string(buffer, token.BufferSize), "token data");
  EXPECT_EQ(bs->CheckEvent(event), EFI_SUCCESS);

  // Without an event the call is plainly synchronous and returns the result itself.
  token = {nullptr, EFI_NOT_READY, 1, buffer};
  EXPECT_EQ(file->ReadEx(file, &token), EFI_SUCCESS);
  EXPECT_EQ(token.BufferSize, 0u);
  EFI_FILE_PROTOCOL *missing = nullptr;
  token = {nullptr, EFI_NOT_READY, 0, nullptr};
  // With no event the failure appears both as the return value and in the token, and the two must
  // agree.
  EXPECT_EQ(root_->OpenEx(root_, &missing, u"nothing", kRead, 0, &token), EFI_NOT_FOUND);
  EXPECT_EQ(token.Status, EFI_NOT_FOUND);
  file->Close(file);
  bs->CloseEvent(event);
}

TEST_F(VolumeTest, VolumeDevicePathIsASataPartition) {
  Mount();
  auto *path = static_cast<const uint8_t *>(Find(handle_, gEfiDevicePathProtocolGuid));
  ASSERT_NE(path, nullptr);
  // PciRoot(0x0)/Pci(0x1,0x0)/Sata(0x0,0xFFFF,0x0)/HD(1,GPT,...,0x800,0x100000)
  const uint8_t expected_head[] = {2, 1, 12, 0, 0xD0, 0x41, 0x03, 0x0A, 0, 0, 0, 0,  // PciRoot
                                   1, 1, 6, 0, 0, 1,                                 // Pci
                                   3, 18, 10, 0, 0, 0, 0xFF, 0xFF, 0, 0,             // Sata
                                   4, 1, 42, 0, 1, 0, 0, 0};                         // HD 1
  // The three nodes before the partition take 12 + 6 + 10 = 28 bytes. The comparison also covers
  // the first 8 bytes of the partition node, up to its number.
  EXPECT_EQ(std::vector<uint8_t>(path, path + sizeof expected_head),
            std::vector<uint8_t>(expected_head, expected_head + sizeof expected_head));
  // Copied out because the node starts at byte 28 of a packed path, where its 64-bit fields are
  // not sure to be aligned.
  HARDDRIVE_DEVICE_PATH hd;
  std::memcpy(&hd, path + 28, sizeof hd);
  EXPECT_EQ(hd.PartitionStart, 0x800u);
  EXPECT_EQ(hd.MBRType, MBR_TYPE_EFI_PARTITION_TABLE_HEADER);
  EXPECT_EQ(hd.SignatureType, SIGNATURE_TYPE_GUID);
  const uint8_t end[] = {0x7F, 0xFF, 4, 0};
  // The partition node is 42 bytes long, so the end node must follow at 28 + 42 = 70.
  EXPECT_EQ(std::memcmp(path + 28 + 42, end, 4), 0);
}

TEST_F(VolumeTest, MissingFolderIsReportedByName) {
  // Mount asserts success, so this test adds the volume itself. root_ stays null, and TearDown
  // then has no handle to close.
  storage_ = std::make_unique<host::Storage>(core_.BootServices());
  std::string error;
  EXPECT_NE(storage_->AddVolume({top_ / "nowhere", false, u""}, &handle_, &error), EFI_SUCCESS);
  EXPECT_NE(error.find((top_ / "nowhere").string()), std::string::npos) << error;
}
