// A folder volume on a fresh temporary folder, with the helpers the tests share.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "efi/file_info.h"
#include "efi/protocol/simple_file_system.h"
#include "host/core.h"
#include "host/storage.h"

// SetUp builds only the host folders. Each test calls Mount itself, so that it can first place
// files there and choose the label or a read-only volume.
class VolumeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);  // file times below are calculated in UTC
    tzset();
    // mkdtemp writes the generated name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/volume-test-XXXXXX";
    top_ = mkdtemp(pattern);
    folder_ = top_ / "volume";
    std::filesystem::create_directories(folder_);
    // A sibling of the volume's folder, so that "..\outside" from the volume's root would reach it
    // if confinement failed.
    std::filesystem::create_directories(top_ / "outside");
    WriteHostFile(top_ / "outside" / "secret.txt", "secret");
  }
  void TearDown() override {
    // The root handle belongs to the volume, so it is closed before the storage behind it is
    // destroyed. It is null when a test did not mount.
    if (root_) root_->Close(root_);
    storage_.reset();
    // Tests may leave entries without write permission, so the owner's rights are restored before
    // the tree is removed. Links are skipped in the loop because permissions would act on their
    // targets, or fail where a target is gone.
    std::filesystem::permissions(top_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
    for (auto &entry : std::filesystem::recursive_directory_iterator(top_))
      if (!entry.is_symlink())
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add);
    std::filesystem::remove_all(top_);
  }

  // Mounts the folder; read_only makes a read-only volume.
  void Mount(bool read_only = false, std::u16string label = u"HOSTVOL") {
    storage_ = std::make_unique<host::Storage>(core_.BootServices());
    std::string error;
    ASSERT_EQ(storage_->AddVolume({folder_, read_only, label}, &handle_, &error), EFI_SUCCESS) << error;
    auto *fs = static_cast<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *>(Find(handle_, gEfiSimpleFileSystemProtocolGuid));
    ASSERT_NE(fs, nullptr);
    ASSERT_EQ(fs->OpenVolume(fs, &root_), EFI_SUCCESS);
  }

  void *Find(EFI_HANDLE handle, const EFI_GUID &protocol) {
    void *interface = nullptr;
    core_.BootServices()->HandleProtocol(handle, &protocol, &interface);
    return interface;
  }

  static void WriteHostFile(const std::filesystem::path &path, const std::string &text) {
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the next step looks at it.
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string ReadHostFile(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  EFI_STATUS Open(EFI_FILE_PROTOCOL *from, const char16_t *name, UINT64 mode, EFI_FILE_PROTOCOL **file,
                  UINT64 attributes = 0) {
    *file = nullptr;
    return from->Open(from, file, name, mode, attributes);
  }

  static std::string ReadAll(EFI_FILE_PROTOCOL *file) {
    std::string text;
    // Deliberately small, so that texts take several reads and the position must advance: the 13
    // characters of "hello, volume" come as 7, 6 and then 0.
    char chunk[7];
    for (;;) {
      UINTN size = sizeof chunk;
      EXPECT_EQ(file->Read(file, &size, chunk), EFI_SUCCESS);
      if (size == 0) return text;
      text.append(chunk, size);
    }
  }

  static EFI_STATUS WriteText(EFI_FILE_PROTOCOL *file, const std::string &text) {
    UINTN size = text.size();
    EFI_STATUS status = file->Write(file, &size, text.data());
    // On success the whole text must have been written. After an error size is compared with
    // itself, so callers can test for failures.
    EXPECT_EQ(size, EFI_ERROR(status) ? size : text.size());
    return status;
  }

  // The whole EFI_FILE_INFO record of an open file.
  static std::vector<uint8_t> InfoRecord(EFI_FILE_PROTOCOL *file) {
    // The first call, with no room, only asks for the size; the second fills a buffer of exactly
    // that size.
    UINTN size = 0;
    EXPECT_EQ(file->GetInfo(file, &gEfiFileInfoGuid, &size, nullptr), EFI_BUFFER_TOO_SMALL);
    std::vector<uint8_t> record(size);
    EXPECT_EQ(file->GetInfo(file, &gEfiFileInfoGuid, &size, record.data()), EFI_SUCCESS);
    return record;
  }
  // The pointer leads into the vector, so it must be taken again after a resize.
  static EFI_FILE_INFO *Info(std::vector<uint8_t> &record) { return reinterpret_cast<EFI_FILE_INFO *>(record.data()); }

  // SetInfo with the file's own record and a new name.
  static EFI_STATUS Rename(EFI_FILE_PROTOCOL *file, const std::u16string &name) {
    std::vector<uint8_t> record = InfoRecord(file);
    // The name starts at byte 80 and needs its NUL: "new.txt" gives 80 + 16 = 96 bytes. Size below
    // must agree with the new length.
    record.resize(80 + (name.size() + 1) * 2);
    std::memcpy(record.data() + 80, name.c_str(), (name.size() + 1) * 2);
    Info(record)->Size = record.size();
    return file->SetInfo(file, &gEfiFileInfoGuid, record.size(), record.data());
  }

  // The names a directory lists, in order, reading one record per call.
  static std::vector<std::u16string> List(EFI_FILE_PROTOCOL *directory) {
    std::vector<std::u16string> names;
    // Rewinds first, so the result does not depend on what was read before; afterwards the
    // directory is at its end.
    EXPECT_EQ(directory->SetPosition(directory, 0), EFI_SUCCESS);
    for (;;) {
      alignas(8) uint8_t buffer[602];
      UINTN size = sizeof buffer;
      EXPECT_EQ(directory->Read(directory, &size, buffer), EFI_SUCCESS);
      if (size == 0) return names;
      names.push_back(reinterpret_cast<EFI_FILE_INFO *>(buffer)->FileName);
    }
  }

  // Declared before storage_, which holds its boot services, so it is destroyed after it.
  host::Core core_;
  std::filesystem::path top_;
  std::filesystem::path folder_;
  std::unique_ptr<host::Storage> storage_;
  EFI_HANDLE handle_ = nullptr;
  EFI_FILE_PROTOCOL *root_ = nullptr;
};

constexpr UINT64 kRead = EFI_FILE_MODE_READ;
constexpr UINT64 kReadWrite = EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE;
constexpr UINT64 kCreate = EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE;
