// Files opened by name through the older environment: its name-to-device-path conversion,
// then the volume root and one file-path node after another.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "efi_test/case_names.h"
#include "base/globals.h"
#include "base/memory.h"
#include "base/pool.h"
#include "host/core.h"
#include "host/storage.h"
#include "shell/client_files.h"
#include "shell/client_library.h"
#include "shell/legacy_shell.h"
#include "support/device_path.h"

namespace {

// Names the fake environment converts, each to the volume's path and these nodes.
struct PathNodes {
  // One file-path node is made for each entry, in order from the volume root.
  std::vector<std::u16string> files;
  // Puts a node that is no file path right after the volume, which the opener must refuse.
  bool vendorNodeFirst = false;
};
// A name missing from this map converts to null, as an unknown mapping would.
std::map<std::u16string, PathNodes> gPaths;
EFI_HANDLE gVolume;

// AppendDeviceNode returns a new path and leaves its inputs allocated. This helper takes ownership
// of both and frees them, so callers go on with the result only.
EFI_DEVICE_PATH_PROTOCOL *AppendOwned(EFI_DEVICE_PATH_PROTOCOL *Path, EFI_DEVICE_PATH_PROTOCOL *Node) {
  EFI_DEVICE_PATH_PROTOCOL *longer = AppendDeviceNode(Path, Node);
  FreePool(Path);
  FreePool(Node);
  return longer;
}

EFI_DEVICE_PATH_PROTOCOL *EFIAPI FakeNameToPath(const CHAR16 *Name) {
  auto found = gPaths.find(Name);
  if (found == gPaths.end()) return nullptr;
  // The path starts with a copy of the volume's own device path, so the file system can be found
  // from it. It must be a copy because AppendOwned frees what it is given.
  EFI_DEVICE_PATH_PROTOCOL *path = DuplicateDevicePath(GetHandleDevicePath(gVolume));
  // The 20 bytes are the 4-byte node header and a 16-byte GUID.
  if (found->second.vendorNodeFirst) path = AppendOwned(path, CreateDeviceNode(MEDIA_DEVICE_PATH, 0x03, 20));
  for (const std::u16string &file : found->second.files) {
    // The length covers the header, the text and its NUL: for "dir" that is 4 + (3 + 1) * 2 = 12
    // bytes.
    UINT16 length = static_cast<UINT16>(SIZE_OF_FILEPATH_DEVICE_PATH + (file.size() + 1) * sizeof(CHAR16));
    EFI_DEVICE_PATH_PROTOCOL *node = CreateDeviceNode(MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP, length);
    CopyMem(reinterpret_cast<UINT8 *>(node) + SIZE_OF_FILEPATH_DEVICE_PATH, file.c_str(),
            (file.size() + 1) * sizeof(CHAR16));
    path = AppendOwned(path, node);
  }
  // The caller owns the path and has to free it.
  return path;
}

class LegacyOpenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gImageHandle = core_.PlatformImageHandle();
    gST = core_.SystemTable();
    gBS = gST->BootServices;
    // The process id keeps test programs that run at the same time out of each other's folders.
    // Leftovers under the same name are removed first.
    folder_ = std::filesystem::temp_directory_path() / ("legacy_open_" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_ / "dir");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // volume is added.
    std::ofstream(folder_ / "dir" / "a.txt") << "alpha";
    storage_ = std::make_unique<host::Storage>(gBS);
    std::string error;
    ASSERT_EQ(storage_->AddVolume({folder_, false, u"TEST"}, &gVolume, &error), EFI_SUCCESS) << error;
    // The last name leads to an existing directory, so its open can fail only because of the
    // vendor node in front.
    gPaths = {{u"fs0:\\dir\\a.txt", {{u"dir", u"a.txt"}}},
              {u"fs0:\\new\\x.txt", {{u"new", u"x.txt"}}},
              {u"fs0:\\odd", {{u"dir"}, true}}};
    environment_.Signature = gShellEnvironment2SignatureGuid;
    environment_.NameToPath = FakeNameToPath;
    EFI_HANDLE handle = gImageHandle;
    ASSERT_EQ(gBS->InstallProtocolInterface(&handle, &gShellEnvironment2ProtocolGuid, EFI_NATIVE_INTERFACE,
                                            &environment_),
              EFI_SUCCESS);
    ASSERT_EQ(gBS->InstallProtocolInterface(&handle, &gShellInterfaceProtocolGuid, EFI_NATIVE_INTERFACE, &interface_),
              EFI_SUCCESS);
    // Both protocols have to be on the image handle before this call.
    ASSERT_EQ(BindClientLibrary(gImageHandle), EFI_SUCCESS);
  }
  void TearDown() override {
    // The order matters: the library lets go first, then the volume goes away while boot services
    // still exist, and the folder is deleted once nothing serves it.
    UnbindClientLibrary(gImageHandle);
    storage_.reset();
    std::filesystem::remove_all(folder_);
    gImageHandle = nullptr;
    gST = nullptr;
    gBS = nullptr;
  }

  // Declared first and so destroyed last, after the storage that uses its boot services.
  host::Core core_;
  std::unique_ptr<host::Storage> storage_;
  std::filesystem::path folder_;
  ShellEnvironment2 environment_{};
  ShellInterface interface_{};
};

TEST_F(LegacyOpenTest, OpensAFileNodeByNode) {
  SHELL_FILE_HANDLE handle = nullptr;
  ASSERT_EQ(ClientOpenByName(u"fs0:\\dir\\a.txt", &handle, EFI_FILE_MODE_READ, 0), EFI_SUCCESS);
  char text[8] = {};
  // On input this is the room in the buffer, 8 bytes; on return it is the number of bytes read, 5
  // for "alpha".
  UINTN size = sizeof(text);
  EXPECT_EQ(ClientReadFile(handle, &size, text), EFI_SUCCESS);
  EXPECT_EQ(std::string(text, size), "alpha");
  EXPECT_EQ(ClientCloseFile(&handle), EFI_SUCCESS);
  EXPECT_EQ(CheckPlainFileName(u"fs0:\\dir\\a.txt"), EFI_SUCCESS);
}

TEST_F(LegacyOpenTest, CreateModeMakesTheMissingDirectoryOnTheWay) {
  SHELL_FILE_HANDLE handle = nullptr;
  // Set-up does not create "new". The attributes are 0, so the opener itself must ask for a
  // directory for each node before the last.
  ASSERT_EQ(ClientOpenByName(u"fs0:\\new\\x.txt", &handle,
                             EFI_FILE_MODE_CREATE | EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE, 0),
            EFI_SUCCESS);
  EXPECT_EQ(ClientCloseFile(&handle), EFI_SUCCESS);
  EXPECT_TRUE(std::filesystem::is_directory(folder_ / "new"));
  EXPECT_TRUE(std::filesystem::is_regular_file(folder_ / "new" / "x.txt"));
}

struct FailureCase {
  const char16_t *name;
  EFI_STATUS status;
};

class LegacyOpenFailureTest : public LegacyOpenTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(LegacyOpenFailureTest, Fails) {
  SHELL_FILE_HANDLE handle = nullptr;
  EXPECT_EQ(ClientOpenByName(GetParam().name, &handle, EFI_FILE_MODE_READ, 0), GetParam().status);
  // A failed open must not leave a half-walked handle with the caller.
  EXPECT_EQ(handle, nullptr);
}

// The first name does not convert at all, which gives a device error. The second converts, but the
// node after the volume is not a file path, so it is an invalid parameter.
INSTANTIATE_TEST_SUITE_P(Cases, LegacyOpenFailureTest,
                         ::testing::Values(FailureCase{u"fs9:\\unknown", EFI_DEVICE_ERROR},
                                           FailureCase{u"fs0:\\odd", EFI_INVALID_PARAMETER}),
                         efi_test::NameBy<&FailureCase::name>);

TEST_F(LegacyOpenTest, DirectoryCheckWithoutTheShellProtocol) {
  // The name opens, but as a plain file, so it is reported as a directory not found.
  EXPECT_EQ(CheckDirectoryName(u"fs0:\\dir\\a.txt"), EFI_NOT_FOUND);
  // Names that do not open: a root name passes, anything else keeps the open error.
  EXPECT_EQ(CheckDirectoryName(u"fs7:\\"), EFI_SUCCESS);
  EXPECT_EQ(CheckDirectoryName(u"fs7:\\x"), EFI_DEVICE_ERROR);
  // Without the backslash the name does not count as a root, so the open error stays.
  EXPECT_EQ(CheckDirectoryName(u"fs7:"), EFI_DEVICE_ERROR);
}

}  // namespace
