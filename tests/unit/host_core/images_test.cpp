// Images: LoadImage from a buffer, a file system and Load File; what LoadedImage says;
// StartImage, Exit with exit data, UnloadImage; separate globals for two loads.
#include <cstring>
#include <fstream>
#include <iterator>

#include "../../images/core_resident_driver/test_resident.h"
#include "core_test.h"
#include "efi/protocol/load_file.h"
#include "efi/protocol/loaded_image.h"
#include "efi/protocol/simple_file_system.h"

namespace core_test {
namespace {

constexpr EFI_GUID kLoadedImageGuid = EFI_LOADED_IMAGE_PROTOCOL_GUID;
constexpr EFI_GUID kLoadedImageDevicePathGuid = EFI_LOADED_IMAGE_DEVICE_PATH_PROTOCOL_GUID;
constexpr EFI_GUID kDevicePathGuid = EFI_DEVICE_PATH_PROTOCOL_GUID;
constexpr EFI_GUID kFileSystemGuid = EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID;
constexpr EFI_GUID kLoadFileGuid = EFI_LOAD_FILE_PROTOCOL_GUID;
constexpr EFI_GUID kResidentGuid = TEST_RESIDENT_PROTOCOL_GUID;
// The value itself is arbitrary. What matters is that a device's path and the file paths below it
// carry the same one, because the device is found by comparing their leading nodes.
constexpr EFI_GUID kVolumeVendor =
    EFI_GUID_INIT(0x0c5f2a61, 0x7d1e, 0x4a3b, 0x8c, 0x44, 0x19, 0x2e, 0x6b, 0x70, 0x1a, 0x30);

std::vector<UINT8> ReadHostFile(const char *path) {
  // A host file that cannot be opened gives an empty vector and no error here; it shows up later
  // when the load fails.
  std::ifstream file(path, std::ios::binary);
  return std::vector<UINT8>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Device paths: a vendor node naming a volume, optionally followed by a file-path node.
std::vector<UINT8> VolumePath(const std::u16string &file = u"") {
  std::vector<UINT8> path(sizeof(VENDOR_DEVICE_PATH));
  VENDOR_DEVICE_PATH vendor{{HARDWARE_DEVICE_PATH, HW_VENDOR_DP, {sizeof(VENDOR_DEVICE_PATH), 0}}, kVolumeVendor};
  std::memcpy(path.data(), &vendor, sizeof vendor);
  if (!file.empty()) {
    // The length covers the 4-byte header and the name with its terminator, in bytes.
    // "CoreTestApp.so" has 14 characters, so it is 4 + (14 + 1) * 2 = 34.
    UINT16 length = static_cast<UINT16>(SIZE_OF_FILEPATH_DEVICE_PATH + (file.size() + 1) * 2);
    EFI_DEVICE_PATH_PROTOCOL node{MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP,
                                  {static_cast<UINT8>(length), static_cast<UINT8>(length >> 8)}};
    const UINT8 *bytes = reinterpret_cast<const UINT8 *>(&node);
    path.insert(path.end(), bytes, bytes + sizeof node);
    // The name is appended as bytes, terminator included, which has to agree with the length just
    // stored or a walk over the path would miss the next node.
    const UINT8 *name = reinterpret_cast<const UINT8 *>(file.c_str());
    path.insert(path.end(), name, name + (file.size() + 1) * 2);
  }
  path.insert(path.end(), {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0});
  return path;
}

// This is a view into the vector, not a copy. Resizing or destroying the vector leaves the pointer
// dangling.
EFI_DEVICE_PATH_PROTOCOL *AsPath(std::vector<UINT8> &bytes) {
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(bytes.data());
}

// Test stand-in for a volume holding one file: enough of Simple File System and File
// for a loader to open and read it.
struct OneFileVolume {
  // The protocol has to stay the first member, because OpenVolume casts the protocol pointer it is
  // given back to the whole object.
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL protocol{EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_REVISION, OpenVolume};
  std::u16string name;
  std::vector<UINT8> contents;
  // One open file or root directory. Its protocol comes first for the same casting reason, and
  // each open has its own read position.
  struct File {
    EFI_FILE_PROTOCOL protocol;
    OneFileVolume *volume;
    size_t position;
  };

  static EFI_STATUS EFIAPI OpenVolume(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *This, EFI_FILE_PROTOCOL **root) {
    *root = &New(reinterpret_cast<OneFileVolume *>(This))->protocol;
    return EFI_SUCCESS;
  }
  // Each object lives on the heap until Close deletes it. The protocol starts zeroed, so any
  // function not assigned here is a null pointer: a loader that uses this volume can call only
  // Open, Close and Read.
  static File *New(OneFileVolume *volume) {
    auto *file = new File{{}, volume, 0};
    file->protocol.Revision = EFI_FILE_PROTOCOL_REVISION;
    file->protocol.Open = Open;
    file->protocol.Close = Close;
    file->protocol.Read = Read;
    return file;
  }
  static EFI_STATUS EFIAPI Open(EFI_FILE_PROTOCOL *This, EFI_FILE_PROTOCOL **out, const CHAR16 *name, UINT64, UINT64) {
    OneFileVolume *volume = reinterpret_cast<File *>(This)->volume;
    // The comparison is exact, including case and backslashes, and the name is taken as a full
    // path from the root whatever file Open is called on.
    if (name != volume->name) return EFI_NOT_FOUND;
    *out = &New(volume)->protocol;
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI Close(EFI_FILE_PROTOCOL *This) {
    delete reinterpret_cast<File *>(This);
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI Read(EFI_FILE_PROTOCOL *This, UINTN *size, VOID *buffer) {
    File *file = reinterpret_cast<File *>(This);
    const auto &data = file->volume->contents;
    // A read returns at most what is left. With 10 bytes of contents and requests of 8, the
    // results are 8, 2 and then 0, which marks the end of the file. The position never passes the
    // end, so the subtraction cannot wrap.
    UINTN n = std::min<UINTN>(*size, data.size() - file->position);
    std::memcpy(buffer, data.data() + file->position, n);
    file->position += n;
    *size = n;
    return EFI_SUCCESS;
  }
};

// Test stand-in for a Load File device serving one image whatever the path says.
struct OneImageLoader {
  // First member, because LoadFile casts its protocol pointer back to the whole loader.
  EFI_LOAD_FILE_PROTOCOL protocol{LoadFile};
  std::vector<UINT8> contents;
  static EFI_STATUS EFIAPI LoadFile(EFI_LOAD_FILE_PROTOCOL *This, EFI_DEVICE_PATH_PROTOCOL *, BOOLEAN, UINTN *size,
                                    VOID *buffer) {
    auto *self = reinterpret_cast<OneImageLoader *>(This);
    // Callers ask twice: a null or short buffer only reports the size needed, and a second call
    // with enough room gets the image. The path and the boot policy are ignored.
    if (buffer == nullptr || *size < self->contents.size()) {
      *size = self->contents.size();
      return EFI_BUFFER_TOO_SMALL;
    }
    std::memcpy(buffer, self->contents.data(), self->contents.size());
    *size = self->contents.size();
    return EFI_SUCCESS;
  }
};

class ImageTest : public CoreTest {
 protected:
  EFI_STATUS LoadBuffer(const char *host_path, EFI_HANDLE *image, EFI_DEVICE_PATH_PROTOCOL *path = nullptr) {
    // These bytes are freed when the function returns, so tests that later start the image also
    // depend on LoadImage having made its own copy.
    std::vector<UINT8> bytes = ReadHostFile(host_path);
    return bs->LoadImage(FALSE, core.PlatformImageHandle(), path, bytes.data(), bytes.size(), image);
  }
  // A null result means that the handle is gone or carries no loaded-image interface. The tests
  // use it to ask whether an image is still loaded.
  EFI_LOADED_IMAGE_PROTOCOL *Loaded(EFI_HANDLE image) {
    void *loaded = nullptr;
    return bs->HandleProtocol(image, &kLoadedImageGuid, &loaded) == EFI_SUCCESS
               ? static_cast<EFI_LOADED_IMAGE_PROTOCOL *>(loaded)
               : nullptr;
  }
  // Call this between loading and starting, on an image that is still loaded, since the result of
  // Loaded is used unchecked. Only the pointer is stored, so the text must outlive the run; the
  // callers pass string literals. The size is in bytes with the terminator: u"fail" gives (4 + 1)
  // * 2 = 10.
  void SetOptions(EFI_HANDLE image, const char16_t *options) {
    EFI_LOADED_IMAGE_PROTOCOL *loaded = Loaded(image);
    loaded->LoadOptions = const_cast<char16_t *>(options);
    loaded->LoadOptionsSize = static_cast<UINT32>((std::char_traits<char16_t>::length(options) + 1) * 2);
  }
};

TEST_F(ImageTest, AnApplicationIsDescribedRunAndUnloaded) {
  EFI_HANDLE image = nullptr;
  ASSERT_EQ(LoadBuffer(CORE_TEST_APP, &image), EFI_SUCCESS);
  EFI_LOADED_IMAGE_PROTOCOL *loaded = Loaded(image);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->Revision, EFI_LOADED_IMAGE_PROTOCOL_REVISION);
  EXPECT_EQ(loaded->ParentHandle, core.PlatformImageHandle());
  EXPECT_EQ(loaded->SystemTable, core.SystemTable());
  EXPECT_EQ(loaded->ImageCodeType, EfiLoaderCode);
  EXPECT_EQ(loaded->ImageDataType, EfiLoaderData);
  EXPECT_NE(loaded->ImageBase, nullptr);
  EXPECT_GT(loaded->ImageSize, 0u);
  EXPECT_EQ(loaded->Unload, nullptr);
  void *path = &path;
  // No path was given to LoadImage, but the protocol must still be on the handle. Only its
  // presence is checked, not its value.
  EXPECT_EQ(bs->HandleProtocol(image, &kLoadedImageDevicePathGuid, &path), EFI_SUCCESS);

  EXPECT_EQ(bs->StartImage(image, nullptr, nullptr), EFI_SUCCESS);
  EXPECT_EQ(Loaded(image), nullptr);  // an application is gone once it returns
  // The handle went away with the application, so a second start fails on the handle itself.
  EXPECT_EQ(bs->StartImage(image, nullptr, nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(ImageTest, ADriverStaysAndKeepsItsKind) {
  EFI_HANDLE image = nullptr;
  ASSERT_EQ(LoadBuffer(CORE_TEST_RESIDENT_DRIVER, &image), EFI_SUCCESS);
  // The memory types follow the kind of image: boot services types for this driver, where the
  // application above gets the loader types.
  EXPECT_EQ(Loaded(image)->ImageCodeType, EfiBootServicesCode);
  EXPECT_EQ(Loaded(image)->ImageDataType, EfiBootServicesData);
  EXPECT_EQ(bs->StartImage(image, nullptr, nullptr), EFI_SUCCESS);
  ASSERT_NE(Loaded(image), nullptr);
  // The driver is still loaded, but an image can be started only once.
  EXPECT_EQ(bs->StartImage(image, nullptr, nullptr), EFI_INVALID_PARAMETER);
  // Without an Unload function a started driver cannot be unloaded.
  EXPECT_EQ(bs->UnloadImage(image), EFI_UNSUPPORTED);
  // The refused unload must leave the driver in place.
  EXPECT_NE(Loaded(image), nullptr);
}

TEST_F(ImageTest, ADriverWhoseEntryFailsIsUnloaded) {
  EFI_HANDLE image = nullptr;
  ASSERT_EQ(LoadBuffer(CORE_TEST_RESIDENT_DRIVER, &image), EFI_SUCCESS);
  // The driver reads this option and returns an error from its entry point. StartImage has to pass
  // that status on and remove the image, where a driver that succeeds stays.
  SetOptions(image, u"fail");
  EXPECT_EQ(bs->StartImage(image, nullptr, nullptr), EFI_DEVICE_ERROR);
  EXPECT_EQ(Loaded(image), nullptr);
}

TEST_F(ImageTest, AnUnstartedImageUnloads) {
  EFI_HANDLE image = nullptr;
  ASSERT_EQ(LoadBuffer(CORE_TEST_RESIDENT_DRIVER, &image), EFI_SUCCESS);
  // This is the same driver that cannot be unloaded once started. Before its entry point has run,
  // no Unload function is needed.
  EXPECT_EQ(bs->UnloadImage(image), EFI_SUCCESS);
  EXPECT_EQ(Loaded(image), nullptr);
  EXPECT_EQ(bs->UnloadImage(image), EFI_INVALID_PARAMETER);
}

TEST_F(ImageTest, TwoLoadsOfOneFileKeepTheirOwnGlobals) {
  EFI_HANDLE first = nullptr, second = nullptr;
  ASSERT_EQ(LoadBuffer(CORE_TEST_RESIDENT_DRIVER, &first), EFI_SUCCESS);
  ASSERT_EQ(LoadBuffer(CORE_TEST_RESIDENT_DRIVER, &second), EFI_SUCCESS);
  ASSERT_EQ(bs->StartImage(first, nullptr, nullptr), EFI_SUCCESS);
  ASSERT_EQ(bs->StartImage(second, nullptr, nullptr), EFI_SUCCESS);
  void *a = nullptr, *b = nullptr;
  ASSERT_EQ(bs->HandleProtocol(first, &kResidentGuid, &a), EFI_SUCCESS);
  ASSERT_EQ(bs->HandleProtocol(second, &kResidentGuid, &b), EFI_SUCCESS);
  // Each copy publishes its protocol on its own image handle. Distinct addresses and a start count
  // of 1 in both show that the second load did not reuse the first one's data.
  EXPECT_NE(a, b);
  EXPECT_EQ(static_cast<TEST_RESIDENT_PROTOCOL *>(a)->Starts, 1u);
  EXPECT_EQ(static_cast<TEST_RESIDENT_PROTOCOL *>(b)->Starts, 1u);

  // The same for an application, both copies loaded before either runs.
  EFI_HANDLE app1 = nullptr, app2 = nullptr;
  ASSERT_EQ(LoadBuffer(CORE_TEST_APP, &app1), EFI_SUCCESS);
  ASSERT_EQ(LoadBuffer(CORE_TEST_APP, &app2), EFI_SUCCESS);
  SetOptions(app1, u"count");
  SetOptions(app2, u"count");
  // The status is a plain count here, not an error code. Both runs must report 1; a counter shared
  // by the two copies would carry over from the first run to the second.
  EXPECT_EQ(bs->StartImage(app1, nullptr, nullptr), 1u);
  EXPECT_EQ(bs->StartImage(app2, nullptr, nullptr), 1u);
}

// The mode is passed as load options and selects how the application exits; data is the text
// expected back.
struct ExitCase {
  const char16_t *mode;
  std::u16string data;
};

TEST_F(ImageTest, ExitHandsItsDataToTheCaller) {
  // Pool exit data is handed over; other exit data arrives as a pool copy.
  for (const ExitCase &row : {ExitCase{u"exit", u"exit data"}, ExitCase{u"exit-static", u"static"}}) {
    SCOPED_TRACE(std::string(row.data.begin(), row.data.end()));
    EFI_HANDLE image = nullptr;
    ASSERT_EQ(LoadBuffer(CORE_TEST_APP, &image), EFI_SUCCESS);
    SetOptions(image, row.mode);
    UINTN size = 0;
    CHAR16 *data = nullptr;
    // The application's status reaches the caller through StartImage together with the exit data.
    EXPECT_EQ(bs->StartImage(image, &size, &data), EFI_ABORTED);
    ASSERT_NE(data, nullptr);
    // The size is in bytes and includes the terminator: "exit data" has 9 characters and gives 20,
    // "static" has 6 and gives 14.
    EXPECT_EQ(size, (row.data.size() + 1) * 2);
    EXPECT_EQ(std::u16string(data), row.data);
    // Success in both rows matters: FreePool could not release the static text itself, so that row
    // proves a pool copy was made.
    EXPECT_EQ(bs->FreePool(data), EFI_SUCCESS);  // the caller's pool now
    EXPECT_EQ(Loaded(image), nullptr);
  }
}

TEST_F(ImageTest, ExitIsOnlyForTheRunningImage) {
  EFI_HANDLE driver = nullptr;
  ASSERT_EQ(LoadBuffer(CORE_TEST_RESIDENT_DRIVER, &driver), EFI_SUCCESS);
  ASSERT_EQ(bs->StartImage(driver, nullptr, nullptr), EFI_SUCCESS);
  // The driver's entry point has already returned. It is loaded and started but not running, so
  // there is nothing to exit from.
  EXPECT_EQ(bs->Exit(driver, EFI_SUCCESS, 0, nullptr), EFI_INVALID_PARAMETER);
  // An image that never started is unloaded by Exit.
  EFI_HANDLE unstarted = nullptr;
  ASSERT_EQ(LoadBuffer(CORE_TEST_APP, &unstarted), EFI_SUCCESS);
  // The call comes from the test and not from inside the image, so it returns normally instead of
  // jumping back to a StartImage call.
  EXPECT_EQ(bs->Exit(unstarted, EFI_SUCCESS, 0, nullptr), EFI_SUCCESS);
  EXPECT_EQ(Loaded(unstarted), nullptr);
}

TEST_F(ImageTest, ABufferThatIsNoImageIsALoadError) {
  EFI_HANDLE image = nullptr;
  std::vector<UINT8> text = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
  EXPECT_EQ(bs->LoadImage(FALSE, core.PlatformImageHandle(), nullptr, text.data(), text.size(), &image),
            EFI_LOAD_ERROR);
  std::vector<UINT8> truncated = ReadHostFile(CORE_TEST_APP);
  // The first 200 bytes are those of a real image, so a check of the opening bytes alone would
  // accept it. The loader has to notice that the rest is not there.
  truncated.resize(200);
  EXPECT_EQ(bs->LoadImage(FALSE, core.PlatformImageHandle(), nullptr, truncated.data(), truncated.size(), &image),
            EFI_LOAD_ERROR);
  // The status is the same for each bad buffer; the core keeps a text with the reason, and only
  // its being non-empty is checked.
  EXPECT_FALSE(core.LastImageLoadError().empty());
}

TEST_F(ImageTest, LoadImageChecksItsParameters) {
  EFI_HANDLE image = nullptr;
  std::vector<UINT8> bytes = ReadHostFile(CORE_TEST_APP);
  // The parent has to be the handle of a loaded image; a handle of another kind is refused even
  // though the buffer is good.
  EXPECT_EQ(bs->LoadImage(FALSE, NewHandle(), nullptr, bytes.data(), bytes.size(), &image), EFI_INVALID_PARAMETER);
  EXPECT_EQ(bs->LoadImage(FALSE, core.PlatformImageHandle(), nullptr, bytes.data(), bytes.size(), nullptr),
            EFI_INVALID_PARAMETER);
  // With neither a buffer nor a path there is nothing to load from, which is reported as not found
  // and not as a bad parameter.
  EXPECT_EQ(bs->LoadImage(FALSE, core.PlatformImageHandle(), nullptr, nullptr, 0, &image), EFI_NOT_FOUND);
}

TEST_F(ImageTest, AFileOnADeviceWithoutAFileSystemIsNotFound) {
  std::vector<UINT8> volume_path = VolumePath();
  EFI_HANDLE device = nullptr;
  // The device's path is installed so that the path below does match a device. The failure then
  // comes from the missing file system.
  ASSERT_EQ(bs->InstallProtocolInterface(&device, &kDevicePathGuid, EFI_NATIVE_INTERFACE, volume_path.data()),
            EFI_SUCCESS);
  std::vector<UINT8> path = VolumePath(u"\\CoreTestApp.so");
  EFI_HANDLE image = nullptr;
  EXPECT_EQ(bs->LoadImage(FALSE, core.PlatformImageHandle(), AsPath(path), nullptr, 0, &image), EFI_NOT_FOUND);
}

TEST_F(ImageTest, LoadsThroughTheFileSystemOfTheDevice) {
  OneFileVolume volume;
  volume.name = u"\\EFI\\CoreTestApp.so";
  volume.contents = ReadHostFile(CORE_TEST_APP);
  std::vector<UINT8> volume_path = VolumePath();
  EFI_HANDLE device = nullptr;
  // Both interfaces go on one handle: the path leads the loader to the device, and the file system
  // on that same handle supplies the file. The core gets the addresses of local objects, which
  // must stay alive while they are used.
  ASSERT_EQ(bs->InstallMultipleProtocolInterfaces(&device, &kDevicePathGuid, volume_path.data(), &kFileSystemGuid,
                                                  &volume.protocol, nullptr),
            EFI_SUCCESS);

  std::vector<UINT8> single = VolumePath(u"\\EFI\\CoreTestApp.so");
  // Two file-path nodes make one name.
  std::vector<UINT8> split = VolumePath(u"\\EFI");
  std::vector<UINT8> file = VolumePath(u"CoreTestApp.so");
  // Removes the 4-byte end node so that another node can follow "\EFI".
  split.resize(split.size() - 4);
  // Skips the second path's vendor node and appends its file-path node with the end node. The
  // result is vendor, "\EFI", "CoreTestApp.so", end. Neither part has a backslash between them, so
  // the loader must add one to arrive at the name the volume knows.
  split.insert(split.end(), file.begin() + sizeof(VENDOR_DEVICE_PATH), file.end());
  for (auto *path : {&single, &split}) {
    EFI_HANDLE image = nullptr;
    ASSERT_EQ(bs->LoadImage(FALSE, core.PlatformImageHandle(), AsPath(*path), nullptr, 0, &image), EFI_SUCCESS);
    EFI_LOADED_IMAGE_PROTOCOL *loaded = Loaded(image);
    EXPECT_EQ(loaded->DeviceHandle, device);
    // FilePath holds what remains after the device's own node, so the comparison starts behind the
    // vendor node and runs through the end node. For the split path the two nodes must stay
    // separate, as they were given.
    const size_t file_part = path->size() - sizeof(VENDOR_DEVICE_PATH);
    EXPECT_EQ(std::memcmp(loaded->FilePath, path->data() + sizeof(VENDOR_DEVICE_PATH), file_part), 0);
    void *full = nullptr;
    ASSERT_EQ(bs->HandleProtocol(image, &kLoadedImageDevicePathGuid, &full), EFI_SUCCESS);
    // The device path protocol on the image carries the full path, with the device part included.
    EXPECT_EQ(std::memcmp(full, path->data(), path->size()), 0);
    EXPECT_EQ(bs->StartImage(image, nullptr, nullptr), EFI_SUCCESS);
  }

  std::vector<UINT8> missing = VolumePath(u"\\EFI\\Missing.so");
  EFI_HANDLE image = nullptr;
  // The device and its file system are found here and only the name is unknown, so the volume's
  // own EFI_NOT_FOUND has to reach the caller.
  EXPECT_EQ(bs->LoadImage(FALSE, core.PlatformImageHandle(), AsPath(missing), nullptr, 0, &image), EFI_NOT_FOUND);
}

TEST_F(ImageTest, LoadsThroughLoadFile) {
  OneImageLoader loader;
  loader.contents = ReadHostFile(CORE_TEST_APP);
  std::vector<UINT8> volume_path = VolumePath();
  EFI_HANDLE device = nullptr;
  ASSERT_EQ(bs->InstallMultipleProtocolInterfaces(&device, &kDevicePathGuid, volume_path.data(), &kLoadFileGuid,
                                                  &loader.protocol, nullptr),
            EFI_SUCCESS);
  EFI_HANDLE image = nullptr;
  // The path is the device's own, with no file-path node, and the boot policy is TRUE. The device
  // offers no file system, so the image can come only from its Load File protocol.
  ASSERT_EQ(bs->LoadImage(TRUE, core.PlatformImageHandle(), AsPath(volume_path), nullptr, 0, &image), EFI_SUCCESS);
  EXPECT_EQ(Loaded(image)->DeviceHandle, device);
  EXPECT_EQ(bs->StartImage(image, nullptr, nullptr), EFI_SUCCESS);
}

TEST_F(ImageTest, TheMapShowsALoadedImageWithItsCodeType) {
  EFI_HANDLE image = nullptr;
  ASSERT_EQ(LoadBuffer(CORE_TEST_RESIDENT_DRIVER, &image), EFI_SUCCESS);
  auto base = reinterpret_cast<EFI_PHYSICAL_ADDRESS>(Loaded(image)->ImageBase);
  UINTN size = 0, descriptor_size = 0, key = 0;
  UINT32 version = 0;
  // The zero size makes this call fail on purpose; it is made for the size and descriptor_size it
  // fills in.
  bs->GetMemoryMap(&size, nullptr, &key, &descriptor_size, &version);
  // The buffer comes from the C++ heap and not from AllocatePool, which could itself add entries
  // to the map being measured.
  std::vector<UINT8> buffer(size);
  ASSERT_EQ(bs->GetMemoryMap(&size, reinterpret_cast<EFI_MEMORY_DESCRIPTOR *>(buffer.data()), &key, &descriptor_size,
                             &version),
            EFI_SUCCESS);
  bool found = false;
  // Entries are descriptor_size bytes apart, as reported by the call. UEFI allows that to be
  // larger than the structure, so sizeof must not be used as the step.
  for (UINTN at = 0; at < size; at += descriptor_size) {
    EFI_MEMORY_DESCRIPTOR entry;
    // Copied out because a byte buffer makes no promise about the alignment of an entry.
    std::memcpy(&entry, buffer.data() + at, sizeof entry);
    // The end is exclusive: 3 pages of 4096 bytes at 0x100000 cover addresses below 0x103000. The
    // type expected is the one LoadedImage reports for this driver's code.
    if (entry.PhysicalStart <= base && base < entry.PhysicalStart + entry.NumberOfPages * EFI_PAGE_SIZE)
      found = entry.Type == EfiBootServicesCode;
  }
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace core_test
