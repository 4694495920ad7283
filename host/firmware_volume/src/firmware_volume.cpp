/*
 * Publishes a parsed volume through the Firmware Volume 2 protocol and starts drivers that appear
 * to come from it. Open reads a file and hands its bytes to FromBytes, which parses them, settles
 * the volume's name, builds the device path and installs both protocols on a new handle. Protocol
 * calls get back from the record to the Impl through Of and serve data straight from the bytes
 * kept there. The installed interfaces point into the Impl, so it stays at one heap address until
 * the destructor has uninstalled them. StartDriver works apart from the volume's files: the image
 * comes from a host path and only its device path names the volume.
 */
#include "host/firmware_volume.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "efi/protocol/device_path.h"
#include "efi/protocol/firmware_volume2.h"
#include "ffs_volume.h"

namespace host {

namespace {

// Names for volumes without an extended header: one per volume opened in this process.
EFI_GUID MadeUpName() {
  // The first unnamed volume gets 0x5f4c0001 in the first field, the next 0x5f4c0002, so such
  // names depend on the order of opening.
  static uint32_t opened = 0;
  return EFI_GUID_INIT(0x5f4c0000 + ++opened, 0x7b3a, 0x4e2d, 0x9f, 0x61, 0x2c, 0x8e, 0x10, 0x44, 0xa7, 0x3b);
}

// The length counts the 4-byte node header and is stored low byte first: a GUID body of 16 bytes
// gives 20, stored as 0x14 0x00. The sum must fit 16 bits.
void AppendNode(std::vector<uint8_t> *path, uint8_t type, uint8_t subtype, const void *body, size_t size) {
  const uint16_t length = static_cast<uint16_t>(sizeof(EFI_DEVICE_PATH_PROTOCOL) + size);
  path->push_back(type);
  path->push_back(subtype);
  path->push_back(length & 0xFF);
  path->push_back(length >> 8);
  const auto *bytes = static_cast<const uint8_t *>(body);
  path->insert(path->end(), bytes, bytes + size);
}

void AppendEnd(std::vector<uint8_t> *path) { AppendNode(path, END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, nullptr, 0); }

// Copies Size bytes to the caller's buffer, or to a pool buffer the volume allocates when
// *Buffer is null, as ReadFile and ReadSection do.
EFI_STATUS Deliver(Core &core, const uint8_t *data, size_t size, VOID **buffer, UINTN *buffer_size) {
  // The pool buffer passes to the caller, who has to free it; the incoming *buffer_size is not
  // looked at in this case.
  if (*buffer == nullptr) {
    if (EFI_ERROR(core.BootServices()->AllocatePool(EfiBootServicesData, size, buffer)))
      return EFI_OUT_OF_RESOURCES;
    std::memcpy(*buffer, data, size);
    *buffer_size = size;
    return EFI_SUCCESS;
  }
  // The caller's buffer gets what fits, and *buffer_size then reports the full size. With room for
  // 100 bytes and 300 to deliver, 100 are copied, 300 is reported and the warning is returned.
  const size_t copied = *buffer_size < size ? *buffer_size : size;
  std::memcpy(*buffer, data, copied);
  *buffer_size = size;
  return copied < size ? EFI_WARN_BUFFER_TOO_SMALL : EFI_SUCCESS;
}

}  // namespace

// Ties the protocol record to its volume, since protocol functions receive nothing but the
// protocol pointer.
struct VolumeProtocol {
  EFI_FIRMWARE_VOLUME2_PROTOCOL protocol;  // first: the protocol pointer is the record's
  FirmwareVolume::Impl *impl;
};

// Everything the published handle depends on. Once the protocols are installed, the device path
// vector must not change and the object must not move, because the handle database holds pointers
// into both.
struct FirmwareVolume::Impl {
  // Held by reference and used again in the destructor, so the core must outlive the volume.
  Core &core;
  // The whole volume file; the offsets in volume count from its start.
  std::vector<uint8_t> bytes;
  ffs::Volume volume;
  EFI_GUID name;
  EFI_HANDLE handle = nullptr;
  std::vector<uint8_t> device_path;
  VolumeProtocol instance;

  // Valid only for a pointer to the protocol member of a VolumeProtocol, which the cast relies on.
  static Impl &Of(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This) {
    return *reinterpret_cast<const VolumeProtocol *>(This)->impl;
  }
  // The first file wins when a name occurs twice. The result points into volume.files, which stays
  // unchanged after parsing.
  const ffs::File *FindFile(const EFI_GUID &name) const {
    for (const ffs::File &file : volume.files)
      if (file.name == name) return &file;
    return nullptr;
  }

  static EFI_STATUS EFIAPI GetVolumeAttributes(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, EFI_FV_ATTRIBUTES *attributes);
  static EFI_STATUS EFIAPI SetVolumeAttributes(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, EFI_FV_ATTRIBUTES *attributes);
  static EFI_STATUS EFIAPI ReadFile(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, const EFI_GUID *name, VOID **buffer,
                                    UINTN *buffer_size, EFI_FV_FILETYPE *found_type,
                                    EFI_FV_FILE_ATTRIBUTES *file_attributes, UINT32 *authentication);
  static EFI_STATUS EFIAPI ReadSection(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, const EFI_GUID *name,
                                       EFI_SECTION_TYPE type, UINTN instance, VOID **buffer, UINTN *buffer_size,
                                       UINT32 *authentication);
  static EFI_STATUS EFIAPI WriteFile(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, UINT32 count, EFI_FV_WRITE_POLICY policy,
                                     EFI_FV_WRITE_FILE_DATA *data);
  static EFI_STATUS EFIAPI GetNextFile(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, VOID *key, EFI_FV_FILETYPE *type,
                                       EFI_GUID *name, EFI_FV_FILE_ATTRIBUTES *attributes, UINTN *size);
  static EFI_STATUS EFIAPI GetInfo(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, const EFI_GUID *type, UINTN *size,
                                   VOID *buffer);
  static EFI_STATUS EFIAPI SetInfo(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, const EFI_GUID *type, UINTN size,
                                   const VOID *buffer);
};

EFI_STATUS EFIAPI FirmwareVolume::Impl::GetVolumeAttributes(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This,
                                                            EFI_FV_ATTRIBUTES *attributes) {
  if (This == nullptr || attributes == nullptr) return EFI_INVALID_PARAMETER;
  *attributes = EFI_FV2_READ_ENABLE_CAP | EFI_FV2_READ_STATUS;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FirmwareVolume::Impl::SetVolumeAttributes(const EFI_FIRMWARE_VOLUME2_PROTOCOL *,
                                                            EFI_FV_ATTRIBUTES *) {
  // Refused before looking at the arguments, so even null ones get this status.
  return EFI_ACCESS_DENIED;  // read-only volume
}

EFI_STATUS EFIAPI FirmwareVolume::Impl::ReadFile(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, const EFI_GUID *name,
                                                 VOID **buffer, UINTN *buffer_size, EFI_FV_FILETYPE *found_type,
                                                 EFI_FV_FILE_ATTRIBUTES *file_attributes, UINT32 *authentication) {
  // A null buffer is missing from this check because it has a meaning of its own: the caller asks
  // for type, attributes and size only.
  if (This == nullptr || name == nullptr || buffer_size == nullptr || found_type == nullptr ||
      file_attributes == nullptr || authentication == nullptr)
    return EFI_INVALID_PARAMETER;
  Impl &impl = Of(This);
  const ffs::File *file = impl.FindFile(*name);
  if (file == nullptr) return EFI_NOT_FOUND;
  *found_type = file->type;
  *file_attributes = (file->attributes & FFS_ATTRIB_FIXED) ? EFI_FV_FILE_ATTRIB_FIXED : 0;
  *authentication = 0;
  // A null buffer differs from a pointer to a null buffer, for which Deliver allocates memory.
  if (buffer == nullptr) {
    *buffer_size = file->data_size;
    return EFI_SUCCESS;
  }
  return Deliver(impl.core, impl.bytes.data() + file->data_offset, file->data_size, buffer, buffer_size);
}

EFI_STATUS EFIAPI FirmwareVolume::Impl::ReadSection(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, const EFI_GUID *name,
                                                    EFI_SECTION_TYPE type, UINTN instance, VOID **buffer,
                                                    UINTN *buffer_size, UINT32 *authentication) {
  // Unlike ReadFile, there is no query for the size alone, so buffer itself is required.
  if (This == nullptr || name == nullptr || buffer == nullptr || buffer_size == nullptr || authentication == nullptr)
    return EFI_INVALID_PARAMETER;
  Impl &impl = Of(This);
  const ffs::File *file = impl.FindFile(*name);
  if (file == nullptr) return EFI_NOT_FOUND;
  *authentication = 0;
  // The file's whole data, section headers included, counts as one section, so only instance 0
  // exists.
  if (type == EFI_SECTION_ALL) {
    if (instance != 0) return EFI_NOT_FOUND;
    return Deliver(impl.core, impl.bytes.data() + file->data_offset, file->data_size, buffer, buffer_size);
  }
  for (const ffs::Section &section : ffs::FileSections(impl.bytes, *file)) {
    if (section.type != type) continue;
    // Counts down over sections of the wanted type alone: instance 1 passes the first match and
    // delivers the second.
    if (instance-- == 0) return Deliver(impl.core, impl.bytes.data() + section.data_offset, section.data_size, buffer, buffer_size);
  }
  return EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI FirmwareVolume::Impl::WriteFile(const EFI_FIRMWARE_VOLUME2_PROTOCOL *, UINT32, EFI_FV_WRITE_POLICY,
                                                  EFI_FV_WRITE_FILE_DATA *) {
  return EFI_WRITE_PROTECTED;
}

// Lists one file per call, with the position kept in the caller's key and not in the volume, so
// several listings can run side by side. A key of zero bytes starts at the first file.
EFI_STATUS EFIAPI FirmwareVolume::Impl::GetNextFile(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, VOID *key,
                                                    EFI_FV_FILETYPE *type, EFI_GUID *name,
                                                    EFI_FV_FILE_ATTRIBUTES *attributes, UINTN *size) {
  if (This == nullptr || key == nullptr || type == nullptr || name == nullptr || attributes == nullptr ||
      size == nullptr)
    return EFI_INVALID_PARAMETER;
  Impl &impl = Of(This);
  // The key holds the index of the next file to look at.
  UINTN next = 0;
  // The key is plain caller memory of KeySize bytes, copied because its alignment is unknown.
  std::memcpy(&next, key, sizeof next);
  for (; next < impl.volume.files.size(); ++next) {
    const ffs::File &file = impl.volume.files[next];
    // *type is the filter on entry and the found type on return. A caller listing all files must
    // set it back to EFI_FV_FILETYPE_ALL before each call, or the next one looks only for the type
    // just found.
    if (*type != EFI_FV_FILETYPE_ALL && file.type != *type) continue;
    *type = file.type;
    *name = file.name;
    *attributes = (file.attributes & FFS_ATTRIB_FIXED) ? EFI_FV_FILE_ATTRIB_FIXED : 0;
    *size = file.data_size;
    // Step past the file just reported: a match at index 2 leaves 3 in the key.
    ++next;
    std::memcpy(key, &next, sizeof next);
    return EFI_SUCCESS;
  }
  // The key now equals the file count, so further calls with it also end in EFI_NOT_FOUND.
  std::memcpy(key, &next, sizeof next);
  return EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI FirmwareVolume::Impl::GetInfo(const EFI_FIRMWARE_VOLUME2_PROTOCOL *, const EFI_GUID *, UINTN *,
                                                VOID *) {
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI FirmwareVolume::Impl::SetInfo(const EFI_FIRMWARE_VOLUME2_PROTOCOL *, const EFI_GUID *, UINTN,
                                                const VOID *) {
  return EFI_WRITE_PROTECTED;
}

// Reads the file whole and leaves the checks to FromBytes. The path is put before either kind of
// error, as in "a.fv: no firmware volume signature".
std::unique_ptr<FirmwareVolume> FirmwareVolume::Open(Core &core, const std::string &path, std::string *error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    *error = path + ": cannot be read";
    return nullptr;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  auto volume = FromBytes(core, std::move(bytes), error);
  if (!volume) *error = path + ": " + *error;
  return volume;
}

// Takes the bytes by value and moves them into the Impl. Until the last line a unique_ptr owns the
// Impl, so each failure return frees it.
std::unique_ptr<FirmwareVolume> FirmwareVolume::FromBytes(Core &core, std::vector<uint8_t> bytes, std::string *error) {
  auto impl = std::make_unique<Impl>(Impl{core, std::move(bytes), {}, {}, nullptr, {}, {}});
  // Parsing comes before anything is published, so a bad volume never gets a handle.
  if (!ffs::ParseVolume(impl->bytes, &impl->volume, error)) return nullptr;
  // Chosen before the device path is built, because the path contains the name. Only a volume that
  // parsed without a name of its own uses up a made-up one.
  impl->name = impl->volume.has_name ? impl->volume.name : MadeUpName();
  AppendNode(&impl->device_path, MEDIA_DEVICE_PATH, MEDIA_PIWG_FW_VOL_DP, &impl->name, sizeof(EFI_GUID));
  AppendEnd(&impl->device_path);
  // The back pointer that Of follows; it must be set before installation, when others can start
  // calling the protocol.
  impl->instance.impl = impl.get();
  EFI_FIRMWARE_VOLUME2_PROTOCOL &protocol = impl->instance.protocol;
  protocol.GetVolumeAttributes = Impl::GetVolumeAttributes;
  protocol.SetVolumeAttributes = Impl::SetVolumeAttributes;
  protocol.ReadFile = Impl::ReadFile;
  protocol.ReadSection = Impl::ReadSection;
  protocol.WriteFile = Impl::WriteFile;
  protocol.GetNextFile = Impl::GetNextFile;
  // Must match the UINTN that GetNextFile copies in and out of the key.
  protocol.KeySize = sizeof(UINTN);
  protocol.ParentHandle = nullptr;
  protocol.GetInfo = Impl::GetInfo;
  protocol.SetInfo = Impl::SetInfo;
  // The handle is still null here, which asks for a new one; both interfaces go on it in one call,
  // so they appear together or not at all.
  EFI_STATUS status = core.BootServices()->InstallMultipleProtocolInterfaces(
      &impl->handle, &gEfiFirmwareVolume2ProtocolGuid, &impl->instance.protocol, &gEfiDevicePathProtocolGuid,
      impl->device_path.data(), nullptr);
  if (EFI_ERROR(status)) {
    *error = "cannot publish the volume";
    return nullptr;
  }
  // The constructor is private, which rules out make_unique. Ownership of the Impl passes to the
  // new object.
  return std::unique_ptr<FirmwareVolume>(new FirmwareVolume(impl.release()));
}

FirmwareVolume::FirmwareVolume(Impl *impl) : impl_(impl) {}

FirmwareVolume::~FirmwareVolume() {
  // The protocols go before the Impl does, since the interfaces lie inside it; the pointers must
  // be the ones that were installed.
  impl_->core.BootServices()->UninstallMultipleProtocolInterfaces(
      impl_->handle, &gEfiFirmwareVolume2ProtocolGuid, &impl_->instance.protocol, &gEfiDevicePathProtocolGuid,
      impl_->device_path.data(), nullptr);
  delete impl_;
}

EFI_HANDLE FirmwareVolume::Handle() const { return impl_->handle; }
const EFI_GUID &FirmwareVolume::Name() const { return impl_->name; }

// Loads and starts a driver in one call. A host file that cannot be opened gives EFI_NOT_FOUND,
// and a failed load returns its own status without starting anything.
EFI_STATUS FirmwareVolume::StartDriver(const std::string &host_path, const EFI_GUID &file_name, EFI_HANDLE *image) {
  // Cleared first, so that each failure return leaves null.
  if (image != nullptr) *image = nullptr;
  std::ifstream file(host_path, std::ios::binary);
  if (!file) return EFI_NOT_FOUND;
  std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<uint8_t> path;
  // Two nodes of 20 bytes and an end node of 4 make a path of 44 bytes. The file name is not
  // looked up in the volume, so it need not be listed there.
  AppendNode(&path, MEDIA_DEVICE_PATH, MEDIA_PIWG_FW_VOL_DP, &impl_->name, sizeof(EFI_GUID));
  AppendNode(&path, MEDIA_DEVICE_PATH, MEDIA_PIWG_FW_FILE_DP, &file_name, sizeof(EFI_GUID));
  AppendEnd(&path);
  EFI_BOOT_SERVICES *bs = impl_->core.BootServices();
  EFI_HANDLE loaded = nullptr;
  // The image comes from the buffer, and the path says where it is to be taken as coming from. The
  // platform's own image is the parent.
  EFI_STATUS status = bs->LoadImage(FALSE, impl_->core.PlatformImageHandle(),
                                    reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(path.data()), bytes.data(),
                                    bytes.size(), &loaded);
  if (EFI_ERROR(status)) return status;
  status = bs->StartImage(loaded, nullptr, nullptr);
  // The handle is handed out only on success; when the entry fails, the caller gets just its
  // status.
  if (image != nullptr && !EFI_ERROR(status)) *image = loaded;
  return status;
}

}  // namespace host
