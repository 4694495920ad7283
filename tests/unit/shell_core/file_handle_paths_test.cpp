// The path records of file handles: every way the Shell protocol closes a handle gives its
// record back, and a handle that takes an address over gets its own path, counted in pool
// blocks.
#include <vector>

#include "efi_test/boot_services_test.h"
#include "shell/console_files.h"
#include "shell/shell_protocol.h"

namespace {

EFI_STATUS EFIAPI Succeed(EFI_FILE_PROTOCOL *) { return EFI_SUCCESS; }

// A file handle whose Close and Delete only succeed.
EFI_FILE_PROTOCOL MakeFile() {
  EFI_FILE_PROTOCOL file{};
  file.Revision = EFI_FILE_PROTOCOL_REVISION;
  file.Close = Succeed;
  file.Delete = Succeed;
  return file;
}

class FileHandlePathsTest : public efitest::BootServicesTest {
 protected:
  void TearDown() override {
    ForgetAllFilePaths();
    BootServicesTest::TearDown();
  }
};

TEST_F(FileHandlePathsTest, EveryCloseOfTheShellProtocolGivesTheRecordBack) {
  EFI_FILE_PROTOCOL file = MakeFile();
  // The first record also makes the table itself.
  ASSERT_EQ(RememberFilePath(&file, u"FS0:"), &file);
  ASSERT_EQ(gShellProtocolInstance.CloseFile(&file), EFI_SUCCESS);
  const size_t table = LiveBlocks();
  struct Member {
    const char *name;
    EFI_STATUS(EFIAPI *close)(SHELL_FILE_HANDLE);
  } members[] = {{"CloseFile", gShellProtocolInstance.CloseFile}, {"DeleteFile", gShellProtocolInstance.DeleteFile}};
  for (const Member &member : members) {
    SCOPED_TRACE(member.name);
    for (int pass = 0; pass < 1000; ++pass) {
      ASSERT_EQ(RememberFilePath(&file, u"FS0:;HD0a65535a1:"), &file);
      EXPECT_EQ(member.close(&file), EFI_SUCCESS);
      ASSERT_EQ(LiveBlocks(), table) << "after pass " << pass;
    }
    EXPECT_EQ(FilePathOfHandle(&file), nullptr);
  }
}

TEST_F(FileHandlePathsTest, AHandleAtAnAddressSeenBeforeGetsItsOwnPath) {
  EFI_FILE_PROTOCOL file = MakeFile();
  ASSERT_EQ(RememberFilePath(&file, u"FS0:"), &file);
  const size_t one = LiveBlocks();
  // The old handle went without being forgotten; the new one has the same address.
  ASSERT_EQ(RememberFilePath(&file, u"FS1:"), &file);
  EXPECT_EQ(LiveBlocks(), one);
  ASSERT_NE(FilePathOfHandle(&file), nullptr);
  EXPECT_EQ(std::u16string(FilePathOfHandle(&file)), u"FS1:");
  EXPECT_TRUE(ForgetFilePath(&file));
  EXPECT_FALSE(ForgetFilePath(&file));
}

TEST_F(FileHandlePathsTest, ManyHandlesKeepTheirOwnPaths) {
  std::vector<EFI_FILE_PROTOCOL> files(20000, MakeFile());
  for (size_t i = 0; i < files.size(); ++i) {
    std::u16string path = u"FS" + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)) + u":";
    ASSERT_EQ(RememberFilePath(&files[i], path.c_str()), &files[i]);
  }
  for (size_t i = 0; i < files.size(); i += 7) {
    ASSERT_NE(FilePathOfHandle(&files[i]), nullptr);
    EXPECT_EQ(FilePathOfHandle(&files[i])[2], static_cast<char16_t>(u'0' + i % 10));
  }
  for (EFI_FILE_PROTOCOL &file : files) ASSERT_TRUE(ForgetFilePath(&file));
  EXPECT_EQ(FilePathOfHandle(&files[0]), nullptr);
}

}  // namespace
