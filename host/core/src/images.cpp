/*
 * Turns the bytes of an ELF shared object into a running EFI image and takes it down again. Load
 * gathers the bytes from a caller's buffer or from a device, OpenLibrary maps them through dlopen,
 * and Publish puts the image on a new handle; images_ owns it from then on. Start pushes the image
 * on running_ and calls its entry point, and Exit leaves that entry point by longjmp back into the
 * Start frame. Started applications, failed drivers and explicit unloads end in UnloadAndClose,
 * which destroys the Image, so a pointer to it is dead afterwards. The platform sits in images_
 * too, without a library, and Exit and Unload refuse it.
 */
#include "images.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "core_impl.h"
#include "device_path_match.h"
#include "efi/protocol/load_file.h"
#include "efi/protocol/simple_file_system.h"

namespace host {
namespace {

// 1 MiB. The file system path reads in steps of this size because it never asks for the length of
// the file.
constexpr UINTN kReadChunk = 1 << 20;

// Carries name into the dl_iterate_phdr callback and the extent out of it. base and size stay 0
// when nothing matches, and the code below takes a size of 0 as "extent unknown".
struct SegmentSearch {
  const char *name;
  uintptr_t base = 0;
  uint64_t size = 0;
};

// Finds the extent of the loaded segments of the object called search->name.
int MeasureObject(dl_phdr_info *info, size_t, void *data) {
  auto *search = static_cast<SegmentSearch *>(data);
  // Returning 0 lets dl_iterate_phdr go on to the next object.
  if (info->dlpi_name == nullptr || std::strcmp(info->dlpi_name, search->name) != 0) return 0;
  uintptr_t low = UINTPTR_MAX, high = 0;
  // Segment addresses are relative to dlpi_addr. Segments at 0x0 (0x1000 long) and 0x3000 (0x800
  // long) give a size of 0x3800, so gaps between segments count as part of the image.
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr) &segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD) continue;
    low = std::min<uintptr_t>(low, info->dlpi_addr + segment.p_vaddr);
    high = std::max<uintptr_t>(high, info->dlpi_addr + segment.p_vaddr + segment.p_memsz);
  }
  // With no PT_LOAD segment low stays at UINTPTR_MAX and high at 0, and the subtraction must not
  // run.
  if (high > low) {
    search->base = low;
    search->size = high - low;
  }
  // A nonzero result ends the walk; the object has been found.
  return 1;
}

// The default case means an application here, since OpenLibrary refuses a subsystem outside the
// three it knows.
EFI_MEMORY_TYPE CodeType(uint16_t subsystem) {
  switch (subsystem) {
    case EFI_IMAGE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER: return EfiBootServicesCode;
    case EFI_IMAGE_SUBSYSTEM_EFI_RUNTIME_DRIVER: return EfiRuntimeServicesCode;
    default: return EfiLoaderCode;
  }
}

// Keep in step with CodeType: Publish reports both for the same image.
EFI_MEMORY_TYPE DataType(uint16_t subsystem) {
  switch (subsystem) {
    case EFI_IMAGE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER: return EfiBootServicesData;
    case EFI_IMAGE_SUBSYSTEM_EFI_RUNTIME_DRIVER: return EfiRuntimeServicesData;
    default: return EfiLoaderData;
  }
}

// write may take fewer bytes than asked, so the loop moves on by what was accepted. A result of 0
// counts as failure, which keeps the loop from spinning without progress.
bool WriteAll(int fd, const uint8_t *data, size_t size) {
  while (size > 0) {
    ssize_t written = write(fd, data, size);
    if (written <= 0) return false;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

}  // namespace

ImageService::ImageService(Core::Impl &core) : core_(core) {
  // The platform itself is an image too: the parent of what it boots.
  auto platform = std::make_unique<Image>();
  platform->subsystem = EFI_IMAGE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER;
  // Start turns down an image already marked started, and the platform has no entry point to call.
  platform->started = true;
  platform->loaded.Revision = EFI_LOADED_IMAGE_PROTOCOL_REVISION;
  platform->loaded.SystemTable = &core_.system_table;
  platform->loaded.ImageCodeType = EfiBootServicesCode;
  platform->loaded.ImageDataType = EfiBootServicesData;
  EFI_HANDLE handle = nullptr;
  // The database keeps a pointer into the Image, so the Image must stay at one address. It lives
  // on the heap behind a unique_ptr, which the move into images_ does not disturb.
  core_.handles.Install(&handle, &gEfiLoadedImageProtocolGuid, EFI_NATIVE_INTERFACE, &platform->loaded);
  platform->handle = handle;
  platform_ = platform.get();
  images_[handle] = std::move(platform);
}

ImageService::~ImageService() {
  // Resident drivers go in the reverse order of their loading.
  while (images_.size() > 1) {
    // The platform is skipped in the search and stays in the map, which is why the loop stops at
    // one entry instead of none. Images with sequences 1, 2 and 3 go as 3, 2, 1.
    Image *newest = nullptr;
    for (auto &[handle, image] : images_)
      if (image.get() != platform_ && (newest == nullptr || image->sequence > newest->sequence)) newest = image.get();
    if (newest->library != nullptr) dlclose(newest->library);
    if (!newest->kept_copy.empty()) unlink(newest->kept_copy.c_str());
    images_.erase(newest->handle);
  }
}

Image *ImageService::Find(EFI_HANDLE handle) const {
  auto it = images_.find(handle);
  return it == images_.end() ? nullptr : it->second.get();
}

// --- reading the file ----------------------------------------------------------------

EFI_STATUS ImageService::ReadThroughFileSystem(EFI_HANDLE device, EFI_DEVICE_PATH_PROTOCOL *file_path,
                                               std::vector<uint8_t> *bytes) {
  std::u16string name;
  // A path that yields no file name is refused before the volume is opened.
  if (!FilePathText(file_path, &name) || name.empty()) return EFI_NOT_FOUND;
  auto *volume =
      static_cast<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *>(core_.handles.Interface(device, gEfiSimpleFileSystemProtocolGuid));
  EFI_FILE_PROTOCOL *root = nullptr;
  if (volume == nullptr || volume->OpenVolume(volume, &root) != EFI_SUCCESS) return EFI_NOT_FOUND;
  EFI_FILE_PROTOCOL *file = nullptr;
  EFI_STATUS status = root->Open(root, &file, name.c_str(), EFI_FILE_MODE_READ, 0);
  // The opened file has a handle of its own, so the root can be closed here, on success and
  // failure alike.
  root->Close(root);
  if (EFI_ERROR(status)) return EFI_NOT_FOUND;
  bytes->clear();
  for (;;) {
    size_t at = bytes->size();
    // Grow by a whole chunk, read into the new tail, then cut back to what arrived. A short read
    // does not end the loop, only an error or a count of 0 does: a file of 2.5 MiB takes reads of
    // 1, 1 and 0.5 MiB and a last one of 0.
    bytes->resize(at + kReadChunk);
    UINTN got = kReadChunk;
    status = file->Read(file, &got, bytes->data() + at);
    bytes->resize(at + (EFI_ERROR(status) ? 0 : got));
    if (EFI_ERROR(status) || got == 0) break;
  }
  file->Close(file);
  // After a failed read *bytes may hold the front of the file; callers go by the status.
  return EFI_ERROR(status) ? EFI_LOAD_ERROR : EFI_SUCCESS;
}

// Calls LoadFile twice: first without a buffer to learn the size, then with one of that size.
EFI_STATUS ImageService::ReadThroughLoadFile(const EFI_GUID &protocol, EFI_HANDLE device,
                                             EFI_DEVICE_PATH_PROTOCOL *file_path, BOOLEAN boot_policy,
                                             std::vector<uint8_t> *bytes) {
  auto *loader = static_cast<EFI_LOAD_FILE_PROTOCOL *>(core_.handles.Interface(device, protocol));
  if (loader == nullptr) return EFI_NOT_FOUND;
  UINTN size = 0;
  EFI_STATUS status = loader->LoadFile(loader, file_path, boot_policy, &size, nullptr);
  // EFI_BUFFER_TOO_SMALL is the expected answer to the question. A success without a buffer
  // delivered no file, so it becomes a load error.
  if (status != EFI_BUFFER_TOO_SMALL) return EFI_ERROR(status) ? status : EFI_LOAD_ERROR;
  bytes->resize(size);
  status = loader->LoadFile(loader, file_path, boot_policy, &size, bytes->data());
  if (EFI_ERROR(status)) return status;
  // The second call may report fewer bytes than the first announced; the surplus is cut off.
  bytes->resize(size);
  return EFI_SUCCESS;
}

// Tries the sources in table order and moves on only when LocateDevicePath finds no handle for a
// protocol. Once a handle is found its result is final: a file missing from a file system is not
// looked for through Load File. *device and *file_path are written on success alone.
EFI_STATUS ImageService::ReadFromDevice(BOOLEAN boot_policy, EFI_DEVICE_PATH_PROTOCOL *path,
                                        std::vector<uint8_t> *bytes, EFI_HANDLE *device,
                                        EFI_DEVICE_PATH_PROTOCOL **file_path) {
  struct Source {
    const EFI_GUID *protocol;
    bool file_system;
  };
  // Load File 2 never serves a boot selection.
  const Source sources[] = {{&gEfiSimpleFileSystemProtocolGuid, true},
                            {&gEfiLoadFile2ProtocolGuid, false},
                            {&gEfiLoadFileProtocolGuid, false}};
  for (const Source &source : sources) {
    if (source.protocol == &gEfiLoadFile2ProtocolGuid && boot_policy) continue;
    // LocateDevicePath moves this pointer on to the part of the path behind the device, so each
    // source starts with a fresh copy of the full path.
    EFI_DEVICE_PATH_PROTOCOL *remaining = path;
    EFI_HANDLE handle = nullptr;
    if (core_.handles.LocateDevicePath(source.protocol, &remaining, &handle) != EFI_SUCCESS) continue;
    EFI_STATUS status = source.file_system ? ReadThroughFileSystem(handle, remaining, bytes)
                                           : ReadThroughLoadFile(*source.protocol, handle, remaining, boot_policy, bytes);
    if (EFI_ERROR(status)) return status;
    *device = handle;
    *file_path = remaining;
    return EFI_SUCCESS;
  }
  return EFI_NOT_FOUND;
}

// --- loading -------------------------------------------------------------------------

namespace {

// DT_SONAME of a loaded object. The loader has relocated the string table's address in
// place on this platform; an unrelocated one is made absolute here.
std::string SharedObjectName(const link_map *map) {
  uintptr_t strings = 0;
  // Marks "no DT_SONAME seen"; the real value is an offset into the string table.
  uintptr_t name = UINTPTR_MAX;
  // The two entries may come in either order, so both are collected before they are combined.
  for (const ElfW(Dyn) *entry = map->l_ld; entry != nullptr && entry->d_tag != DT_NULL; ++entry) {
    if (entry->d_tag == DT_STRTAB) strings = entry->d_un.d_ptr;
    if (entry->d_tag == DT_SONAME) name = entry->d_un.d_val;
  }
  if (strings == 0 || name == UINTPTR_MAX) return {};
  // With the object loaded at 0x7f0000000000, a DT_STRTAB of 0x500 lies below the load address and
  // becomes 0x7f0000000500; one already above it is left alone.
  if (strings < map->l_addr) strings += map->l_addr;
  return reinterpret_cast<const char *>(strings + name);
}

}  // namespace

EFI_STATUS ImageService::OpenLibrary(const std::vector<uint8_t> &bytes, Image *image) {
  static const uint8_t kElfMagic[4] = {0x7f, 'E', 'L', 'F'};
  // The length test comes first so that memcmp never reads past a tiny or empty buffer.
  if (bytes.size() < sizeof kElfMagic || std::memcmp(bytes.data(), kElfMagic, sizeof kElfMagic) != 0) {
    last_error_ = "not an ELF shared object";
    return EFI_LOAD_ERROR;
  }
  // dlopen of a path already loaded hands back the same instance, so every load gets a
  // private copy of its own.
  const char *dir = std::getenv("TMPDIR");
  // mkstemp writes the unique name over the six X characters in place, so the string must be
  // writable and is the real path afterwards.
  std::string copy = std::string(dir && *dir ? dir : "/tmp") + "/efihost-image-XXXXXX";
  int fd = mkstemp(copy.data());
  if (fd < 0) {
    last_error_ = "cannot create a private copy of the image";
    return EFI_OUT_OF_RESOURCES;
  }
  bool written = WriteAll(fd, bytes.data(), bytes.size());
  close(fd);
  // RTLD_NOW makes an unresolved symbol fail the load here instead of in the middle of a run.
  // RTLD_LOCAL keeps an image's symbols, EfiMain among them, from being used to resolve those of
  // later objects.
  void *library = written ? dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
  if (library == nullptr) last_error_ = written ? dlerror() : "cannot write a private copy of the image";
  // Debuggers need the file to read symbols from; EFIHOST_KEEP_IMAGE_COPIES keeps it
  // until the image is unloaded.
  const char *keep = std::getenv("EFIHOST_KEEP_IMAGE_COPIES");
  // Unset, empty and "0" all mean off. Removing the file straight after dlopen is fine, because
  // the mapping keeps the contents alive without a name.
  if (library != nullptr && keep != nullptr && *keep != '\0' && std::strcmp(keep, "0") != 0)
    image->kept_copy = copy;
  else
    unlink(copy.c_str());
  if (library == nullptr) return EFI_LOAD_ERROR;

  auto entry = reinterpret_cast<EFI_IMAGE_ENTRY_POINT>(dlsym(library, "EfiMain"));
  auto *subsystem = static_cast<const uint16_t *>(dlsym(library, "EfiImageSubsystem"));
  // An object without EfiImageSubsystem counts as an application and is therefore unloaded when
  // its entry point returns.
  uint16_t kind = subsystem ? *subsystem : EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION;
  EFI_STATUS status = EFI_SUCCESS;
  if (entry == nullptr) {
    last_error_ = "the object exports no EfiMain";
    status = EFI_LOAD_ERROR;
  } else if (kind != EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION && kind != EFI_IMAGE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER &&
             kind != EFI_IMAGE_SUBSYSTEM_EFI_RUNTIME_DRIVER) {
    last_error_ = "unsupported EfiImageSubsystem " + std::to_string(kind);
    status = EFI_UNSUPPORTED;
  }
  // The library is open by now, and perhaps a copy was kept, so a refusal has to undo both. The
  // image has not been given the library yet.
  if (EFI_ERROR(status)) {
    dlclose(library);
    if (!image->kept_copy.empty()) unlink(image->kept_copy.c_str());
    image->kept_copy.clear();
    return status;
  }
  image->library = library;
  image->entry = entry;
  image->subsystem = kind;

  link_map *map = nullptr;
  if (dlinfo(library, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr) {
    // l_name is the path of the private copy, unique to this load, so the search cannot hit
    // another instance of the same image.
    SegmentSearch search{map->l_name};
    dl_iterate_phdr(MeasureObject, &search);
    image->base = search.base;
    image->size = search.size;
    image->soname = SharedObjectName(map);
  }
  return EFI_SUCCESS;
}

// Gives a readable name for the image containing address, or an empty string when no image does.
std::string ImageService::NameAt(uintptr_t address) const {
  for (const auto &[handle, image] : images_) {
    // Subtracting the base avoids an overflow in base + size. With base 0x1000 and size 0x200,
    // 0x11ff is inside and 0x1200 is not.
    if (image->size == 0 || address < image->base || address - image->base >= image->size) continue;
    std::string name;
    // The last file-path node names the file; its text after the last separator is the name.
    for (const EFI_DEVICE_PATH_PROTOCOL *node = image->file_path;
         node != nullptr && node->Type != END_DEVICE_PATH_TYPE;) {
      // The node length is two bytes, low byte first: 0x1a, 0x01 is 282. It includes the four-byte
      // header.
      const UINTN length = static_cast<UINTN>(node->Length[0] | (node->Length[1] << 8));
      // A length shorter than the header, 0 above all, would keep the walk from moving on
      // properly.
      if (length < sizeof(EFI_DEVICE_PATH_PROTOCOL)) break;
      if (node->Type == MEDIA_DEVICE_PATH && node->SubType == MEDIA_FILEPATH_DP) {
        name.clear();
        const auto *text = reinterpret_cast<const uint8_t *>(node) + sizeof(EFI_DEVICE_PATH_PROTOCOL);
        // The text is UTF-16 put together byte by byte, since nodes need not be aligned. Each
        // separator clears the name, so \EFI\BOOT\A.efi leaves A.efi.
        for (UINTN i = 0; i + 1 < length - sizeof(EFI_DEVICE_PATH_PROTOCOL); i += 2) {
          const char16_t c = static_cast<char16_t>(text[i] | (text[i + 1] << 8));
          if (c == 0) break;
          if (c == u'\\' || c == u'/')
            name.clear();
          else
            name.push_back(c < 0x80 ? static_cast<char>(c) : '?');
        }
      }
      node = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(reinterpret_cast<const uint8_t *>(node) + length);
    }
    // Falls back to the soname, then to the base address in decimal.
    if (name.empty()) name = image->soname;
    if (name.empty()) name = "at " + std::to_string(image->base);
    return name;
  }
  return {};
}

EFI_STATUS ImageService::Publish(Image *image, EFI_HANDLE parent, EFI_HANDLE device,
                                 EFI_DEVICE_PATH_PROTOCOL *full_path, EFI_DEVICE_PATH_PROTOCOL *file_path) {
  if (full_path != nullptr) {
    // SIZE_MAX is taken as the sign of a malformed path.
    UINTN size = TotalSize(full_path);
    if (size == SIZE_MAX) return EFI_INVALID_PARAMETER;
    // The image keeps pool copies, so the caller's path may go away after Load. They are stored in
    // *image at once, which lets Load free them if a later step fails.
    image->full_path = static_cast<EFI_DEVICE_PATH_PROTOCOL *>(core_.memory.PoolCopy(full_path, size));
    UINTN file_size = TotalSize(file_path);
    image->file_path = static_cast<EFI_DEVICE_PATH_PROTOCOL *>(core_.memory.PoolCopy(file_path, file_size));
    if (image->full_path == nullptr || image->file_path == nullptr) return EFI_OUT_OF_RESOURCES;
  }
  EFI_LOADED_IMAGE_PROTOCOL &loaded = image->loaded;
  loaded.Revision = EFI_LOADED_IMAGE_PROTOCOL_REVISION;
  loaded.ParentHandle = parent;
  loaded.SystemTable = &core_.system_table;
  loaded.DeviceHandle = device;
  loaded.FilePath = image->file_path;
  loaded.ImageBase = reinterpret_cast<void *>(image->base);
  loaded.ImageSize = image->size;
  loaded.ImageCodeType = CodeType(image->subsystem);
  loaded.ImageDataType = DataType(image->subsystem);
  EFI_HANDLE handle = nullptr;
  EFI_STATUS status =
      core_.handles.Install(&handle, &gEfiLoadedImageProtocolGuid, EFI_NATIVE_INTERFACE, &image->loaded);
  if (EFI_ERROR(status)) return status;
  // The handle is no longer null, so this adds a second protocol to the same handle.
  status =
      core_.handles.Install(&handle, &gEfiLoadedImageDevicePathProtocolGuid, EFI_NATIVE_INTERFACE, image->full_path);
  if (EFI_ERROR(status)) {
    // The first interface points into an Image that Load is about to destroy, so the handle must
    // go first.
    core_.handles.RemoveHandle(handle);
    return status;
  }
  image->handle = handle;
  // Done last, so the failure paths above have no range to take back.
  if (image->size != 0) core_.memory.AddImageRange(image->base, image->size, loaded.ImageCodeType);
  return EFI_SUCCESS;
}

EFI_STATUS ImageService::Load(BOOLEAN boot_policy, EFI_HANDLE parent, EFI_DEVICE_PATH_PROTOCOL *path,
                              const void *buffer, UINTN size, EFI_HANDLE *image_handle) {
  // The parent has to be an image itself, which the loaded-image protocol on its handle proves.
  if (image_handle == nullptr || !core_.handles.IsHandle(parent) ||
      core_.handles.Interface(parent, gEfiLoadedImageProtocolGuid) == nullptr)
    return EFI_INVALID_PARAMETER;
  if (path != nullptr && TotalSize(path) == SIZE_MAX) return EFI_INVALID_PARAMETER;
  std::vector<uint8_t> bytes;
  EFI_HANDLE device = nullptr;
  EFI_DEVICE_PATH_PROTOCOL *file_path = path;
  // A buffer wins over the path: the bytes come from it, and the path merely describes where they
  // belong. No device is read in that case.
  if (buffer != nullptr) {
    bytes.assign(static_cast<const uint8_t *>(buffer), static_cast<const uint8_t *>(buffer) + size);
    // The device part of the path, if a handle carries it, names the device.
    EFI_DEVICE_PATH_PROTOCOL *remaining = path;
    if (path != nullptr &&
        core_.handles.LocateDevicePath(&gEfiDevicePathProtocolGuid, &remaining, &device) == EFI_SUCCESS)
      file_path = remaining;
  } else if (path != nullptr) {
    EFI_STATUS status = ReadFromDevice(boot_policy, path, &bytes, &device, &file_path);
    if (EFI_ERROR(status)) return status;
  } else {
    return EFI_NOT_FOUND;
  }

  auto image = std::make_unique<Image>();
  EFI_STATUS status = OpenLibrary(bytes, image.get());
  if (EFI_ERROR(status)) return status;
  status = Publish(image.get(), parent, device, path, file_path);
  if (EFI_ERROR(status)) {
    core_.memory.FreePool(image->full_path);
    core_.memory.FreePool(image->file_path);
    dlclose(image->library);
    return status;
  }
  // Counts successful loads; the destructor orders its unloading by it.
  image->sequence = ++loads_;
  *image_handle = image->handle;
  images_[image->handle] = std::move(image);
  return EFI_SUCCESS;
}

// --- running -------------------------------------------------------------------------

EFI_STATUS ImageService::Start(EFI_HANDLE image_handle, UINTN *exit_data_size, CHAR16 **exit_data) {
  Image *image = Find(image_handle);
  // An image starts once. The flag stays set afterwards, so a resident driver cannot be started
  // again either.
  if (image == nullptr || image->started) return EFI_INVALID_PARAMETER;
  image->started = true;
  image->running = true;
  running_.push_back(image);
  // Taken before the entry point runs, so that ReturnTo has the same place to go back to whether
  // the image returned or left through Exit.
  const EventService::Mark mark = core_.events.Here();
  // Exit comes back here through longjmp; everything read afterwards lives in *image.
  if (setjmp(image->exit_jump) == 0) {
    // A plain return carries no exit data. Exit fills the same three fields before it jumps, so
    // the code below need not know which way the image ended.
    image->exit_status = image->entry(image_handle, &core_.system_table);
    image->exit_data_size = 0;
    image->exit_data = nullptr;
  }
  // The top is this image: nested starts pop their own entry, and Exit accepts no image but the
  // top one.
  running_.pop_back();
  image->running = false;
  core_.events.ReturnTo(mark);

  // Copied out because UnloadAndClose below destroys *image.
  EFI_STATUS status = image->exit_status;
  if (exit_data_size != nullptr && exit_data != nullptr) {
    *exit_data_size = image->exit_data_size;
    *exit_data = image->exit_data;
  } else if (image->exit_data != nullptr) {
    // A caller that did not pass both pointers cannot receive the data, so it is freed here.
    core_.memory.FreePool(image->exit_data);
  }
  image->exit_data = nullptr;
  image->exit_data_size = 0;
  // An application ends with its return; a driver stays only when it succeeded.
  if (image->subsystem == EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION || EFI_ERROR(status)) UnloadAndClose(image);
  return status;
}

CHAR16 *ImageService::TakeExitData(UINTN size, CHAR16 *data) {
  if (data == nullptr || size == 0) return nullptr;
  // Exit data is pool the caller frees; take the image's buffer over when it is pool,
  // and copy anything else so the caller can still free what it gets.
  if (core_.memory.IsPool(data)) return data;
  return static_cast<CHAR16 *>(core_.memory.PoolCopy(data, size));
}

EFI_STATUS ImageService::Exit(EFI_HANDLE image_handle, EFI_STATUS status, UINTN exit_data_size, CHAR16 *exit_data) {
  Image *image = Find(image_handle);
  if (image == nullptr || image == platform_) return EFI_INVALID_PARAMETER;
  // For an image that never started, Exit works as an unload; the status and exit data are
  // ignored.
  if (!image->started) {
    UnloadAndClose(image);
    return EFI_SUCCESS;
  }
  // If A started B, running_ is [A, B] and only B may exit. A jump into A's Start frame would cut
  // off B while it is still on the stack.
  if (running_.empty() || running_.back() != image) return EFI_INVALID_PARAMETER;
  image->exit_status = status;
  // Has to happen before the jump, since the data may lie in a stack frame that the jump discards.
  image->exit_data = TakeExitData(exit_data_size, exit_data);
  image->exit_data_size = image->exit_data ? exit_data_size : 0;
  // Lands in Start's setjmp and does not return. Keep locals with destructors out of this
  // function, as jumping over them is undefined behaviour.
  longjmp(image->exit_jump, 1);
}

EFI_STATUS ImageService::Unload(EFI_HANDLE image_handle) {
  Image *image = Find(image_handle);
  if (image == nullptr || image == platform_) return EFI_INVALID_PARAMETER;
  // Code that is still running cannot be taken away from under itself.
  if (image->running) return EFI_UNSUPPORTED;
  if (image->started) {
    // A started image without an Unload function has no way to clean up after itself and stays
    // loaded.
    if (image->loaded.Unload == nullptr) return EFI_UNSUPPORTED;
    EFI_STATUS status = image->loaded.Unload(image_handle);
    // The image may refuse, and its status goes back to the caller with nothing changed here.
    if (EFI_ERROR(status)) return status;
    // The image's own Unload function may have led to its removal, so the old pointer cannot be
    // relied on.
    image = Find(image_handle);
    if (image == nullptr) return EFI_SUCCESS;
  }
  UnloadAndClose(image);
  return EFI_SUCCESS;
}

void ImageService::UnloadAndClose(Image *image) {
  // Saved first: the last line needs it as the key for the entry that owns *image.
  EFI_HANDLE handle = image->handle;
  core_.handles.CloseOpensOf(handle);
  // Events left behind would call into code that is about to go away.
  if (image->size != 0) core_.events.CloseEventsNotifyingInto(image->base, image->base + image->size);
  // The image handle goes with the image, whatever the image left on it.
  core_.handles.RemoveHandle(handle);
  if (image->full_path) core_.memory.FreePool(image->full_path);
  if (image->file_path) core_.memory.FreePool(image->file_path);
  if (image->owned_load_options) core_.memory.FreePool(image->owned_load_options);
  if (image->size != 0) core_.memory.RemoveImageRange(image->base);
  // Comes after the opens, events, interfaces and code range are gone, because each of them can
  // refer to memory that dlclose unmaps.
  if (image->library != nullptr) dlclose(image->library);
  if (!image->kept_copy.empty()) unlink(image->kept_copy.c_str());
  images_.erase(handle);
}

// Drops running images until depth of them are left, newest first: with [A, B, C] and a depth of
// 1, C and then B are unloaded and A keeps running. Their entry points do not return, so the
// caller must never resume the Start frames of the dropped images.
void ImageService::AbandonAbove(size_t depth) {
  while (running_.size() > depth) {
    Image *image = running_.back();
    running_.pop_back();
    image->running = false;
    // Exit data not yet handed over by Start has no other owner, and UnloadAndClose does not free
    // it.
    if (image->exit_data) core_.memory.FreePool(image->exit_data);
    image->exit_data = nullptr;
    UnloadAndClose(image);
  }
}

}  // namespace host
