/*
 * Turns the machine's saved state into a checksummed byte image and back, and moves that image to
 * and from disk. Encoding appends the header and the records in order, then patches in the size
 * and the checksum, because both depend on the finished bytes. Decoding tests the header fields,
 * the length and the checksum before it parses records through an unchecked cursor, and hands the
 * state over only when everything passed. Reading bounds the file's size before loading it;
 * writing goes through a temporary file, a flush and a rename. Encoder and decoder must keep the
 * same field order, since nothing in the bytes names a field.
 */
#include "variable_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <utility>

namespace host::runtime {
namespace {

constexpr char kMagic[8] = {'H', 'O', 'S', 'T', 'V', 'A', 'R', 'S'};
constexpr uint32_t kVersion = 1;
constexpr uint32_t kHeaderSize = 64;
constexpr size_t kCrcOffset = 24;

// Table-driven CRC-32; the table is built once, on the first call. The four checksum bytes count
// as 0 whatever they hold, so the encoder, which still has zeros there, and the decoder, which has
// the stored value, get the same result.
uint32_t Crc32(const std::vector<uint8_t> &bytes) {
  static const auto table = [] {
    std::vector<uint32_t> t(256);
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const uint8_t b = (i >= kCrcOffset && i < kCrcOffset + 4) ? 0 : bytes[i];
    crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
  }
  return crc ^ 0xFFFFFFFFu;
}

class Writer {
 public:
  void U8(uint8_t v) { bytes_.push_back(v); }
  void U16(uint16_t v) { Le(v, 2); }
  void U32(uint32_t v) { Le(v, 4); }
  void U64(uint64_t v) { Le(v, 8); }
  void Bytes(const void *p, size_t n) {
    const auto *b = static_cast<const uint8_t *>(p);
    bytes_.insert(bytes_.end(), b, b + n);
  }
  void Guid(const EFI_GUID &g) {
    U32(g.Data1);
    U16(g.Data2);
    U16(g.Data3);
    Bytes(g.Data4, 8);
  }
  void Time(const EFI_TIME &t) {
    U16(t.Year);
    U8(t.Month);
    U8(t.Day);
    U8(t.Hour);
    U8(t.Minute);
    U8(t.Second);
    U8(0);
    U32(t.Nanosecond);
    U16(static_cast<uint16_t>(t.TimeZone));
    U8(t.Daylight);
    U8(0);
  }
  // Overwrites bytes appended earlier and never grows the buffer, so the placeholder must already
  // be there.
  void PutU32At(size_t offset, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_[offset + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  void PutU64At(size_t offset, uint64_t v) {
    for (int i = 0; i < 8; ++i) bytes_[offset + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  std::vector<uint8_t> &bytes() { return bytes_; }

 private:
  void Le(uint64_t v, int n) {
    for (int i = 0; i < n; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  std::vector<uint8_t> bytes_;
};

// Cursor over bytes it does not own, so the vector must outlive it. The reads do not check for the
// end: a caller has to compare Left() with what it is about to read.
class Reader {
 public:
  Reader(const std::vector<uint8_t> &bytes, size_t offset) : bytes_(bytes), pos_(offset) {}
  size_t Left() const { return bytes_.size() - pos_; }
  size_t Position() const { return pos_; }
  uint8_t U8() { return bytes_[pos_++]; }
  uint16_t U16() { return static_cast<uint16_t>(Le(2)); }
  uint32_t U32() { return static_cast<uint32_t>(Le(4)); }
  uint64_t U64() { return Le(8); }
  EFI_GUID Guid() {
    EFI_GUID g;
    g.Data1 = U32();
    g.Data2 = U16();
    g.Data3 = U16();
    for (auto &b : g.Data4) b = U8();
    return g;
  }
  EFI_TIME Time() {
    EFI_TIME t{};
    t.Year = U16();
    t.Month = U8();
    t.Day = U8();
    t.Hour = U8();
    t.Minute = U8();
    t.Second = U8();
    U8();
    t.Nanosecond = U32();
    t.TimeZone = static_cast<int16_t>(U16());
    t.Daylight = U8();
    U8();
    return t;
  }

 private:
  uint64_t Le(int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<uint64_t>(bytes_[pos_++]) << (8 * i);
    return v;
  }
  const std::vector<uint8_t> &bytes_;
  size_t pos_;
};

// On failure the cursor and *v are left half way, so the caller must give up the whole file, as
// DecodeVariableFile does. The offset in the message is where the record starts, not where the
// problem was found.
bool DecodeRecord(Reader &r, Variable *v, std::string *problem) {
  const size_t start = r.Position();
  auto fail = [&](const char *what) {
    *problem = "variable record at offset " + std::to_string(start) + ": " + what;
    return false;
  };
  if (r.Left() < kVariableRecordOverhead) return fail("truncated header");
  v->attributes = r.U32();
  const uint32_t name_size = r.U32();
  const uint32_t data_size = r.U32();
  v->guid = r.Guid();
  constexpr uint32_t kAllowed =
      EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS |
      EFI_VARIABLE_HARDWARE_ERROR_RECORD;
  constexpr uint32_t kNeeded = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;
  // A record without the non-volatile bit is refused, so a file encoded from a list with volatile
  // variables in it could not be read back.
  if ((v->attributes & ~kAllowed) != 0 || (v->attributes & kNeeded) != kNeeded) return fail("bad attributes");
  if (name_size < 4 || name_size % 2 != 0) return fail("bad name size");
  if (data_size == 0) return fail("empty data");
  // Added in 64 bits: 0xFFFFFFFE + 4 would wrap to 2 in 32 bits and pass. This one test covers the
  // unchecked reads of name and data below.
  if (r.Left() < static_cast<uint64_t>(name_size) + data_size) return fail("runs past the end of the file");
  v->name.clear();
  // Stops before the terminator: a name size of 6 reads characters at i = 0 and 2 and leaves the
  // last two bytes for the NUL test below.
  for (uint32_t i = 0; i + 2 < name_size; i += 2) {
    const char16_t c = static_cast<char16_t>(r.U16());
    if (c == 0) return fail("NUL inside the name");
    v->name.push_back(c);
  }
  if (r.U16() != 0) return fail("name not terminated");
  v->data.resize(data_size);
  for (auto &b : v->data) b = r.U8();
  return true;
}

struct KeyOrder {
  bool operator()(const std::pair<EFI_GUID, std::u16string> &a, const std::pair<EFI_GUID, std::u16string> &b) const {
    int order = std::memcmp(&a.first, &b.first, sizeof(EFI_GUID));
    return order != 0 ? order < 0 : a.second < b.second;
  }
};

std::string ErrnoText() { return std::strerror(errno); }

// write may take just part of the buffer, so each round goes on from done. An interrupted call is
// repeated; a result of 0 counts as failure, which keeps the loop from spinning.
bool WriteAll(int fd, const std::vector<uint8_t> &bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// "vars" gives ".", "/vars" gives "/" and "/a/vars" gives "/a".
std::string DirectoryOf(const std::string &path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::vector<uint8_t> EncodeVariableFile(const StoredState &state) {
  Writer w;
  w.Bytes(kMagic, sizeof kMagic);
  w.U32(kVersion);
  w.U32(kHeaderSize);
  w.U64(0);  // file size, filled in below
  w.U32(0);  // CRC-32, filled in below
  w.U32(static_cast<uint32_t>(state.variables.size()));
  w.U64(static_cast<uint64_t>(state.clock.offset_seconds));
  w.U16(static_cast<uint16_t>(state.clock.time_zone));
  w.U8(state.clock.daylight);
  w.U8(state.clock.wakeup_enabled ? 1 : 0);
  w.U32(state.clock.high_monotonic_count);
  w.Time(state.clock.wakeup_time);
  for (const Variable &v : state.variables) {
    w.U32(v.attributes);
    w.U32(static_cast<uint32_t>((v.name.size() + 1) * 2));
    w.U32(static_cast<uint32_t>(v.data.size()));
    w.Guid(v.guid);
    for (char16_t c : v.name) w.U16(c);
    w.U16(0);
    w.Bytes(v.data.data(), v.data.size());
  }
  // The size goes in before the checksum, because the checksum covers it.
  w.PutU64At(16, w.bytes().size());
  w.PutU32At(kCrcOffset, Crc32(w.bytes()));
  return std::move(w.bytes());
}

bool DecodeVariableFile(const std::vector<uint8_t> &bytes, StoredState *state, std::string *problem) {
  if (bytes.size() < kHeaderSize) {
    *problem = "shorter than its header (" + std::to_string(bytes.size()) + " bytes)";
    return false;
  }
  if (std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
    *problem = "not a variable file (bad magic)";
    return false;
  }
  Reader r(bytes, sizeof kMagic);
  const uint32_t version = r.U32();
  const uint32_t header_size = r.U32();
  const uint64_t file_size = r.U64();
  const uint32_t crc = r.U32();
  const uint32_t count = r.U32();
  if (version != kVersion) {
    *problem = "unsupported version " + std::to_string(version);
    return false;
  }
  if (header_size != kHeaderSize) {
    *problem = "bad header size " + std::to_string(header_size);
    return false;
  }
  if (file_size != bytes.size()) {
    *problem = "size is " + std::to_string(bytes.size()) + " bytes, the header says " + std::to_string(file_size) +
               " (truncated?)";
    return false;
  }
  if (crc != Crc32(bytes)) {
    *problem = "checksum mismatch";
    return false;
  }

  // Built apart and moved to *state at the end, so a file refused half way leaves the caller's
  // state as it was.
  StoredState s;
  std::set<std::pair<EFI_GUID, std::u16string>, KeyOrder> seen;
  s.clock.offset_seconds = static_cast<int64_t>(r.U64());
  s.clock.time_zone = static_cast<int16_t>(r.U16());
  s.clock.daylight = r.U8();
  s.clock.wakeup_enabled = r.U8() != 0;
  s.clock.high_monotonic_count = r.U32();
  s.clock.wakeup_time = r.Time();
  // The count is not used to reserve memory. One that is too large ends at the first record that
  // does not fit; one that is too small leaves bytes over for the test after the loop.
  for (uint32_t i = 0; i < count; ++i) {
    Variable v;
    if (!DecodeRecord(r, &v, problem)) return false;
    if (!seen.emplace(v.guid, v.name).second) {
      *problem = "a variable is stored twice";
      return false;
    }
    s.variables.push_back(std::move(v));
  }
  if (r.Left() != 0) {
    *problem = std::to_string(r.Left()) + " bytes after the last record";
    return false;
  }
  *state = std::move(s);
  return true;
}

bool ReadVariableFile(const std::string &path, uint64_t store_capacity, StoredState *state, std::string *error) {
  // A write killed before its rename leaves only this behind; the file itself is whole.
  unlink((path + ".new").c_str());
  // The kind is checked before opening: opening a FIFO would wait for a writer.
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    // Only a missing file means an empty state. Any other stat failure is an error, so that a file
    // which cannot be reached is not mistaken for an empty one.
    if (errno == ENOENT) {
      *state = StoredState{};
      return true;
    }
    *error = "variable file " + path + ": cannot open: " + ErrnoText();
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    *error = "variable file " + path + ": not a regular file";
    return false;
  }
  // A record takes as many bytes in the file as StoredSize counts for it, so a full store gives
  // exactly this size: with a capacity of 65536 the limit is 65600.
  const uint64_t largest = kHeaderSize + store_capacity;
  if (static_cast<uint64_t>(st.st_size) > largest) {
    *error = "variable file " + path + ": " + std::to_string(st.st_size) + " bytes, more than a store of " +
             std::to_string(store_capacity) + " bytes can hold (at most " + std::to_string(largest) + ")";
    return false;
  }
  // If the name has become a FIFO since the stat, O_NONBLOCK keeps open from waiting for a writer,
  // and the fstat below refuses it.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *error = "variable file " + path + ": cannot open: " + ErrnoText();
    return false;
  }
  std::vector<uint8_t> bytes;
  // Checked again on what was opened: the name may have changed hands since.
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= largest;
  if (!ok) {
    *error = "variable file " + path + ": not a regular file of at most " + std::to_string(largest) + " bytes";
  } else {
    bytes.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (ok && done < bytes.size()) {
      const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        *error = "variable file " + path + ": cannot read: " + ErrnoText();
        ok = false;
      } else if (n == 0) {
        // The file shrank after the fstat; decoding then judges the shorter contents.
        bytes.resize(done);
        break;
      } else {
        done += static_cast<size_t>(n);
      }
    }
  }
  close(fd);
  if (!ok) return false;

  std::string problem;
  if (!DecodeVariableFile(bytes, state, &problem)) {
    *error = "variable file " + path + " is damaged: " + problem;
    return false;
  }
  return true;
}

bool WriteVariableFile(const std::string &path, const StoredState &state, std::string *error) {
  const std::string temporary = path + ".new";
  const std::vector<uint8_t> bytes = EncodeVariableFile(state);
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    *error = "variable file " + path + ": cannot create " + temporary + ": " + ErrnoText();
    return false;
  }
  // Flushed before the rename: otherwise a crash could leave the file's real name on contents that
  // never reached the disk.
  bool ok = WriteAll(fd, bytes) && fsync(fd) == 0;
  if (!ok) *error = "variable file " + path + ": cannot write " + temporary + ": " + ErrnoText();
  // close stands first in the condition so that the descriptor is released even after a failed
  // write, whose message is then kept.
  if (close(fd) != 0 && ok) {
    *error = "variable file " + path + ": cannot write " + temporary + ": " + ErrnoText();
    ok = false;
  }
  if (ok && rename(temporary.c_str(), path.c_str()) != 0) {
    *error = "variable file " + path + ": cannot replace it: " + ErrnoText();
    ok = false;
  }
  if (!ok) {
    unlink(temporary.c_str());
    return false;
  }
  // Make the rename itself durable; the data is already safe in either name.
  const int dir = open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A failure to open or flush the directory does not change the result, since the rename has
  // already put the new file in place.
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

}  // namespace host::runtime
