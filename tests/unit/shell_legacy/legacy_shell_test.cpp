// Finding the older shell interfaces on the hosted core's handles.
#include <gtest/gtest.h>

#include <vector>

#include "base/globals.h"
#include "host/core.h"
#include "shell/legacy_shell.h"

namespace {

// Points the global handle and tables at a hosted core of its own for each test. The core is a
// member, so it exists before the constructor's body runs and is destroyed only after the
// destructor's body has cleared the globals.
class LegacyShellTest : public ::testing::Test {
 protected:
  LegacyShellTest() {
    gImageHandle = core_.PlatformImageHandle();
    gST = core_.SystemTable();
    gBS = gST->BootServices;
  }
  ~LegacyShellTest() override {
    gImageHandle = nullptr;
    gST = nullptr;
    gBS = nullptr;
  }

  // A null handle makes the core create a new one, which is written to the local copy and
  // returned. The check is an EXPECT because ASSERT macros work only in functions that return
  // void.
  EFI_HANDLE Install(EFI_HANDLE handle, const EFI_GUID &guid, VOID *interface) {
    EXPECT_EQ(gBS->InstallProtocolInterface(&handle, &guid, EFI_NATIVE_INTERFACE, interface), EFI_SUCCESS);
    return handle;
  }

  host::Core core_;
};

// Only the signature is set, the one field these tests need to tell instances apart; everything
// else is zero.
ShellEnvironment2 Environment(const EFI_GUID &signature) {
  ShellEnvironment2 environment{};
  environment.Signature = signature;
  return environment;
}

const EFI_GUID OtherSignature = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};

TEST_F(LegacyShellTest, TheImagesOwnSignedEnvironmentComesFirst) {
  ShellEnvironment2 elsewhere = Environment(gShellEnvironment2SignatureGuid);
  ShellEnvironment2 own = Environment(gShellEnvironment2SignatureGuid);
  // Installed before the image's own instance, so a search that simply took the first signed one
  // would be likely to return this and fail the test.
  Install(nullptr, gShellEnvironment2ProtocolGuid, &elsewhere);
  Install(gImageHandle, gShellEnvironment2ProtocolGuid, &own);
  ShellEnvironment2 *found = nullptr;
  EFI_HANDLE handle = nullptr;
  ASSERT_EQ(FindShellEnvironment2(gImageHandle, &found, &handle), EFI_SUCCESS);
  EXPECT_EQ(found, &own);
  EXPECT_EQ(handle, gImageHandle);
}

TEST_F(LegacyShellTest, AnInstanceWithoutTheSignatureIsPassedOver) {
  ShellEnvironment2 unsigned_own = Environment(OtherSignature);
  ShellEnvironment2 unsigned_other = Environment(OtherSignature);
  ShellEnvironment2 signed_other = Environment(gShellEnvironment2SignatureGuid);
  Install(gImageHandle, gShellEnvironment2ProtocolGuid, &unsigned_own);
  // Neither the image's own handle nor an earlier place makes up for a wrong signature; the search
  // has to go on to the third instance and return that one's handle.
  Install(nullptr, gShellEnvironment2ProtocolGuid, &unsigned_other);
  EFI_HANDLE signed_handle = Install(nullptr, gShellEnvironment2ProtocolGuid, &signed_other);
  ShellEnvironment2 *found = nullptr;
  EFI_HANDLE handle = nullptr;
  ASSERT_EQ(FindShellEnvironment2(gImageHandle, &found, &handle), EFI_SUCCESS);
  EXPECT_EQ(found, &signed_other);
  EXPECT_EQ(handle, signed_handle);
}

TEST_F(LegacyShellTest, NoSignedEnvironmentAndNoInterfaceAreNotFound) {
  ShellEnvironment2 unsigned_other = Environment(OtherSignature);
  ShellEnvironment2 *found = nullptr;
  EFI_HANDLE handle = nullptr;
  // Asked twice: first with no instance at all, then with one that lacks the signature. Both must
  // give the same status.
  EXPECT_EQ(FindShellEnvironment2(gImageHandle, &found, &handle), EFI_NOT_FOUND);
  Install(nullptr, gShellEnvironment2ProtocolGuid, &unsigned_other);
  EXPECT_EQ(FindShellEnvironment2(gImageHandle, &found, &handle), EFI_NOT_FOUND);
  ShellInterface *interface = nullptr;
  EXPECT_EQ(FindShellInterface(gImageHandle, &interface), EFI_NOT_FOUND);
}

// A standard-output file that records the sizes it is given.
struct RecordingFile {
  EFI_FILE_PROTOCOL file{};
  std::vector<UINTN> sizes;
};
// The write callback is a plain function pointer, so its lambda can capture nothing and reaches
// the record through this global.
RecordingFile *gRecording = nullptr;

TEST_F(LegacyShellTest, WritesCountBytesWithRedirectionsAndCharactersWithout) {
  RecordingFile out;
  gRecording = &out;
  out.file.Write = [](EFI_FILE_PROTOCOL *, UINTN *size, const VOID *) -> EFI_STATUS {
    gRecording->sizes.push_back(*size);
    return EFI_SUCCESS;
  };
  // Zeroed, so the first write below sees no redirections.
  ShellInterface shell{};
  shell.StdOut = &out.file;
  Install(gImageHandle, gShellInterfaceProtocolGuid, &shell);
  ShellInterface *found = nullptr;
  ASSERT_EQ(FindShellInterface(gImageHandle, &found), EFI_SUCCESS);
  ASSERT_EQ(found, &shell);

  EXPECT_EQ(WriteThroughShellInterface(found, u"hello", 5), EFI_SUCCESS);
  // The redirections are set after the lookup, but found is the address of this same record, so
  // the second write sees them.
  CHAR16 *redirections[] = {const_cast<CHAR16 *>(u">"), const_cast<CHAR16 *>(u"out.txt")};
  shell.RedirArgv = redirections;
  shell.RedirArgc = 2;
  EXPECT_EQ(WriteThroughShellInterface(found, u"hello", 5), EFI_SUCCESS);
  // The same five characters are passed on as a size of 5 without redirections and as 5 * 2 = 10
  // bytes with them.
  EXPECT_EQ(out.sizes, (std::vector<UINTN>{5, 10}));
  // The record is a local that ends with this test, so the global must not keep pointing at it.
  gRecording = nullptr;
}

}  // namespace
