// Configuration images: saved dumps in lspci's form, and the host's own from sysfs.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>
#include <tuple>

#include "host/pci.h"

namespace host {

namespace {

// The value 0 to 15 of a digit in either case, or -1, which HexField takes as the end of a field.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Hexadecimal digits from text[*at] up to a character not a digit; false when none or more
// than max_digits.
bool HexField(const std::string &text, size_t *at, size_t max_digits, uint32_t *value) {
  size_t start = *at;
  *value = 0;
  while (*at < text.size() && HexDigit(text[*at]) >= 0) {
    // Checked before the digit is taken, so a field of exactly max_digits passes and one more
    // digit fails. With the limits used here, at most 8, the value cannot overflow 32 bits.
    if (*at - start == max_digits) return false;
    *value = *value * 16 + static_cast<uint32_t>(HexDigit(text[*at]));
    ++*at;
  }
  return *at > start;
}

// "[DDDD:]BB:DD.F" at the start of a line, followed by a blank or the line's end.
bool ParseAddress(const std::string &line, PciFunctionImage *image) {
  uint32_t parts[3];  // [domain,] bus, device
  size_t count = 0, at = 0;
  // Reads two or three fields split by ':' until a '.' ends the list. "0000:00:1f.3" gives parts
  // 0, 0, 0x1f and count 3; "00:1f.3" gives 0, 0x1f and count 2. A byte line such as "10: 86 80"
  // fails at the blank after the colon, which lets the caller try it as bytes.
  for (;;) {
    if (count == 3 || !HexField(line, &at, count == 0 ? 8 : 2, &parts[count])) return false;
    ++count;
    if (at >= line.size()) return false;
    if (line[at++] == '.') break;
    if (line[at - 1] != ':') return false;
  }
  uint32_t function = 0;
  if (count < 2 || !HexField(line, &at, 1, &function)) return false;
  if (at < line.size() && line[at] != ' ' && line[at] != '\t') return false;
  // Bus and device are counted from the end, since the domain may be absent; without one the
  // segment is 0.
  uint32_t segment = count == 3 ? parts[0] : 0, bus = parts[count - 2], device = parts[count - 1];
  if (segment > 0xFFFF || bus > 0xFF || device > 0x1F || function > 7) return false;
  // image is written only once the whole address has passed, so a failed parse leaves it as it
  // was.
  image->segment = segment;
  image->bus = static_cast<uint8_t>(bus);
  image->device = static_cast<uint8_t>(device);
  image->function = static_cast<uint8_t>(function);
  return true;
}

// "OFF: hh hh ..." into image; false with *problem.
bool ParseBytes(const std::string &line, PciFunctionImage *image, std::string *problem) {
  size_t at = 0;
  uint32_t offset = 0;
  // Three digits reach 0xFFF at most, the last offset of the space.
  if (!HexField(line, &at, 3, &offset) || at >= line.size() || line[at] != ':') {
    *problem = "neither a function's address nor a line of bytes";
    return false;
  }
  ++at;
  size_t count = 0;
  for (;;) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    if (at >= line.size()) break;
    uint32_t byte = 0;
    size_t start = at;
    // HexField accepts one digit as well, so the length is checked apart: "8" is refused, "08" is
    // taken.
    if (!HexField(line, &at, 2, &byte) || at - start != 2 || (at < line.size() && line[at] != ' ')) {
      *problem = "a byte is not two hexadecimal digits";
      return false;
    }
    // A row at FF8 may hold 8 bytes; the ninth would land on 0x1000, past the array.
    if (offset + count >= kPciConfigSize) {
      *problem = "bytes past offset 0xFFF";
      return false;
    }
    image->bytes[offset + count] = static_cast<uint8_t>(byte);
    ++count;
  }
  if (count == 0) {
    *problem = "a line of bytes holds none";
    return false;
  }
  // The highest end seen counts, so rows may come in any order; bytes in gaps between them stay 0.
  image->length = std::max(image->length, static_cast<size_t>(offset + count));
  return true;
}

bool SameAddress(const PciFunctionImage &a, const PciFunctionImage &b) {
  return a.segment == b.segment && a.bus == b.bus && a.device == b.device && a.function == b.function;
}

}  // namespace

bool ParseSavedPciImages(const std::string &text, const std::string &file_name, std::vector<PciFunctionImage> *out,
                         std::string *error) {
  out->clear();
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  bool open = false;
  while (std::getline(lines, line)) {
    ++number;
    // getline leaves the carriage return of a CRLF file on the line, where it would fail the byte
    // check.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string where = file_name + ":" + std::to_string(number) + ": ";
    bool blank = std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
    if (blank) continue;
    PciFunctionImage image;
    if (line[0] != ' ' && line[0] != '\t' && ParseAddress(line, &image)) {
      for (const PciFunctionImage &earlier : *out) {
        if (SameAddress(earlier, image)) {
          *error = where + "the function is given twice";
          return false;
        }
      }
      out->push_back(image);
      open = true;
      continue;
    }
    // lspci -v and -vv lines between the address and the bytes are indented.
    if (line[0] == '\t') continue;
    std::string problem;
    // open says that out->back() exists; without it the bytes would have no function to go to.
    if (!open) {
      *error = where + "bytes before any function's address";
      return false;
    }
    if (!ParseBytes(line, &out->back(), &problem)) {
      *error = where + problem;
      return false;
    }
  }
  // Checked after the last line, since a function's bytes are spread over several rows: four rows
  // of 16 just reach 0x40.
  for (const PciFunctionImage &image : *out) {
    if (image.length < 0x40) {
      *error = file_name + ": function " + std::to_string(image.bus) + ":" + std::to_string(image.device) + "." +
               std::to_string(image.function) + " has fewer than the 64 bytes of a header";
      return false;
    }
  }
  return true;
}

bool LoadSavedPciImages(const std::filesystem::path &file, std::vector<PciFunctionImage> *out, std::string *error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    *error = file.string() + ": " + std::strerror(errno);
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  return ParseSavedPciImages(text.str(), file.string(), out, error);
}

bool ReadHostPciImages(const std::filesystem::path &sysfs_devices, std::vector<PciFunctionImage> *out,
                       std::string *error) {
  out->clear();
  std::error_code failure;
  std::filesystem::directory_iterator entries(sysfs_devices, failure);
  if (failure) {
    *error = sysfs_devices.string() + ": " + failure.message();
    return false;
  }
  for (const std::filesystem::directory_entry &entry : entries) {
    PciFunctionImage image;
    // Entry names have the form "0000:00:1f.3"; anything else is passed over, as are functions
    // whose config cannot be opened or gives fewer than 64 bytes.
    if (!ParseAddress(entry.path().filename().string(), &image)) continue;
    std::ifstream in(entry.path() / "config", std::ios::binary);
    if (!in) continue;
    in.read(reinterpret_cast<char *>(image.bytes.data()), kPciConfigSize);
    image.length = static_cast<size_t>(in.gcount());
    if (image.length < 0x40) continue;
    out->push_back(image);
  }
  // Directory order is unspecified; sorting by address makes the result the same from run to run.
  std::sort(out->begin(), out->end(), [](const PciFunctionImage &a, const PciFunctionImage &b) {
    return std::tie(a.segment, a.bus, a.device, a.function) < std::tie(b.segment, b.bus, b.device, b.function);
  });
  return true;
}

}  // namespace host
