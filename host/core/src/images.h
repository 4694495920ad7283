// Images: hosted images are ELF shared objects exporting EfiMain and, for drivers, a 16-bit
// EfiImageSubsystem. Each load dlopens a private copy, so two loads of one file keep
// separate globals, as two loads of a PE image would.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "efi/protocol/loaded_image.h"
#include "efi/system_table.h"
#include "host/core.h"

namespace host {

struct Image {
  EFI_HANDLE handle = nullptr;
  uint64_t sequence = 0;    // load order
  void *library = nullptr;  // dlopen handle; null for the platform's own image
  EFI_IMAGE_ENTRY_POINT entry = nullptr;
  uint16_t subsystem = EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION;
  EFI_LOADED_IMAGE_PROTOCOL loaded{};
  EFI_DEVICE_PATH_PROTOCOL *full_path = nullptr;  // pool copies
  EFI_DEVICE_PATH_PROTOCOL *file_path = nullptr;
  void *owned_load_options = nullptr;  // set by Core::Boot, freed with the image
  uintptr_t base = 0;
  uint64_t size = 0;
  std::string kept_copy;  // the private copy's path when kept for a debugger
  std::string soname;     // the object's own name, if it has one
  bool started = false;
  bool running = false;
  jmp_buf exit_jump;
  EFI_STATUS exit_status = EFI_SUCCESS;
  UINTN exit_data_size = 0;
  CHAR16 *exit_data = nullptr;
};

class ImageService {
 public:
  explicit ImageService(Core::Impl &core);
  ~ImageService();

  EFI_STATUS Load(BOOLEAN boot_policy, EFI_HANDLE parent, EFI_DEVICE_PATH_PROTOCOL *path, const void *buffer,
                  UINTN size, EFI_HANDLE *image_handle);
  EFI_STATUS Start(EFI_HANDLE image_handle, UINTN *exit_data_size, CHAR16 **exit_data);
  EFI_STATUS Exit(EFI_HANDLE image_handle, EFI_STATUS status, UINTN exit_data_size, CHAR16 *exit_data);
  EFI_STATUS Unload(EFI_HANDLE image_handle);

  EFI_HANDLE PlatformImage() const { return platform_->handle; }
  Image *Find(EFI_HANDLE handle) const;
  size_t RunningDepth() const { return running_.size(); }
  // A reset unwound past images started above depth: they are over, so unload them.
  void AbandonAbove(size_t depth);
  const std::string &LastLoadError() const { return last_error_; }
  // The file name of the loaded image whose code holds address; empty when none does.
  std::string NameAt(uintptr_t address) const;

 private:
  EFI_STATUS ReadFromDevice(BOOLEAN boot_policy, EFI_DEVICE_PATH_PROTOCOL *path, std::vector<uint8_t> *bytes,
                            EFI_HANDLE *device, EFI_DEVICE_PATH_PROTOCOL **file_path);
  EFI_STATUS ReadThroughFileSystem(EFI_HANDLE device, EFI_DEVICE_PATH_PROTOCOL *file_path,
                                   std::vector<uint8_t> *bytes);
  EFI_STATUS ReadThroughLoadFile(const EFI_GUID &protocol, EFI_HANDLE device, EFI_DEVICE_PATH_PROTOCOL *file_path,
                                 BOOLEAN boot_policy, std::vector<uint8_t> *bytes);
  EFI_STATUS OpenLibrary(const std::vector<uint8_t> &bytes, Image *image);
  EFI_STATUS Publish(Image *image, EFI_HANDLE parent, EFI_HANDLE device, EFI_DEVICE_PATH_PROTOCOL *full_path,
                     EFI_DEVICE_PATH_PROTOCOL *file_path);
  CHAR16 *TakeExitData(UINTN size, CHAR16 *data);
  void UnloadAndClose(Image *image);

  Core::Impl &core_;
  std::map<EFI_HANDLE, std::unique_ptr<Image>> images_;
  std::vector<Image *> running_;  // started and not yet returned, innermost last
  Image *platform_ = nullptr;
  uint64_t loads_ = 0;
  std::string last_error_;
};

}  // namespace host
