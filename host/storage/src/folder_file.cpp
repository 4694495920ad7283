#include "folder_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "efi/file_info.h"
#include "folder_volume.h"
#include "guarded_call.h"
#include "host/ucs2_text.h"

namespace host::storage {

namespace {

constexpr UINT64 kReadWrite = EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE;
constexpr uint64_t kAllOnes = ~0ULL;

bool ValidOpenMode(UINT64 mode) {
  return mode == EFI_FILE_MODE_READ || mode == kReadWrite || mode == (kReadWrite | EFI_FILE_MODE_CREATE);
}

// Copies a finished record out, or says how large the buffer must be.
EFI_STATUS CopyRecord(const std::vector<uint8_t> &record, UINTN *size, VOID *buffer) {
  if (*size < record.size()) {
    *size = record.size();
    return EFI_BUFFER_TOO_SMALL;
  }
  if (buffer == nullptr) return EFI_INVALID_PARAMETER;
  std::memcpy(buffer, record.data(), record.size());
  *size = record.size();
  return EFI_SUCCESS;
}

// Reads a NUL-terminated UCS-2 text of at most max_chars characters from unaligned bytes.
bool TakeName(const uint8_t *bytes, size_t max_chars, std::u16string *name) {
  name->clear();
  for (size_t i = 0; i < max_chars; ++i) {
    char16_t c;
    std::memcpy(&c, bytes + i * sizeof(c), sizeof(c));
    if (c == 0) return true;
    name->push_back(c);
  }
  return false;
}

std::vector<uint8_t> LabelRecord(const std::u16string &label, size_t fixed_part) {
  size_t label_bytes = (label.size() + 1) * sizeof(CHAR16);
  std::vector<uint8_t> record(fixed_part + label_bytes, 0);
  std::memcpy(record.data() + fixed_part, label.c_str(), label_bytes);
  return record;
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor &) = delete;
  Descriptor &operator=(const Descriptor &) = delete;
  int get() const { return fd_; }
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

Components ParentOf(const Components &path) { return Components(path.begin(), path.end() - 1); }

}  // namespace

FolderFile::FolderFile(FolderVolume &volume, Components path, int fd, bool is_directory, bool writable)
    : record_{{EFI_FILE_PROTOCOL_REVISION2, &OpenThunk, &CloseThunk, &DeleteThunk, &ReadThunk, &WriteThunk,
               &GetPositionThunk, &SetPositionThunk, &GetInfoThunk, &SetInfoThunk, &FlushThunk, &OpenExThunk,
               &ReadExThunk, &WriteExThunk, &FlushExThunk},
              this},
      volume_(volume),
      path_(std::move(path)),
      fd_(fd),
      is_directory_(is_directory),
      writable_(writable) {
  volume_.Track(this);
}

FolderFile::~FolderFile() {
  volume_.Untrack(this);
  close(fd_);
}

EFI_STATUS FolderFile::OpenPath(FolderVolume &volume, const Components &path, UINT64 mode, UINT64 attributes,
                                FolderFile **out) {
  bool want_write = (mode & EFI_FILE_MODE_WRITE) != 0;
  if (want_write && volume.read_only()) return EFI_WRITE_PROTECTED;
  int root = volume.root_fd();

  Descriptor probe(OpenBeneath(root, path, O_PATH));
  if (probe.get() >= 0) {
    HostFileStatus status;
    if (int error = StatusOfDescriptor(probe.get(), &status)) return StatusFromErrno(error);
    if (want_write && !status.writable) return EFI_ACCESS_DENIED;  // the read-only attribute
    int flags = status.is_directory ? (O_RDONLY | O_DIRECTORY) : ((want_write ? O_RDWR : O_RDONLY) | O_NONBLOCK);
    Descriptor fd(OpenBeneath(root, path, flags));
    if (fd.get() < 0) return StatusFromErrno(-fd.get());
    struct stat opened {};
    if (fstat(fd.get(), &opened) != 0) return StatusFromErrno(errno);
    // Only files and directories live on a UEFI volume; a FIFO or device is not there.
    if (!S_ISREG(opened.st_mode) && !S_ISDIR(opened.st_mode)) return EFI_NOT_FOUND;
    *out = new FolderFile(volume, path, fd.Release(), S_ISDIR(opened.st_mode), want_write);
    return EFI_SUCCESS;
  }
  if (probe.get() != -ENOENT || !(mode & EFI_FILE_MODE_CREATE) || path.empty()) return StatusFromErrno(-probe.get());

  const std::string &name = path.back();
  if (!IsCreatableName(name)) return EFI_INVALID_PARAMETER;
  Descriptor parent(OpenBeneath(root, ParentOf(path), O_PATH | O_DIRECTORY));
  if (parent.get() < 0) return StatusFromErrno(-parent.get());
  bool directory = (attributes & EFI_FILE_DIRECTORY) != 0;
  int fd;
  if (directory) {
    if (mkdirat(parent.get(), name.c_str(), 0777) != 0) return StatusFromErrno(errno);
    fd = openat(parent.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  } else {
    fd = openat(parent.get(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  }
  if (fd < 0) return StatusFromErrno(errno);
  if (attributes & EFI_FILE_READ_ONLY) {
    // The new handle still writes: the attribute guards later opens.
    struct stat created {};
    if (fstat(fd, &created) == 0) fchmod(fd, created.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH));
  }
  volume.SetKeptAttributes(path, attributes);
  *out = new FolderFile(volume, path, fd, directory, true);
  return EFI_SUCCESS;
}

EFI_STATUS FolderFile::Open(EFI_FILE_PROTOCOL **new_handle, const CHAR16 *file_name, UINT64 mode,
                            UINT64 attributes) {
  if (new_handle == nullptr || file_name == nullptr || !ValidOpenMode(mode) || (attributes & ~EFI_FILE_VALID_ATTR))
    return EFI_INVALID_PARAMETER;
  std::u16string_view name(file_name);
  // A relative name only makes sense below a directory.
  if (!is_directory_ && (name.empty() || name.front() != u'\\')) return EFI_NOT_FOUND;
  Components path;
  if (EFI_STATUS status = ResolvePath(path_, name, &path); EFI_ERROR(status)) return status;
  FolderFile *file = nullptr;
  EFI_STATUS status = OpenPath(volume_, path, mode, attributes, &file);
  if (!EFI_ERROR(status)) *new_handle = file->Protocol();
  return status;
}

EFI_STATUS FolderFile::Delete() {
  EFI_STATUS result = EFI_WARN_DELETE_FAILURE;
  if (!path_.empty() && writable_ && !volume_.read_only()) {
    Descriptor parent(OpenBeneath(volume_.root_fd(), ParentOf(path_), O_PATH | O_DIRECTORY));
    if (parent.get() >= 0 &&
        unlinkat(parent.get(), path_.back().c_str(), is_directory_ ? AT_REMOVEDIR : 0) == 0) {
      volume_.ForgetAttributes(path_);
      result = EFI_SUCCESS;
    }
  }
  delete this;
  return result;
}

EFI_STATUS FolderFile::Read(UINTN *size, VOID *buffer) {
  if (size == nullptr) return EFI_INVALID_PARAMETER;
  if (is_directory_) return ReadDirectory(size, buffer);
  if (*size != 0 && buffer == nullptr) return EFI_INVALID_PARAMETER;
  HostFileStatus status;
  if (int error = StatusOfDescriptor(fd_, &status)) return StatusFromErrno(error);
  if (position_ > status.size) return EFI_DEVICE_ERROR;
  UINTN done = 0;
  while (done < *size) {
    ssize_t got = pread(fd_, static_cast<uint8_t *>(buffer) + done, *size - done, static_cast<off_t>(position_ + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return StatusFromErrno(errno);
    if (got == 0) break;
    done += static_cast<UINTN>(got);
  }
  position_ += done;
  *size = done;
  return EFI_SUCCESS;
}

void FolderFile::TakeListing() {
  listing_.clear();
  if (!path_.empty()) {
    listing_.push_back({".", u"."});
    listing_.push_back({"..", u".."});
  }
  Descriptor fd(OpenBeneath(volume_.root_fd(), path_, O_RDONLY | O_DIRECTORY));
  if (fd.get() < 0) return;
  DIR *dir = fdopendir(fd.get());
  if (dir == nullptr) return;
  fd.Release();
  std::vector<ListingEntry> names;
  while (dirent *entry = readdir(dir)) {
    std::string host_name = entry->d_name;
    if (host_name == "." || host_name == "..") continue;
    std::u16string name;
    if (!Utf8ToUcs2(host_name, &name)) continue;  // a name UEFI cannot spell
    names.push_back({std::move(host_name), std::move(name)});
  }
  closedir(dir);
  // Directory order on the host is arbitrary; a sorted listing reads the same every run.
  std::sort(names.begin(), names.end(),
            [](const ListingEntry &a, const ListingEntry &b) { return a.host_name < b.host_name; });
  listing_.insert(listing_.end(), names.begin(), names.end());
}

uint64_t FolderFile::AttributesOf(const Components &path, const HostFileStatus &status) const {
  uint64_t attributes = volume_.KeptAttributes(path, status.is_directory);
  if (status.is_directory) attributes |= EFI_FILE_DIRECTORY;
  if (!status.writable) attributes |= EFI_FILE_READ_ONLY;
  return attributes;
}

bool FolderFile::ListingRecord(const ListingEntry &entry, std::vector<uint8_t> *record) const {
  Components path = path_;
  if (entry.host_name == "..") {
    path.pop_back();
  } else if (entry.host_name != ".") {
    path.push_back(entry.host_name);
  }
  Descriptor fd(OpenBeneath(volume_.root_fd(), path, O_PATH));
  if (fd.get() < 0) return false;  // gone, or a symlink pointing out of the volume
  struct stat kind {};
  if (fstat(fd.get(), &kind) != 0 || (!S_ISREG(kind.st_mode) && !S_ISDIR(kind.st_mode))) return false;
  HostFileStatus status;
  if (StatusOfDescriptor(fd.get(), &status) != 0) return false;
  *record = BuildFileInfo(status, AttributesOf(path, status), volume_.block_size(), entry.name);
  return true;
}

EFI_STATUS FolderFile::ReadDirectory(UINTN *size, VOID *buffer) {
  if (!listing_taken_) {
    TakeListing();
    listing_taken_ = true;
  }
  std::vector<uint8_t> record;
  while (position_ < listing_.size()) {
    if (ListingRecord(listing_[position_], &record)) {
      EFI_STATUS status = CopyRecord(record, size, buffer);
      if (!EFI_ERROR(status)) ++position_;
      return status;
    }
    ++position_;
  }
  *size = 0;  // the end of the directory
  return EFI_SUCCESS;
}

EFI_STATUS FolderFile::Write(UINTN *size, const VOID *buffer) {
  if (size == nullptr || (*size != 0 && buffer == nullptr)) return EFI_INVALID_PARAMETER;
  if (is_directory_) return EFI_UNSUPPORTED;
  if (volume_.read_only()) return EFI_WRITE_PROTECTED;
  if (!writable_) return EFI_ACCESS_DENIED;
  UINTN done = 0;
  EFI_STATUS result = EFI_SUCCESS;
  while (done < *size) {
    ssize_t put = pwrite(fd_, static_cast<const uint8_t *>(buffer) + done, *size - done,
                         static_cast<off_t>(position_ + done));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) {
      result = StatusFromErrno(errno);
      break;
    }
    done += static_cast<UINTN>(put);
  }
  position_ += done;
  *size = done;
  if (done != 0) volume_.MarkModified(path_);
  return result;
}

EFI_STATUS FolderFile::GetPosition(UINT64 *position) {
  if (position == nullptr) return EFI_INVALID_PARAMETER;
  if (is_directory_) return EFI_UNSUPPORTED;
  *position = position_;
  return EFI_SUCCESS;
}

EFI_STATUS FolderFile::SetPosition(UINT64 position) {
  if (is_directory_) {
    if (position != 0) return EFI_UNSUPPORTED;
    position_ = 0;
    listing_taken_ = false;  // a rewound directory is read afresh
    return EFI_SUCCESS;
  }
  if (position == kAllOnes) {
    HostFileStatus status;
    if (int error = StatusOfDescriptor(fd_, &status)) return StatusFromErrno(error);
    position = status.size;
  }
  position_ = position;
  return EFI_SUCCESS;
}

EFI_STATUS FolderFile::GetInfo(const EFI_GUID *type, UINTN *size, VOID *buffer) {
  if (type == nullptr || size == nullptr) return EFI_INVALID_PARAMETER;
  std::vector<uint8_t> record;
  if (*type == gEfiFileInfoGuid) {
    HostFileStatus status;
    if (int error = StatusOfDescriptor(fd_, &status)) return StatusFromErrno(error);
    std::u16string name;
    if (!path_.empty()) Utf8ToUcs2(path_.back(), &name);
    record = BuildFileInfo(status, AttributesOf(path_, status), volume_.block_size(), name);
  } else if (*type == gEfiFileSystemInfoGuid) {
    struct statvfs fs {};
    if (fstatvfs(volume_.root_fd(), &fs) != 0) return StatusFromErrno(errno);
    record = LabelRecord(volume_.label(), SIZE_OF_EFI_FILE_SYSTEM_INFO);
    EFI_FILE_SYSTEM_INFO info{};
    info.Size = record.size();
    info.ReadOnly = volume_.read_only() ? TRUE : FALSE;
    info.VolumeSize = static_cast<UINT64>(fs.f_blocks) * fs.f_frsize;
    info.FreeSpace = volume_.read_only() ? 0 : static_cast<UINT64>(fs.f_bavail) * fs.f_frsize;
    info.BlockSize = volume_.block_size();
    std::memcpy(record.data(), &info, SIZE_OF_EFI_FILE_SYSTEM_INFO);
  } else if (*type == gEfiFileSystemVolumeLabelGuid) {
    record = LabelRecord(volume_.label(), SIZE_OF_EFI_FILE_SYSTEM_VOLUME_LABEL);
  } else {
    return EFI_UNSUPPORTED;
  }
  return CopyRecord(record, size, buffer);
}

EFI_STATUS FolderFile::SetInfo(const EFI_GUID *type, UINTN size, const VOID *buffer) {
  if (type == nullptr || buffer == nullptr) return EFI_INVALID_PARAMETER;
  const uint8_t *bytes = static_cast<const uint8_t *>(buffer);
  if (*type == gEfiFileInfoGuid) return SetFileInfo(size, buffer);
  if (*type == gEfiFileSystemInfoGuid) {
    if (size < SIZE_OF_EFI_FILE_SYSTEM_INFO + sizeof(CHAR16)) return EFI_BAD_BUFFER_SIZE;
    return SetVolumeLabel(reinterpret_cast<const CHAR16 *>(bytes + SIZE_OF_EFI_FILE_SYSTEM_INFO),
                          (size - SIZE_OF_EFI_FILE_SYSTEM_INFO) / sizeof(CHAR16));
  }
  if (*type == gEfiFileSystemVolumeLabelGuid) {
    if (size < sizeof(CHAR16)) return EFI_BAD_BUFFER_SIZE;
    return SetVolumeLabel(static_cast<const CHAR16 *>(buffer), size / sizeof(CHAR16));
  }
  return EFI_UNSUPPORTED;
}

EFI_STATUS FolderFile::SetVolumeLabel(const CHAR16 *label, size_t max_chars) {
  std::u16string text;
  if (!TakeName(reinterpret_cast<const uint8_t *>(label), max_chars, &text)) return EFI_INVALID_PARAMETER;
  if (volume_.read_only()) return EFI_WRITE_PROTECTED;
  volume_.set_label(std::move(text));
  return EFI_SUCCESS;
}

EFI_STATUS FolderFile::SetFileInfo(UINTN size, const VOID *buffer) {
  const uint8_t *bytes = static_cast<const uint8_t *>(buffer);
  if (size < SIZE_OF_EFI_FILE_INFO + sizeof(CHAR16)) return EFI_BAD_BUFFER_SIZE;
  EFI_FILE_INFO info;
  std::memcpy(&info, bytes, SIZE_OF_EFI_FILE_INFO);
  if (info.Size < SIZE_OF_EFI_FILE_INFO + sizeof(CHAR16) || info.Size > size) return EFI_BAD_BUFFER_SIZE;
  std::u16string new_name;
  if (!TakeName(bytes + SIZE_OF_EFI_FILE_INFO, (info.Size - SIZE_OF_EFI_FILE_INFO) / sizeof(CHAR16), &new_name))
    return EFI_INVALID_PARAMETER;
  if (info.Attribute & ~EFI_FILE_VALID_ATTR) return EFI_INVALID_PARAMETER;
  if (volume_.read_only()) return EFI_WRITE_PROTECTED;

  HostFileStatus status;
  if (int error = StatusOfDescriptor(fd_, &status)) return StatusFromErrno(error);
  if (((info.Attribute & EFI_FILE_DIRECTORY) != 0) != is_directory_) return EFI_ACCESS_DENIED;
  if (is_directory_ && info.FileSize != status.size) return EFI_ACCESS_DENIED;

  // The new name: a path from the root, or from the file's own directory.
  Components target = path_;
  if (!path_.empty()) {
    if (new_name.empty()) return EFI_INVALID_PARAMETER;
    EFI_STATUS resolved = ResolvePath(ParentOf(path_), new_name, &target);
    if (EFI_ERROR(resolved)) return resolved;
  } else if (!new_name.empty() && new_name != u"\\") {
    return EFI_ACCESS_DENIED;  // the root keeps its name
  }
  bool rename = target != path_;
  if (rename && (target.empty() || !IsCreatableName(target.back()))) return EFI_INVALID_PARAMETER;

  bool resize = info.FileSize != status.size;
  timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
  bool retime = false;
  const EFI_TIME *wanted[2] = {&info.LastAccessTime, &info.ModificationTime};
  const timespec current[2] = {status.access_time, status.modification_time};
  for (int i = 0; i < 2; ++i) {
    if (IsZeroTime(*wanted[i]) || SameTime(*wanted[i], EfiTimeFromHost(current[i]))) continue;
    if (!HostTimeFromEfi(*wanted[i], &times[i])) return EFI_INVALID_PARAMETER;
    retime = true;
  }
  // A handle opened for reading may change the attributes and nothing else.
  if (!writable_ && (rename || resize || retime)) return EFI_ACCESS_DENIED;

  if (rename) {
    Descriptor from(OpenBeneath(volume_.root_fd(), ParentOf(path_), O_PATH | O_DIRECTORY));
    Descriptor to(OpenBeneath(volume_.root_fd(), ParentOf(target), O_PATH | O_DIRECTORY));
    if (from.get() < 0) return StatusFromErrno(-from.get());
    if (to.get() < 0) return StatusFromErrno(-to.get());
    if (renameat2(from.get(), path_.back().c_str(), to.get(), target.back().c_str(), RENAME_NOREPLACE) != 0)
      return StatusFromErrno(errno);
    volume_.MoveAttributes(path_, target);
    path_ = target;
  }
  if (resize) {
    if (ftruncate(fd_, static_cast<off_t>(info.FileSize)) != 0) return StatusFromErrno(errno);
    if (position_ > info.FileSize) position_ = info.FileSize;
  }
  if (retime && futimens(fd_, times) != 0) return StatusFromErrno(errno);

  bool read_only = (info.Attribute & EFI_FILE_READ_ONLY) != 0;
  if (read_only == status.writable) {
    struct stat now {};
    if (fstat(fd_, &now) != 0) return StatusFromErrno(errno);
    mode_t mode = read_only ? (now.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)) : (now.st_mode | S_IWUSR);
    if (fchmod(fd_, mode & 07777) != 0) return StatusFromErrno(errno);
  }
  volume_.SetKeptAttributes(path_, info.Attribute);
  return EFI_SUCCESS;
}

EFI_STATUS FolderFile::Flush() {
  if (volume_.read_only()) return EFI_WRITE_PROTECTED;
  if (!writable_) return EFI_ACCESS_DENIED;
  if (is_directory_) return EFI_SUCCESS;
  return fsync(fd_) == 0 ? EFI_SUCCESS : StatusFromErrno(errno);
}

EFI_STATUS FolderFile::Complete(EFI_FILE_IO_TOKEN *token, EFI_STATUS result) {
  token->Status = result;
  // Every request finishes before the call returns; a token without an event asked
  // for exactly that.
  if (token->Event == nullptr) return result;
  volume_.boot_services()->SignalEvent(token->Event);
  return EFI_SUCCESS;
}

// The protocol members: check This, then hand over to the file.

EFI_STATUS EFIAPI FolderFile::OpenThunk(EFI_FILE_PROTOCOL *This, EFI_FILE_PROTOCOL **NewHandle,
                                        const CHAR16 *FileName, UINT64 OpenMode, UINT64 Attributes) {
  FolderFile *file = From(This);
  if (file == nullptr) return EFI_INVALID_PARAMETER;
  return Guarded([&] { return file->Open(NewHandle, FileName, OpenMode, Attributes); });
}

EFI_STATUS EFIAPI FolderFile::CloseThunk(EFI_FILE_PROTOCOL *This) {
  FolderFile *file = From(This);
  if (file == nullptr) return EFI_INVALID_PARAMETER;
  delete file;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FolderFile::DeleteThunk(EFI_FILE_PROTOCOL *This) {
  FolderFile *file = From(This);
  if (file == nullptr) return EFI_INVALID_PARAMETER;
  return Guarded([&] { return file->Delete(); });
}

EFI_STATUS EFIAPI FolderFile::ReadThunk(EFI_FILE_PROTOCOL *This, UINTN *BufferSize, VOID *Buffer) {
  FolderFile *file = From(This);
  if (file == nullptr) return EFI_INVALID_PARAMETER;
  return Guarded([&] { return file->Read(BufferSize, Buffer); });
}

EFI_STATUS EFIAPI FolderFile::WriteThunk(EFI_FILE_PROTOCOL *This, UINTN *BufferSize, const VOID *Buffer) {
  FolderFile *file = From(This);
  if (file == nullptr) return EFI_INVALID_PARAMETER;
  return Guarded([&] { return file->Write(BufferSize, Buffer); });
}

EFI_STATUS EFIAPI FolderFile::GetPositionThunk(EFI_FILE_PROTOCOL *This, UINT64 *Position) {
  FolderFile *file = From(This);
  if (file == nullptr) return EFI_INVALID_PARAMETER;
  return file->GetPosition(Position);
}

EFI_STATUS EFIAPI FolderFile::SetPositionThunk(EFI_FILE_PROTOCOL *This, UINT64 Position) {
  FolderFile *file = From(This);
  if (file == nullptr) return EFI_INVALID_PARAMETER;
  return Guarded([&] { return file->SetPosition(Position); });
}

EFI_STATUS EFIAPI FolderFile::GetInfoThunk(EFI_FILE_PROTOCOL *This, const EFI_GUID *InformationType,
                                           UINTN *BufferSize, VOID *Buffer) {
  FolderFile *file = From(This);
  if (file == nullptr) return EFI_INVALID_PARAMETER;
  return Guarded([&] { return file->GetInfo(InformationType, BufferSize, Buffer); });
}

EFI_STATUS EFIAPI FolderFile::SetInfoThunk(EFI_FILE_PROTOCOL *This, const EFI_GUID *InformationType,
                                           UINTN BufferSize, const VOID *Buffer) {
  FolderFile *file = From(This);
  if (file == nullptr) return EFI_INVALID_PARAMETER;
  return Guarded([&] { return file->SetInfo(InformationType, BufferSize, Buffer); });
}

EFI_STATUS EFIAPI FolderFile::FlushThunk(EFI_FILE_PROTOCOL *This) {
  FolderFile *file = From(This);
  if (file == nullptr) return EFI_INVALID_PARAMETER;
  return Guarded([&] { return file->Flush(); });
}

EFI_STATUS EFIAPI FolderFile::OpenExThunk(EFI_FILE_PROTOCOL *This, EFI_FILE_PROTOCOL **NewHandle,
                                          const CHAR16 *FileName, UINT64 OpenMode, UINT64 Attributes,
                                          EFI_FILE_IO_TOKEN *Token) {
  FolderFile *file = From(This);
  if (file == nullptr || Token == nullptr) return EFI_INVALID_PARAMETER;
  EFI_STATUS result = Guarded([&] { return file->Open(NewHandle, FileName, OpenMode, Attributes); });
  return file->Complete(Token, result);
}

EFI_STATUS EFIAPI FolderFile::ReadExThunk(EFI_FILE_PROTOCOL *This, EFI_FILE_IO_TOKEN *Token) {
  FolderFile *file = From(This);
  if (file == nullptr || Token == nullptr) return EFI_INVALID_PARAMETER;
  EFI_STATUS result = Guarded([&] { return file->Read(&Token->BufferSize, Token->Buffer); });
  return file->Complete(Token, result);
}

EFI_STATUS EFIAPI FolderFile::WriteExThunk(EFI_FILE_PROTOCOL *This, EFI_FILE_IO_TOKEN *Token) {
  FolderFile *file = From(This);
  if (file == nullptr || Token == nullptr) return EFI_INVALID_PARAMETER;
  EFI_STATUS result = Guarded([&] { return file->Write(&Token->BufferSize, Token->Buffer); });
  return file->Complete(Token, result);
}

EFI_STATUS EFIAPI FolderFile::FlushExThunk(EFI_FILE_PROTOCOL *This, EFI_FILE_IO_TOKEN *Token) {
  FolderFile *file = From(This);
  if (file == nullptr || Token == nullptr) return EFI_INVALID_PARAMETER;
  EFI_STATUS result = Guarded([&] { return file->Flush(); });
  return file->Complete(Token, result);
}

}  // namespace host::storage
