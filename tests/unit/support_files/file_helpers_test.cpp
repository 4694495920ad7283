// File wrappers, file information and directory reading over a hosted folder volume.
#include <filesystem>
#include <fstream>
#include <set>

#include "base/pool.h"
#include "efi/protocol/simple_file_system.h"
#include "host/storage.h"
#include "hosted_tables.h"
#include "support/file.h"

namespace {

// Runs the file helpers on real files: SetUp fills a temporary folder, host::Storage offers it as
// a volume, and the volume's root directory is opened through the Simple File System protocol.
// Tests open files below root_ and pass the handles to the helpers. Two tests need no volume: one
// passes null handles, the other a file object whose GetInfo refuses.
class FileHelpersTest : public HostedTablesTest {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so the pattern has to be a writable array.
    char pattern[] = "/tmp/support-files-XXXXXX";
    folder_ = mkdtemp(pattern);
    std::filesystem::create_directory(folder_ / "dir");
    std::ofstream(folder_ / "dir" / "a.txt") << "alpha";
    std::ofstream(folder_ / "dir" / "b.txt") << "bravo!";
    storage_ = std::make_unique<host::Storage>(gBS);
    EFI_HANDLE volume = nullptr;
    std::string error;
    ASSERT_EQ(storage_->AddVolume({folder_, false, u"TEST"}, &volume, &error), EFI_SUCCESS) << error;
    VOID *fs = nullptr;
    ASSERT_EQ(gBS->HandleProtocol(volume, &gEfiSimpleFileSystemProtocolGuid, &fs), EFI_SUCCESS);
    auto *sfs = static_cast<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *>(fs);
    ASSERT_EQ(sfs->OpenVolume(sfs, &root_), EFI_SUCCESS);
  }
  void TearDown() override {
    // The order runs from user to owner: the root handle is closed while its volume still exists,
    // the storage goes next, and the folder is deleted last. root_ is still null if SetUp stopped
    // at an earlier assertion.
    if (root_) root_->Close(root_);
    storage_.reset();
    std::filesystem::remove_all(folder_);
  }

  EFI_FILE_PROTOCOL *Open(const char16_t *name, UINT64 mode = EFI_FILE_MODE_READ) {
    EFI_FILE_PROTOCOL *file = nullptr;
    // EXPECT, as ASSERT cannot be used in a function that returns a value. A failed open is
    // reported, but the test goes on with whatever handle it got.
    EXPECT_EQ(root_->Open(root_, &file, name, mode, 0), EFI_SUCCESS);
    return file;
  }

  std::filesystem::path folder_;
  std::unique_ptr<host::Storage> storage_;
  EFI_FILE_PROTOCOL *root_ = nullptr;
};

// A plain TEST without hosted tables: there is no file behind the handle, so each helper has to
// turn the null down before using it.
TEST(FileWrappersTest, AMissingHandleIsRefused) {
  UINT64 position = 0;
  UINTN size = 1;
  char buffer[1];
  EFI_FILE_INFO info{};
  EXPECT_EQ(FlushFile(nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(GetFilePosition(nullptr, &position), EFI_INVALID_PARAMETER);
  EXPECT_EQ(SetFilePosition(nullptr, 0), EFI_INVALID_PARAMETER);
  EXPECT_EQ(DeleteFile(nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(CloseFileChecked(nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(WriteFile(nullptr, &size, buffer), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ReadFile(nullptr, &size, buffer), EFI_INVALID_PARAMETER);
  EXPECT_EQ(SetFileInfo(nullptr, &info), EFI_INVALID_PARAMETER);
  EXPECT_EQ(GetFileInfo(nullptr), nullptr);
  EXPECT_EQ(GetFileSize(nullptr, &position), EFI_INVALID_PARAMETER);
  EXPECT_EQ(CheckDirectoryHandle(nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(FileHelpersTest, WriteReadAndPositionGoThroughTheFile) {
  EFI_FILE_PROTOCOL *file = Open(u"new.txt", EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE);
  UINTN size = 5;
  ASSERT_EQ(WriteFile(file, &size, "hello"), EFI_SUCCESS);
  EXPECT_EQ(FlushFile(file), EFI_SUCCESS);
  UINT64 position = 0;
  EXPECT_EQ(GetFilePosition(file, &position), EFI_SUCCESS);
  EXPECT_EQ(position, 5u);
  EXPECT_EQ(GetFilePosition(file, nullptr), EFI_INVALID_PARAMETER);
  // Five bytes were written, so from position 1 four are left, "ello". ReadFile takes the buffer's
  // capacity in size and puts the byte count back: 8 goes in, 4 comes out.
  ASSERT_EQ(SetFilePosition(file, 1), EFI_SUCCESS);
  char buffer[8] = {};
  size = sizeof buffer;
  ASSERT_EQ(ReadFile(file, &size, buffer), EFI_SUCCESS);
  EXPECT_EQ(std::string(buffer, size), "ello");
  UINT64 file_size = 0;
  EXPECT_EQ(GetFileSize(file, &file_size), EFI_SUCCESS);
  EXPECT_EQ(file_size, 5u);
  EXPECT_EQ(CloseFileChecked(file), EFI_SUCCESS);
}

TEST_F(FileHelpersTest, FileInfoIsANewRecordAndSetInfoUsesItsOwnSize) {
  EFI_FILE_PROTOCOL *file = Open(u"dir\\b.txt", EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE);
  EFI_FILE_INFO *info = GetFileInfo(file);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->FileSize, 6u);
  EXPECT_EQ(std::u16string(info->FileName), u"b.txt");
  // Size covers the fixed part and the name with its terminator: u"b.txt" is six 2-byte
  // characters, 12 bytes.
  EXPECT_EQ(info->Size, SIZE_OF_EFI_FILE_INFO + sizeof(u"b.txt"));
  info->Attribute |= EFI_FILE_READ_ONLY;
  EXPECT_EQ(SetFileInfo(file, info), EFI_SUCCESS);
  EXPECT_EQ(SetFileInfo(file, nullptr), EFI_INVALID_PARAMETER);
  // The record belongs to the caller. It is freed and fetched again so that the attribute check
  // reads what the file holds, not the copy edited above.
  FreePool(info);
  info = GetFileInfo(file);
  ASSERT_NE(info, nullptr);
  EXPECT_TRUE(info->Attribute & EFI_FILE_READ_ONLY);
  FreePool(info);
  CloseFileChecked(file);
}

TEST_F(FileHelpersTest, DirectoriesAreToldFromFiles) {
  EFI_FILE_PROTOCOL *dir = Open(u"dir");
  EFI_FILE_PROTOCOL *file = Open(u"dir\\a.txt");
  EXPECT_EQ(CheckDirectoryHandle(dir), EFI_SUCCESS);
  EXPECT_EQ(CheckDirectoryHandle(file), EFI_NOT_FOUND);
  CloseFileChecked(dir);
  CloseFileChecked(file);
}

TEST_F(FileHelpersTest, DirectoryEntriesAreReadUntilTheBufferIsFreed) {
  EFI_FILE_PROTOCOL *dir = Open(u"dir");
  // Has to come from the pool, because ReadNextDirectoryEntry frees it when the directory ends. A
  // buffer on the stack, or a second FreePool here, would corrupt the pool.
  auto *entry = static_cast<EFI_FILE_INFO *>(AllocateZeroPool(DIRECTORY_ENTRY_SIZE));
  std::set<std::u16string> names;
  BOOLEAN done = FALSE;
  UINTN size = DIRECTORY_ENTRY_SIZE;
  ASSERT_EQ(ReadFile(dir, &size, entry), EFI_SUCCESS);  // the caller reads the first entry
  // A directory read that gives size 0 means the end, and then there would be no first entry to
  // take a name from.
  ASSERT_NE(size, 0u);
  names.insert(entry->FileName);
  // The guard ends the loop if done is never set, so that the test fails below instead of hanging.
  for (int guard = 0; guard < 10 && !done; ++guard) {
    ASSERT_EQ(ReadNextDirectoryEntry(dir, entry, &done), EFI_SUCCESS);
    if (!done) names.insert(entry->FileName);
  }
  EXPECT_TRUE(done);  // and entry is freed: not touched again
  // The dot entries may or may not be listed; erasing a name that is not in the set does nothing.
  names.erase(u".");
  names.erase(u"..");
  EXPECT_EQ(names, (std::set<std::u16string>{u"a.txt", u"b.txt"}));
  CloseFileChecked(dir);
}

TEST_F(FileHelpersTest, DeleteRemovesTheFile) {
  // Deleting also closes the handle, so no close follows. The check then looks in the host folder
  // itself, not through the volume.
  EFI_FILE_PROTOCOL *file = Open(u"dir\\a.txt", EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE);
  EXPECT_EQ(DeleteFile(file), EFI_SUCCESS);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "dir" / "a.txt"));
}

// A file whose information record cannot be read.
EFI_STATUS EFIAPI RefuseInfo(EFI_FILE_PROTOCOL *, const EFI_GUID *, UINTN *, VOID *) { return EFI_ACCESS_DENIED; }

TEST_F(FileHelpersTest, UnreadableInformationIsADeviceErrorForTheSize) {
  // Only GetInfo is filled in; calling another member would jump through a null pointer. The same
  // refusal comes out in three ways: a device error for the size, null for the record, and an
  // invalid parameter for the directory check. The 7 shows that a failed size query leaves the
  // output alone.
  EFI_FILE_PROTOCOL file{};
  file.GetInfo = RefuseInfo;
  UINT64 size = 7;
  EXPECT_EQ(GetFileSize(&file, &size), EFI_DEVICE_ERROR);
  EXPECT_EQ(size, 7u);
  EXPECT_EQ(GetFileInfo(&file), nullptr);
  EXPECT_EQ(CheckDirectoryHandle(&file), EFI_INVALID_PARAMETER);
}

}  // namespace
