/*
 * Serves EFI_FILE_PROTOCOL handles from a folder on the host. A call enters through a static
 * thunk, which turns This back into its FolderFile and runs the matching method; the Ex thunks run
 * the same methods and report through a token. Open walks the path and lets OpenAt make a new
 * FolderFile, which owns its descriptor until Close or Delete destroys it. Content and status go
 * through that descriptor, while deleting and renaming go through the parent directory and the
 * name, so a rename must update both. The position is a byte offset in a file but an index into
 * the listing in a directory.
 */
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
// The position that SetPosition takes to mean the end of the file.
constexpr uint64_t kAllOnes = ~0ULL;

// Compares whole values, so writing without reading, or creating without writing, is refused along
// with unknown bits.
bool ValidOpenMode(UINT64 mode) {
  return mode == EFI_FILE_MODE_READ || mode == kReadWrite || mode == (kReadWrite | EFI_FILE_MODE_CREATE);
}

// Copies a finished record out, or says how large the buffer must be.
EFI_STATUS CopyRecord(const std::vector<uint8_t> &record, UINTN *size, VOID *buffer) {
  // Tested before the null check, so a caller may pass size 0 and a null buffer just to learn the
  // size needed.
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
    // Copied through memcpy because the text may start at an odd address inside a caller's record.
    std::memcpy(&c, bytes + i * sizeof(c), sizeof(c));
    if (c == 0) return true;
    name->push_back(c);
  }
  // No NUL within the limit: the text is not terminated and the caller must refuse it.
  return false;
}

// Leaves fixed_part zeroed for the caller to fill and puts the label with its NUL right behind it.
std::vector<uint8_t> LabelRecord(const std::u16string &label, size_t fixed_part) {
  size_t label_bytes = (label.size() + 1) * sizeof(CHAR16);
  std::vector<uint8_t> record(fixed_part + label_bytes, 0);
  std::memcpy(record.data() + fixed_part, label.c_str(), label_bytes);
  return record;
}

// Owns a descriptor until Release, so that the early returns below do not leak it.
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
    // With -1 here the destructor closes nothing; the receiver now owns the descriptor.
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

}  // namespace

// Takes over fd, which the destructor closes. The thunks must stay in the order of the protocol's
// members. An empty end.name means the walk ended at the root, which gets no parent_; the other
// methods use a null parent_ to recognise the root. self is null for anything but a directory.
FolderFile::FolderFile(FolderVolume &volume, const WalkEnd &end, LevelPtr self, int fd, Kind kind,
                       const FileKey &key, bool writable)
    : record_{{EFI_FILE_PROTOCOL_REVISION2, &OpenThunk, &CloseThunk, &DeleteThunk, &ReadThunk, &WriteThunk,
               &GetPositionThunk, &SetPositionThunk, &GetInfoThunk, &SetInfoThunk, &FlushThunk, &OpenExThunk,
               &ReadExThunk, &WriteExThunk, &FlushExThunk},
              this},
      volume_(volume),
      parent_(end.name.empty() ? nullptr : end.directory),
      name_(end.name),
      self_(std::move(self)),
      fd_(fd),
      key_(key),
      is_directory_(kind == Kind::kDirectory),
      is_link_(kind == Kind::kLink),
      writable_(writable) {
  // Paired with Untrack in the destructor, so the volume knows each handle for exactly as long as
  // it lives.
  volume_.Track(this);
}

FolderFile::~FolderFile() {
  volume_.Untrack(this);
  close(fd_);
}

// Opens what the walk found, or creates it when it is missing and the mode allows that. *out is
// set only on success, and the new handle then belongs to the caller.
EFI_STATUS FolderFile::OpenAt(FolderVolume &volume, const WalkEnd &end, UINT64 mode, UINT64 attributes,
                              FolderFile **out) {
  bool want_write = (mode & EFI_FILE_MODE_WRITE) != 0;
  if (want_write && volume.read_only()) return EFI_WRITE_PROTECTED;
  const int directory = end.directory->fd;
  // The root has no name of its own, so it is opened as "." relative to its own descriptor.
  const char *name = end.name.empty() ? "." : end.name.c_str();

  // Something that exists is opened as it is, even with the create bit set; the attributes
  // argument then has no effect.
  if (end.exists) {
    HostFileStatus status;
    if (int error = StatusOfName(directory, name, &status)) return StatusFromErrno(error);
    // Only files and directories live on a UEFI volume; a FIFO or device is not there.
    if (!IsShownKind(status.kind)) return EFI_NOT_FOUND;
    if (want_write && !status.writable) return EFI_ACCESS_DENIED;  // the read-only attribute
    if (status.is_link) {
      // O_PATH with O_NOFOLLOW yields a descriptor for the link itself. It can be queried for
      // status but not read, which is enough since a link shows as empty.
      Descriptor fd(openat(directory, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
      if (fd.get() < 0) return StatusFromErrno(errno);
      *out = new FolderFile(volume, end, nullptr, fd.Release(), Kind::kLink, status.key, want_write);
      return EFI_SUCCESS;
    }
    LevelPtr self;
    if (status.is_directory) {
      // The level is what later relative opens and the listing start from.
      if (EFI_STATUS walked = DescendInto(end, &self); EFI_ERROR(walked)) return walked;
    }
    // Linux refuses to open a directory for writing, so it is opened read-only even when the
    // handle may write; want_write still reaches the new object. O_NONBLOCK keeps the open from
    // waiting if the name has turned into a FIFO since the status was taken.
    int flags = status.is_directory ? (O_RDONLY | O_DIRECTORY) : ((want_write ? O_RDWR : O_RDONLY) | O_NONBLOCK);
    Descriptor fd(openat(directory, name, flags | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) return StatusFromErrno(errno);
    struct stat opened {};
    if (fstat(fd.get(), &opened) != 0) return StatusFromErrno(errno);
    // The name may have changed hands since it was looked at.
    if (!S_ISREG(opened.st_mode) && !S_ISDIR(opened.st_mode)) return EFI_NOT_FOUND;
    // self was made, or left null, on the strength of the earlier lookup, so the opened object has
    // to be of the same kind.
    if (S_ISDIR(opened.st_mode) != status.is_directory) return EFI_NOT_FOUND;
    Kind kind = status.is_directory ? Kind::kDirectory : Kind::kFile;
    *out = new FolderFile(volume, end, std::move(self), fd.Release(), kind, status.key, want_write);
    return EFI_SUCCESS;
  }
  if (!(mode & EFI_FILE_MODE_CREATE)) return EFI_NOT_FOUND;

  // Checked only for new names; a file already on the host opens whatever its name.
  if (!IsCreatableName(end.name)) return EFI_INVALID_PARAMETER;
  bool make_directory = (attributes & EFI_FILE_DIRECTORY) != 0;
  int fd;
  if (make_directory) {
    if (mkdirat(directory, name, 0777) != 0) return StatusFromErrno(errno);
    fd = openat(directory, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  } else {
    // O_EXCL makes this fail if the name has appeared since the walk, instead of opening someone
    // else's file.
    fd = openat(directory, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  }
  if (fd < 0) return StatusFromErrno(errno);
  Descriptor created(fd);
  // The walk said the name was missing; this copy says it exists, for DescendInto and the new
  // handle.
  WalkEnd made{end.directory, end.name, true, nullptr};
  LevelPtr self;
  if (make_directory) {
    if (EFI_STATUS walked = DescendInto(made, &self); EFI_ERROR(walked)) return walked;
  }
  if (attributes & EFI_FILE_READ_ONLY) {
    // The new handle still writes: the attribute guards later opens.
    struct stat mode_now {};
    // Clears the write bits for owner, group and others, so 0644 becomes 0444. Linux checks
    // permission when a file is opened, so the descriptor already held can go on writing.
    if (fstat(fd, &mode_now) == 0) fchmod(fd, mode_now.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH));
  }
  HostFileStatus status;
  // Taken from the descriptor, as there was no file to take a status from before; its key is what
  // the attributes are stored under.
  if (int error = StatusOfDescriptor(fd, &status)) return StatusFromErrno(error);
  // Filed by device and inode rather than by name, so the attributes stay with the file when it is
  // renamed.
  volume.SetKeptAttributes(status.key, attributes);
  *out = new FolderFile(volume, made, std::move(self), created.Release(),
                        make_directory ? Kind::kDirectory : Kind::kFile, status.key, true);
  return EFI_SUCCESS;
}

// A path is resolved from this directory, or from the root when the handle is a file, which is why
// a file handle accepts only paths starting with a backslash. *new_handle is written only on
// success.
EFI_STATUS FolderFile::Open(EFI_FILE_PROTOCOL **new_handle, const CHAR16 *file_name, UINT64 mode,
                            UINT64 attributes) {
  if (new_handle == nullptr || file_name == nullptr || !ValidOpenMode(mode) || (attributes & ~EFI_FILE_VALID_ATTR))
    return EFI_INVALID_PARAMETER;
  std::u16string_view name(file_name);
  // A relative name only makes sense below a directory.
  if (!is_directory_ && (name.empty() || name.front() != u'\\')) return EFI_NOT_FOUND;
  const LevelPtr &root = volume_.root_level();
  WalkEnd end;
  if (EFI_STATUS status = WalkPath(root, is_directory_ ? self_ : root, name, &end); EFI_ERROR(status)) return status;
  FolderFile *file = nullptr;
  EFI_STATUS status = OpenAt(volume_, end, mode, attributes, &file);
  if (!EFI_ERROR(status)) *new_handle = file->Protocol();
  return status;
}

// The handle is gone afterwards whatever the result; a file that could not be removed is reported
// as a warning, not an error.
EFI_STATUS FolderFile::Delete() {
  EFI_STATUS result = EFI_WARN_DELETE_FAILURE;
  // The tests run left to right, so unlinkat is reached only for a writable handle on a writable
  // volume that is not the root. AT_REMOVEDIR removes only an empty directory.
  if (parent_ && writable_ && !volume_.read_only() &&
      unlinkat(parent_->fd, name_.c_str(), is_directory_ ? AT_REMOVEDIR : 0) == 0) {
    // The host may give the inode number to a new file, which must not inherit these attributes.
    volume_.ForgetAttributes(key_);
    result = EFI_SUCCESS;
  }
  // No member may be touched from here on; result is a local for that reason.
  delete this;
  return result;
}

EFI_STATUS FolderFile::Read(UINTN *size, VOID *buffer) {
  if (size == nullptr) return EFI_INVALID_PARAMETER;
  if (is_directory_) return ReadDirectory(size, buffer);
  if (*size != 0 && buffer == nullptr) return EFI_INVALID_PARAMETER;
  HostFileStatus status;
  if (int error = StatusOfDescriptor(fd_, &status)) return StatusFromErrno(error);
  // Exactly at the end is fine and reads 0 bytes; only beyond it is an error. A link has size 0,
  // so any other position fails here.
  if (position_ > status.size) return EFI_DEVICE_ERROR;
  if (is_link_) {
    *size = 0;
    return EFI_SUCCESS;
  }
  UINTN done = 0;
  // pread may return less than asked, so it is repeated until the request is met or the file ends.
  // With 100 bytes in the file, position 80 and a request for 50, it returns 20 and then 0,
  // leaving *size at 20 and the position at 100.
  while (done < *size) {
    ssize_t got = pread(fd_, static_cast<uint8_t *>(buffer) + done, *size - done, static_cast<off_t>(position_ + done));
    if (got < 0 && errno == EINTR) continue;
    // Returns before position_ and *size are updated, so both keep their old values.
    if (got < 0) return StatusFromErrno(errno);
    if (got == 0) break;
    done += static_cast<UINTN>(got);
  }
  position_ += done;
  *size = done;
  return EFI_SUCCESS;
}

// Takes a snapshot of the names only; ListingRecord looks up each entry's status when it is read.
void FolderFile::TakeListing() {
  listing_.clear();
  // The root lists neither "." nor "..", which also keeps ListingRecord from asking for the root's
  // parent.
  if (parent_) {
    listing_.push_back({".", u"."});
    listing_.push_back({"..", u".."});
  }
  // Opens the directory anew instead of sharing self_->fd, so that readdir has its own offset and
  // starts at the beginning.
  Descriptor fd(openat(self_->fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return;
  DIR *dir = fdopendir(fd.get());
  if (dir == nullptr) return;
  // The DIR owns the descriptor now and closedir closes it; closing it here as well would close it
  // twice.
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

// Adds what the host shows now to the attributes the volume remembers: the directory bit from the
// kind, and the read-only bit from a missing owner write bit. A link's write bit is not consulted.
uint64_t FolderFile::AttributesOf(const HostFileStatus &status) const {
  uint64_t attributes = volume_.KeptAttributes(status.key, status.is_directory);
  if (status.is_directory) attributes |= EFI_FILE_DIRECTORY;
  if (!status.writable && !status.is_link) attributes |= EFI_FILE_READ_ONLY;
  return attributes;
}

// Returns false for an entry to be passed over, such as one deleted since the snapshot.
bool FolderFile::ListingRecord(const ListingEntry &entry, std::vector<uint8_t> *record) const {
  HostFileStatus status;
  int error;
  if (entry.host_name == ".") {
    error = StatusOfDescriptor(self_->fd, &status);
  } else if (entry.host_name == "..") {
    error = StatusOfDescriptor(self_->parent->fd, &status);
  } else {
    error = StatusOfName(self_->fd, entry.host_name.c_str(), &status);
  }
  if (error != 0 || !IsShownKind(status.kind)) return false;  // gone, or not a file UEFI knows
  *record = BuildFileInfo(status, AttributesOf(status), volume_.block_size(), entry.name);
  return true;
}

// Returns one entry per call, with position_ as the index of the next. A successful call with
// *size 0 marks the end.
EFI_STATUS FolderFile::ReadDirectory(UINTN *size, VOID *buffer) {
  if (!listing_taken_) {
    TakeListing();
    listing_taken_ = true;
  }
  std::vector<uint8_t> record;
  while (position_ < listing_.size()) {
    if (ListingRecord(listing_[position_], &record)) {
      EFI_STATUS status = CopyRecord(record, size, buffer);
      // With too small a buffer the index stays put, so the retry with a larger one gets the same
      // entry.
      if (!EFI_ERROR(status)) ++position_;
      return status;
    }
    // Entries that can no longer be shown are skipped within the same call, so the caller does not
    // mistake one for the end.
    ++position_;
  }
  *size = 0;  // the end of the directory
  return EFI_SUCCESS;
}

EFI_STATUS FolderFile::Write(UINTN *size, const VOID *buffer) {
  if (size == nullptr || (*size != 0 && buffer == nullptr)) return EFI_INVALID_PARAMETER;
  if (is_directory_) return EFI_UNSUPPORTED;
  // Tested before the handle's own rights, so a read-only volume answers with write protection
  // whichever way the file was opened.
  if (volume_.read_only()) return EFI_WRITE_PROTECTED;
  if (!writable_ || is_link_) return EFI_ACCESS_DENIED;  // nothing is written through a link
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
  // Also runs after a failure, so the caller learns how much was written: if 60 of 100 bytes go
  // out before the disk is full, *size is 60, the position moves by 60 and the error is returned.
  position_ += done;
  *size = done;
  if (done != 0) volume_.MarkModified(key_);
  return result;
}

EFI_STATUS FolderFile::GetPosition(UINT64 *position) {
  if (position == nullptr) return EFI_INVALID_PARAMETER;
  // In a directory position_ is a listing index, not an offset that means anything to a caller.
  if (is_directory_) return EFI_UNSUPPORTED;
  *position = position_;
  return EFI_SUCCESS;
}

EFI_STATUS FolderFile::SetPosition(UINT64 position) {
  if (is_directory_) {
    // A directory can only be rewound to its start.
    if (position != 0) return EFI_UNSUPPORTED;
    position_ = 0;
    listing_taken_ = false;  // a rewound directory is read afresh
    return EFI_SUCCESS;
  }
  if (position == kAllOnes) {
    HostFileStatus status;
    if (int error = StatusOfDescriptor(fd_, &status)) return StatusFromErrno(error);
    // The size at this moment; the position does not follow if the file grows later.
    position = status.size;
  }
  // A position past the end is accepted. In a file of 100 bytes, position 200 makes Read fail,
  // while a Write there extends the file and the gap reads as zeros.
  position_ = position;
  return EFI_SUCCESS;
}

// Each branch builds a whole record, and CopyRecord at the end handles the buffer size for all of
// them.
EFI_STATUS FolderFile::GetInfo(const EFI_GUID *type, UINTN *size, VOID *buffer) {
  if (type == nullptr || size == nullptr) return EFI_INVALID_PARAMETER;
  std::vector<uint8_t> record;
  if (*type == gEfiFileInfoGuid) {
    HostFileStatus status;
    if (int error = StatusOfDescriptor(fd_, &status)) return StatusFromErrno(error);
    std::u16string name;
    // The root's name_ is empty, so its record carries an empty name.
    Utf8ToUcs2(name_, &name);
    record = BuildFileInfo(status, AttributesOf(status), volume_.block_size(), name);
  } else if (*type == gEfiFileSystemInfoGuid) {
    struct statvfs fs {};
    if (fstatvfs(volume_.root_fd(), &fs) != 0) return StatusFromErrno(errno);
    record = LabelRecord(volume_.label(), SIZE_OF_EFI_FILE_SYSTEM_INFO);
    EFI_FILE_SYSTEM_INFO info{};
    info.Size = record.size();
    info.ReadOnly = volume_.read_only() ? TRUE : FALSE;
    // statvfs counts blocks in units of f_frsize: 1000 blocks of 4096 bytes make 4096000.
    info.VolumeSize = static_cast<UINT64>(fs.f_blocks) * fs.f_frsize;
    // f_bavail is the space open to ordinary users, without the part reserved for root. A
    // read-only volume reports none, as nothing can be written to it.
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
    // Requires room for at least the label's terminating NUL.
    if (size < SIZE_OF_EFI_FILE_SYSTEM_INFO + sizeof(CHAR16)) return EFI_BAD_BUFFER_SIZE;
    // Only the label is taken from this record; its size and space fields are ignored. The length
    // is passed in whole characters, so an odd last byte is not read.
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
  // Checked before write protection, so an unterminated label is an invalid parameter on a
  // read-only volume too.
  if (!TakeName(reinterpret_cast<const uint8_t *>(label), max_chars, &text)) return EFI_INVALID_PARAMETER;
  if (volume_.read_only()) return EFI_WRITE_PROTECTED;
  volume_.set_label(std::move(text));
  return EFI_SUCCESS;
}

// Works out from the record what differs from the file's present state, checks that the handle may
// change it, and then applies name, size, times, write bit and kept attributes in that order. A
// host call that fails ends the method, and the steps before it stay done.
EFI_STATUS FolderFile::SetFileInfo(UINTN size, const VOID *buffer) {
  const uint8_t *bytes = static_cast<const uint8_t *>(buffer);
  if (size < SIZE_OF_EFI_FILE_INFO + sizeof(CHAR16)) return EFI_BAD_BUFFER_SIZE;
  EFI_FILE_INFO info;
  // Copied into a local because the caller's buffer need not be aligned for the structure.
  std::memcpy(&info, bytes, SIZE_OF_EFI_FILE_INFO);
  // The record states its own length, which may be shorter than the buffer but not longer; it
  // bounds the search for the name's NUL below.
  if (info.Size < SIZE_OF_EFI_FILE_INFO + sizeof(CHAR16) || info.Size > size) return EFI_BAD_BUFFER_SIZE;
  std::u16string new_name;
  if (!TakeName(bytes + SIZE_OF_EFI_FILE_INFO, (info.Size - SIZE_OF_EFI_FILE_INFO) / sizeof(CHAR16), &new_name))
    return EFI_INVALID_PARAMETER;
  if (info.Attribute & ~EFI_FILE_VALID_ATTR) return EFI_INVALID_PARAMETER;
  if (volume_.read_only()) return EFI_WRITE_PROTECTED;

  HostFileStatus status;
  if (int error = StatusOfDescriptor(fd_, &status)) return StatusFromErrno(error);
  if (((info.Attribute & EFI_FILE_DIRECTORY) != 0) != is_directory_) return EFI_ACCESS_DENIED;
  // A directory's size is always reported as 0, so the record must say 0 as well.
  if (is_directory_ && info.FileSize != status.size) return EFI_ACCESS_DENIED;

  // The new name: a path from the root, or from the file's own directory.
  WalkEnd target{parent_ ? parent_ : self_, name_, true, nullptr};
  if (parent_) {
    if (new_name.empty()) return EFI_INVALID_PARAMETER;
    // From parent_, so a plain "b.txt" renames in place, while "\dir\b.txt" moves the file to
    // another directory.
    EFI_STATUS resolved = WalkPath(volume_.root_level(), parent_, new_name, &target);
    if (EFI_ERROR(resolved)) return resolved;
  } else if (!new_name.empty() && new_name != u"\\") {
    return EFI_ACCESS_DENIED;  // the root keeps its name
  }
  bool same_place = parent_ && target.exists && target.directory->fd == parent_->fd;
  if (parent_ && target.exists && !same_place) {
    // Two levels can hold different descriptors for one directory, so device and inode decide when
    // the descriptor numbers differ.
    struct stat here {}, there {};
    same_place = fstat(parent_->fd, &here) == 0 && fstat(target.directory->fd, &there) == 0 &&
                 here.st_dev == there.st_dev && here.st_ino == there.st_ino;
  }
  if (parent_ && same_place && target.name == name_) {
    // Its own name, maybe in another case: renamed to that spelling.
    size_t slash = new_name.rfind(u'\\');
    // The last part of the path as the caller spelled it. For a file readme.txt and the new name
    // "\docs\README.TXT" that resolves to it, this is "README.TXT", and the different spelling
    // makes it a rename.
    std::u16string_view last = std::u16string_view(new_name).substr(slash == std::u16string::npos ? 0 : slash + 1);
    std::string spelled;
    if (last != u"." && last != u".." && Ucs2ToUtf8(last, &spelled)) target.name = std::move(spelled);
  }
  // The same name in the same directory is no rename, so a caller that sends back the record from
  // GetInfo does not cause one.
  bool rename = parent_ && !(same_place && target.name == name_);
  if (rename && (target.name.empty() || !IsCreatableName(target.name))) return EFI_INVALID_PARAMETER;

  bool resize = info.FileSize != status.size;
  // UTIME_OMIT leaves a stamp alone, so one of the two can be set without disturbing the other.
  timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
  bool retime = false;
  // Only these two are looked at; a changed creation time in the record is ignored.
  const EFI_TIME *wanted[2] = {&info.LastAccessTime, &info.ModificationTime};
  const timespec current[2] = {status.access_time, status.modification_time};
  for (int i = 0; i < 2; ++i) {
    // Zero means leave as it is. The current time is compared in EFI form, so a value that came
    // from GetInfo does not count as a change.
    if (IsZeroTime(*wanted[i]) || SameTime(*wanted[i], EfiTimeFromHost(current[i]))) continue;
    if (!HostTimeFromEfi(*wanted[i], &times[i])) return EFI_INVALID_PARAMETER;
    retime = true;
  }
  // A handle opened for reading may change the attributes and nothing else.
  if (!writable_ && (rename || resize || retime)) return EFI_ACCESS_DENIED;

  bool read_only = (info.Attribute & EFI_FILE_READ_ONLY) != 0;
  // A link has no size or write bit of its own to change.
  if (is_link_ && (resize || read_only)) return EFI_ACCESS_DENIED;

  if (rename) {
    // RENAME_NOREPLACE makes the call fail if the target name is taken, where a plain rename would
    // replace that file.
    if (renameat2(parent_->fd, name_.c_str(), target.directory->fd, target.name.c_str(), RENAME_NOREPLACE) != 0)
      return StatusFromErrno(errno);
    // Delete, later renames and the time change of a link below all go through these two.
    parent_ = target.directory;
    name_ = target.name;
    if (is_directory_) {
      // Walks back up from here go through the new parent.
      LevelPtr moved;
      if (EFI_ERROR(DescendInto(WalkEnd{parent_, name_, true, nullptr}, &moved))) return EFI_DEVICE_ERROR;
      self_ = std::move(moved);
    }
  }
  if (resize) {
    // Growing the file fills the new part with zeros.
    if (ftruncate(fd_, static_cast<off_t>(info.FileSize)) != 0) return StatusFromErrno(errno);
    // Keeps the position from ending up past the new end, where Read would fail: position 500 in a
    // file cut to 200 becomes 200.
    if (position_ > info.FileSize) position_ = info.FileSize;
  }
  // After the resize, because ftruncate itself updates the modification time and would overwrite
  // the one asked for.
  if (retime) {
    // futimens does not work on a link's O_PATH descriptor, so a link is reached by name, which
    // the rename above has already updated.
    int failed = is_link_ ? utimensat(parent_->fd, name_.c_str(), times, AT_SYMLINK_NOFOLLOW) : futimens(fd_, times);
    if (failed != 0) return StatusFromErrno(errno);
  }

  // Equal means a change is needed: read-only wanted but writable now, or the reverse.
  if (!is_link_ && read_only == status.writable) {
    struct stat now {};
    if (fstat(fd_, &now) != 0) return StatusFromErrno(errno);
    // Read-only takes away all three write bits, while the way back restores only the owner's:
    // 0664 becomes 0444 and then 0644.
    mode_t mode = read_only ? (now.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)) : (now.st_mode | S_IWUSR);
    // The mask drops the file type bits that st_mode also carries.
    if (fchmod(fd_, mode & 07777) != 0) return StatusFromErrno(errno);
  }
  volume_.SetKeptAttributes(key_, info.Attribute);
  return EFI_SUCCESS;
}

EFI_STATUS FolderFile::Flush() {
  if (volume_.read_only()) return EFI_WRITE_PROTECTED;
  if (!writable_) return EFI_ACCESS_DENIED;
  // A directory or link handle has no written data of its own to sync, so this succeeds without a
  // host call.
  if (is_directory_ || is_link_) return EFI_SUCCESS;
  return fsync(fd_) == 0 ? EFI_SUCCESS : StatusFromErrno(errno);
}

// Ends the Ex calls. With an event the call itself returns success, and the real result is found
// only in token->Status, which must be set before the event is signalled because its handler may
// read it.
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
  // The destructor unregisters the handle and closes the descriptor; This is invalid afterwards.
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
  // Only reads a member, so it is called directly.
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
  // Without a token there is nowhere to put the result, so this is refused before anything is
  // opened.
  if (file == nullptr || Token == nullptr) return EFI_INVALID_PARAMETER;
  EFI_STATUS result = Guarded([&] { return file->Open(NewHandle, FileName, OpenMode, Attributes); });
  return file->Complete(Token, result);
}

EFI_STATUS EFIAPI FolderFile::ReadExThunk(EFI_FILE_PROTOCOL *This, EFI_FILE_IO_TOKEN *Token) {
  FolderFile *file = From(This);
  if (file == nullptr || Token == nullptr) return EFI_INVALID_PARAMETER;
  // The token's BufferSize serves as both request and result, so the count is in place before
  // Complete signals the event.
  EFI_STATUS result = Guarded([&] { return file->Read(&Token->BufferSize, Token->Buffer); });
  return file->Complete(Token, result);
}

EFI_STATUS EFIAPI FolderFile::WriteExThunk(EFI_FILE_PROTOCOL *This, EFI_FILE_IO_TOKEN *Token) {
  FolderFile *file = From(This);
  if (file == nullptr || Token == nullptr) return EFI_INVALID_PARAMETER;
  // After a partial write the token holds both the error and the number of bytes that were
  // written.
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
