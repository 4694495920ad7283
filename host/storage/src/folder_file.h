// One open file or directory of a folder volume: the File protocol (revision 2) over a
// host descriptor. A symlink opens as a file of its own: empty, never written through,
// deleted and renamed as the link itself. A symlink opens as a file of its own: empty, never written through,
// deleted and renamed as the link itself.
#pragma once

#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

#include "efi/protocol/file.h"
#include "file_info_record.h"
#include "volume_path.h"

namespace host::storage {

class FolderVolume;

class FolderFile {
 public:
  // Opens (or, with EFI_FILE_MODE_CREATE, creates) where a walk ended.
  static EFI_STATUS OpenAt(FolderVolume &volume, const WalkEnd &end, UINT64 mode, UINT64 attributes,
                           FolderFile **out);
  ~FolderFile();
  FolderFile(const FolderFile &) = delete;
  FolderFile &operator=(const FolderFile &) = delete;

  EFI_FILE_PROTOCOL *Protocol() { return &record_.protocol; }

 private:
  struct Record {
    EFI_FILE_PROTOCOL protocol;
    FolderFile *owner;
  };
  static_assert(std::is_standard_layout_v<Record> && offsetof(Record, protocol) == 0);
  static FolderFile *From(EFI_FILE_PROTOCOL *protocol) {
    return protocol ? reinterpret_cast<Record *>(protocol)->owner : nullptr;
  }

  struct ListingEntry {
    std::string host_name;  // "." and ".." stand for the directory and its parent
    std::u16string name;
  };

  enum class Kind { kFile, kDirectory, kLink };
  FolderFile(FolderVolume &volume, const WalkEnd &end, LevelPtr self, int fd, Kind kind, const FileKey &key,
             bool writable);

  EFI_STATUS Open(EFI_FILE_PROTOCOL **new_handle, const CHAR16 *file_name, UINT64 mode, UINT64 attributes);
  EFI_STATUS Delete();
  EFI_STATUS Read(UINTN *size, VOID *buffer);
  EFI_STATUS ReadDirectory(UINTN *size, VOID *buffer);
  EFI_STATUS Write(UINTN *size, const VOID *buffer);
  EFI_STATUS GetPosition(UINT64 *position);
  EFI_STATUS SetPosition(UINT64 position);
  EFI_STATUS GetInfo(const EFI_GUID *type, UINTN *size, VOID *buffer);
  EFI_STATUS SetInfo(const EFI_GUID *type, UINTN size, const VOID *buffer);
  EFI_STATUS SetFileInfo(UINTN size, const VOID *buffer);
  EFI_STATUS SetVolumeLabel(const CHAR16 *label, size_t max_chars);
  EFI_STATUS Flush();

  uint64_t AttributesOf(const HostFileStatus &status) const;
  void TakeListing();
  // The info record of one listing entry; false when the entry is gone or out of reach.
  bool ListingRecord(const ListingEntry &entry, std::vector<uint8_t> *record) const;
  // Completes an Ex call: the result goes to the token and its event is signalled.
  EFI_STATUS Complete(EFI_FILE_IO_TOKEN *token, EFI_STATUS result);

  static EFI_STATUS EFIAPI OpenThunk(EFI_FILE_PROTOCOL *This, EFI_FILE_PROTOCOL **NewHandle, const CHAR16 *FileName,
                                     UINT64 OpenMode, UINT64 Attributes);
  static EFI_STATUS EFIAPI CloseThunk(EFI_FILE_PROTOCOL *This);
  static EFI_STATUS EFIAPI DeleteThunk(EFI_FILE_PROTOCOL *This);
  static EFI_STATUS EFIAPI ReadThunk(EFI_FILE_PROTOCOL *This, UINTN *BufferSize, VOID *Buffer);
  static EFI_STATUS EFIAPI WriteThunk(EFI_FILE_PROTOCOL *This, UINTN *BufferSize, const VOID *Buffer);
  static EFI_STATUS EFIAPI GetPositionThunk(EFI_FILE_PROTOCOL *This, UINT64 *Position);
  static EFI_STATUS EFIAPI SetPositionThunk(EFI_FILE_PROTOCOL *This, UINT64 Position);
  static EFI_STATUS EFIAPI GetInfoThunk(EFI_FILE_PROTOCOL *This, const EFI_GUID *InformationType,
                                        UINTN *BufferSize, VOID *Buffer);
  static EFI_STATUS EFIAPI SetInfoThunk(EFI_FILE_PROTOCOL *This, const EFI_GUID *InformationType,
                                        UINTN BufferSize, const VOID *Buffer);
  static EFI_STATUS EFIAPI FlushThunk(EFI_FILE_PROTOCOL *This);
  static EFI_STATUS EFIAPI OpenExThunk(EFI_FILE_PROTOCOL *This, EFI_FILE_PROTOCOL **NewHandle,
                                       const CHAR16 *FileName, UINT64 OpenMode, UINT64 Attributes,
                                       EFI_FILE_IO_TOKEN *Token);
  static EFI_STATUS EFIAPI ReadExThunk(EFI_FILE_PROTOCOL *This, EFI_FILE_IO_TOKEN *Token);
  static EFI_STATUS EFIAPI WriteExThunk(EFI_FILE_PROTOCOL *This, EFI_FILE_IO_TOKEN *Token);
  static EFI_STATUS EFIAPI FlushExThunk(EFI_FILE_PROTOCOL *This, EFI_FILE_IO_TOKEN *Token);

  Record record_;
  FolderVolume &volume_;
  LevelPtr parent_;  // the directory that holds it; null for the root
  std::string name_;  // its host name there
  LevelPtr self_;    // a directory's own level
  int fd_;
  FileKey key_;
  bool is_directory_;
  bool is_link_;
  bool writable_;  // opened with EFI_FILE_MODE_WRITE
  uint64_t position_ = 0;
  std::vector<ListingEntry> listing_;
  bool listing_taken_ = false;
};

}  // namespace host::storage
