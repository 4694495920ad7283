/*
 * Turns the text of a machine description, one setting per line, into a MachineDescription.
 * LoadMachineDescription reads the file and hands its text to ParseMachineDescription, which cuts
 * it into lines, has SplitWords break each into words, and passes any line with words to one
 * Parser. The first word picks a handler, which checks the remaining words and writes into the
 * shared output structure. Parsing stops at the first bad line: the handlers only fill a problem
 * text, and the outer loop puts the file name and line number in front of it. File names are
 * joined to a base folder but not opened here, so a missing image does not show up at this stage.
 */
#include "host/machine_description.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "host/ucs2_text.h"

namespace host {

namespace {

// Upper bounds for the console size, checked in Console and also printed in its message.
// ParseNumber reads at most four characters, so a limit above 9999 could not be reached.
constexpr int kMaxColumns = 400;
constexpr int kMaxRows = 200;

// Splits a line into words: blanks separate them, double quotes hold blanks in one,
// '#' outside quotes ends the line.
bool SplitWords(std::string_view line, std::vector<std::string> *words, std::string *problem) {
  // The caller's vector is emptied first, so no words of an earlier line remain. An empty or blank
  // line succeeds with no words.
  words->clear();
  size_t i = 0;
  while (i < line.size()) {
    // A carriage return counts as a blank, so lines ending in CR LF give the same words as lines
    // ending in LF.
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
      ++i;
      continue;
    }
    // This test runs only where a word would begin. In `disk a#b #c` the second word is `a#b`, and
    // the text from `#c` on is dropped.
    if (line[i] == '#') break;
    std::string word;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
      // Quotes may open in the middle of a word, and the quoted part is joined to what surrounds
      // it: `label="My Disk"` becomes the single word `label=My Disk`. There is no escape for a
      // quote inside quotes. A bare `""` gives an empty word, which is why the handlers test for
      // empty values as well as for missing ones.
      if (line[i] == '"') {
        size_t close = line.find('"', i + 1);
        if (close == std::string_view::npos) {
          *problem = "unterminated quote";
          return false;
        }
        word.append(line.substr(i + 1, close - i - 1));
        i = close + 1;
      } else {
        word.push_back(line[i++]);
      }
    }
    words->push_back(std::move(word));
  }
  return true;
}

// The file name a volume's driver has when the description gives none.
constexpr char kDefaultDriverFile[] = "4C1A7E52-93B0-4D6F-A127-5E803CD4169B";

// A GUID in its text form (8-4-4-4-12 hexadecimal digits) to its stored form.
bool ParseGuid(std::string_view text, std::array<uint8_t, 16> *guid) {
  // The length is tested first, so the fixed positions that follow are always within the text.
  if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') return false;
  std::string digits;
  // Dropping the four dashes leaves 32 digits, so byte i is simply the pair at 2 * i. Each digit
  // is checked here because std::stoi would throw on a pair that is not hexadecimal.
  for (size_t i = 0; i < text.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) continue;
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    digits.push_back(text[i]);
  }
  uint8_t bytes[16];
  for (int i = 0; i < 16; ++i) bytes[i] = static_cast<uint8_t>(std::stoi(digits.substr(2 * i, 2), nullptr, 16));
  // The first three groups are stored little-endian.
  const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  // Text starting 00112233-4455-6677-8899 is stored as 33 22 11 00 55 44 77 66 88 99; the last
  // eight bytes keep their text order.
  for (int i = 0; i < 16; ++i) (*guid)[i] = bytes[order[i]];
  return true;
}

// Reads a whole decimal number of at most four characters, which rules out overflow. A minus sign
// is accepted, so callers must check the range themselves. On failure *value may already have
// changed: `80x` stores 80 and then returns false because of the character left over.
bool ParseNumber(std::string_view text, int *value) {
  if (text.empty() || text.size() > 4) return false;
  auto [end, result] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return result == std::errc() && end == text.data() + text.size();
}

// Keeps what must last from one line to the next: the output, the base folder and the settings
// already seen. One parser serves one description, since a second text would be checked against
// the first one's settings. It does not own the output, which must outlive it.
class Parser {
 public:
  Parser(const std::string &file_name, const std::filesystem::path &base, MachineDescription *out)
      : base_(base), out_(out) {
    out_->file_name = file_name;
  }

  // One line's words; false with *problem set when they are not a valid setting.
  bool Line(int line, const std::vector<std::string> &words, std::string *problem) {
    // Stored before any handler runs, because the handlers and Once take the line number from this
    // member.
    line_ = line;
    // Needs at least one word; ParseMachineDescription skips lines that have none.
    const std::string &key = words[0];
    std::vector<std::string> values(words.begin() + 1, words.end());
    // Once runs before the handler, so a repeated setting is reported as a repeat even when its
    // value is also wrong. Settings without this check, such as volume and disk, may appear many
    // times and are appended in the order of the text.
    if (key == "console") return Once(key, problem) && Console(values, problem);
    if (key == "variables") return Once(key, problem) && OneFile(key, values, &out_->variable_file, problem);
    if (key == "keys") return Once(key, problem) && OneFile(key, values, &out_->key_script, problem);
    if (key == "pointer") {
      if (!Once(key, problem)) return false;
      if (!values.empty()) {
        *problem = "'pointer' takes no value";
        return false;
      }
      out_->pointer = true;
      return true;
    }
    if (key == "volume") return Volume(values, problem);
    if (key == "disk") return Disk(values, problem);
    if (key == "driver") {
      MachineDescription::Driver driver;
      driver.line = line;
      if (!OneFile(key, values, &driver.image, problem)) return false;
      out_->drivers.push_back(driver);
      return true;
    }
    if (key == "boot") return Once(key, problem) && Boot(values, problem);
    if (key == "network") return Network(values, problem);
    if (key == "firmware-volume") return FirmwareVolume(values, problem);
    if (key == "hob") return HandOffBlock(values, problem);
    if (key == "pci") return Once(key, problem) && Pci(values, problem);
    if (key == "cpu-io") {
      if (!values.empty()) {
        *problem = "'cpu-io' takes no value";
        return false;
      }
      out_->cpu_io = true;
      return Once(key, problem);
    }
    if (key == "smbios") return Smbios(values, problem);
    if (key == "serial") return Serial(values, problem);
    *problem = "unknown setting '" + key + "'";
    return false;
  }

 private:
  bool Once(const std::string &key, std::string *problem) {
    auto [entry, added] = first_line_.emplace(key, line_);
    if (added) return true;
    *problem = "'" + key + "' is given twice (first on line " + std::to_string(entry->second) + ")";
    return false;
  }

  // Makes a relative name relative to the base folder rather than to the process's working
  // directory. The result is still relative if the base is.
  std::filesystem::path Resolve(const std::string &name) const {
    std::filesystem::path path(name);
    return path.is_absolute() ? path : base_ / path;
  }

  bool OneFile(const std::string &key, const std::vector<std::string> &values, std::filesystem::path *file,
               std::string *problem) {
    // An empty name must be refused, since joining it to the base would yield the folder itself.
    if (values.size() != 1 || values[0].empty()) {
      *problem = "'" + key + "' takes one file name";
      return false;
    }
    *file = Resolve(values[0]);
    return true;
  }

  bool Console(const std::vector<std::string> &values, std::string *problem) {
    if (values.size() != 1) {
      *problem = "'console' takes one size, COLUMNSxROWS";
      return false;
    }
    std::string_view size = values[0];
    size_t x = size.find('x');
    int columns = 0, rows = 0;
    // The test for a missing 'x' has to come first, as the pieces are cut at that position.
    // `80x25` gives 80 and 25, while `80x25x2` fails because ParseNumber does not accept `25x2`.
    if (x == std::string_view::npos || !ParseNumber(size.substr(0, x), &columns) ||
        !ParseNumber(size.substr(x + 1), &rows)) {
      *problem = "console size '" + values[0] + "' is not COLUMNSxROWS";
      return false;
    }
    // Also turns away the negative numbers that ParseNumber lets through.
    if (columns < 80 || rows < 25 || columns > kMaxColumns || rows > kMaxRows) {
      *problem = "console size " + values[0] + " is outside 80x25 to " + std::to_string(kMaxColumns) + "x" +
                 std::to_string(kMaxRows);
      return false;
    }
    out_->columns = columns;
    out_->rows = rows;
    return true;
  }

  bool Volume(const std::vector<std::string> &values, std::string *problem) {
    if (values.empty() || values[0].empty()) {
      *problem = "'volume' needs a folder";
      return false;
    }
    // Built locally and appended only after every option has passed, so a rejected line adds no
    // half-filled volume.
    MachineDescription::Volume volume;
    volume.line = line_;
    volume.folder = Resolve(values[0]);
    for (size_t i = 1; i < values.size(); ++i) {
      const std::string &option = values[i];
      if (option == "read-only") {
        volume.read_only = true;
      } else if (option.rfind("label=", 0) == 0) {
        // The label starts after the six characters of `label=`. It is converted here so that text
        // which does not fit is reported with its line number.
        if (!Utf8ToUcs2(option.substr(6), &volume.label)) {
          *problem = "volume label '" + option.substr(6) + "' is not UTF-8 text UEFI can hold";
          return false;
        }
      } else {
        *problem = "volume option '" + option + "' is neither read-only nor label=TEXT";
        return false;
      }
    }
    out_->volumes.push_back(std::move(volume));
    return true;
  }

  bool FirmwareVolume(const std::vector<std::string> &values, std::string *problem) {
    if (values.empty() || values[0].empty()) {
      *problem = "'firmware-volume' needs a volume file";
      return false;
    }
    MachineDescription::FirmwareVolume volume;
    volume.line = line_;
    volume.file = Resolve(values[0]);
    bool file_given = false;
    for (size_t i = 1; i < values.size(); ++i) {
      const std::string &option = values[i];
      // The length test rejects a bare `driver=`, which then falls through to the general option
      // error.
      if (option.rfind("driver=", 0) == 0 && option.size() > 7) {
        volume.driver = Resolve(option.substr(7));
      } else if (option.rfind("file=", 0) == 0) {
        if (!ParseGuid(option.substr(5), &volume.driver_file)) {
          *problem = "firmware-volume file '" + option.substr(5) + "' is not a GUID";
          return false;
        }
        file_given = true;
      } else {
        *problem = "firmware-volume option '" + option + "' is neither driver=FILE nor file=GUID";
        return false;
      }
    }
    // Checked after the loop so that file= and driver= may come in either order.
    if (file_given && volume.driver.empty()) {
      *problem = "firmware-volume file=GUID names the file of a driver=FILE";
      return false;
    }
    // The result can be ignored because the constant is a well-formed GUID. The default is filled
    // in even when no driver was named.
    if (!file_given) ParseGuid(kDefaultDriverFile, &volume.driver_file);
    out_->firmware_volumes.push_back(std::move(volume));
    return true;
  }

  bool HandOffBlock(const std::vector<std::string> &values, std::string *problem) {
    MachineDescription::HandOffBlock block;
    block.line = line_;
    // The count is tested first, which keeps values[0] and values[1] from being read when they do
    // not exist.
    if (values.size() != 2 || !ParseGuid(values[0], &block.name) || values[1].empty()) {
      *problem = "'hob' takes a GUID and a data file";
      return false;
    }
    block.data = Resolve(values[1]);
    out_->hand_off_blocks.push_back(std::move(block));
    return true;
  }

  bool Serial(const std::vector<std::string> &values, std::string *problem) {
    MachineDescription::Serial port;
    port.line = line_;
    SerialSettings &settings = port.settings;
    if (values.empty() || (values[0] != "loopback" && values[0] != "pty")) {
      *problem = "'serial' takes loopback or pty, then its settings";
      return false;
    }
    // Settled before the options are read, because link= is accepted only for a pty.
    settings.line = values[0] == "pty" ? SerialSettings::Line::kPty : SerialSettings::Line::kLoopback;
    // Accepts only a whole unsigned number within low and high. A sign, trailing characters or a
    // value too large for 64 bits all make it fail.
    auto number = [](std::string_view text, uint64_t low, uint64_t high, uint64_t *value) {
      auto [end, result] = std::from_chars(text.data(), text.data() + text.size(), *value);
      return !text.empty() && result == std::errc() && end == text.data() + text.size() && *value >= low &&
             *value <= high;
    };
    for (size_t i = 1; i < values.size(); ++i) {
      const std::string &option = values[i];
      size_t equals = option.find('=');
      // The split is at the first '=', so a link path may itself contain one: `link=a=b` gives the
      // value `a=b`. Without '=' the name is the whole option and the value is empty.
      std::string name = option.substr(0, equals), value = equals == std::string::npos ? "" : option.substr(equals + 1);
      uint64_t n = 0;
      bool good = equals != std::string::npos;
      // An option without '=' skips the name tests and goes straight to the shared error below.
      if (!good) {
      } else if (name == "baud") {
        // The range test comes first, so IsSupportedBaudRate sees only rates from 1 to 115200.
        // Here and in the branches below the setting is assigned even when the value is bad; that
        // does no harm, because the port is local and is dropped on error.
        good = number(value, 1, 115200, &n) && SerialPort::IsSupportedBaudRate(n);
        settings.baud_rate = n;
      } else if (name == "data") {
        good = number(value, 5, 8, &n);
        settings.data_bits = static_cast<uint32_t>(n);
      } else if (name == "parity") {
        // The order must match EFI_PARITY_TYPE, whose values run on from NoParity: `odd` is at
        // index 2, and NoParity + 2 is OddParity.
        const char *names[] = {"none", "even", "odd", "mark", "space"};
        good = false;
        for (int k = 0; k < 5; ++k)
          if (value == names[k]) {
            settings.parity = static_cast<EFI_PARITY_TYPE>(NoParity + k);
            good = true;
          }
      } else if (name == "stop") {
        good = value == "1" || value == "1.5" || value == "2";
        // Anything other than 1 or 2 lands on OneFiveStopBits, which is right only because the
        // line above has already marked values other than 1.5 as bad.
        settings.stop_bits = value == "1" ? OneStopBit : value == "2" ? TwoStopBits : OneFiveStopBits;
      } else if (name == "fifo") {
        good = number(value, 1, 64, &n);
        settings.fifo_depth = static_cast<uint32_t>(n);
      } else if (name == "timeout") {
        good = number(value, 1, 100000000, &n);
        settings.timeout_us = static_cast<uint32_t>(n);
      } else if (name == "link" && settings.line == SerialSettings::Line::kPty) {
        good = !value.empty();
        settings.link = Resolve(value);
      } else {
        good = false;
      }
      if (!good) {
        *problem = "serial option '" + option +
                   "' is none of baud=RATE (50 to 115200), data=5-8, parity=none|even|odd|mark|space, stop=1|1.5|2, "
                   "fifo=1-64, timeout=MICROSECONDS, link=PATH (pty)";
        return false;
      }
    }
    out_->serial_ports.push_back(std::move(port));
    return true;
  }

  // "host" and "none" stand alone; dump files may be given twice (a 2.x and a 3.0 one).
  bool Smbios(const std::vector<std::string> &values, std::string *problem) {
    using Kind = MachineDescription::Smbios::Kind;
    if (values.size() != 1 || values[0].empty()) {
      *problem = "'smbios' takes host, none or a dump file";
      return false;
    }
    MachineDescription::Smbios source;
    source.line = line_;
    // These two words are taken before file names, so a dump file actually called `host` has to be
    // written as `./host`.
    if (values[0] == "host") {
      source.kind = Kind::kHost;
    } else if (values[0] == "none") {
      source.kind = Kind::kNone;
    } else {
      source.kind = Kind::kDump;
      source.dump = Resolve(values[0]);
    }
    std::vector<MachineDescription::Smbios> &all = out_->smbios;
    // A source is accepted if it is the first, or if it is a dump following exactly one dump. A
    // dump after `host`, or a third dump, is refused. When this is false the list has at least one
    // entry, so the message can use all[0].
    bool alone = all.empty() || (source.kind == Kind::kDump && all.size() == 1 && all[0].kind == Kind::kDump);
    if (!alone) {
      *problem = "'smbios' is given again (first on line " + std::to_string(all[0].line) +
                 "); only two dump files may be combined";
      return false;
    }
    all.push_back(std::move(source));
    return true;
  }

  bool Pci(const std::vector<std::string> &values, std::string *problem) {
    out_->pci.line = line_;
    if (values.size() == 1 && values[0] == "host") {
      out_->pci.source = MachineDescription::Pci::Source::kHost;
      return true;
    }
    // Both the word `saved` and a file name that is not empty are required; any other form reaches
    // the error below.
    if (values.size() == 2 && values[0] == "saved" && !values[1].empty()) {
      out_->pci.source = MachineDescription::Pci::Source::kSaved;
      out_->pci.images = Resolve(values[1]);
      return true;
    }
    *problem = "'pci' takes 'host' or 'saved FILE'";
    return false;
  }

  bool Disk(const std::vector<std::string> &values, std::string *problem) {
    if (values.empty() || values[0].empty()) {
      *problem = "'disk' needs an image file";
      return false;
    }
    MachineDescription::Disk disk;
    disk.line = line_;
    disk.image = Resolve(values[0]);
    for (size_t i = 1; i < values.size(); ++i) {
      // read-only is the only option, and repeating it has no further effect.
      if (values[i] != "read-only") {
        *problem = "disk option '" + values[i] + "' is not read-only";
        return false;
      }
      disk.read_only = true;
    }
    out_->disks.push_back(std::move(disk));
    return true;
  }

  bool Network(const std::vector<std::string> &values, std::string *problem) {
    MachineDescription::Network card;
    card.line = line_;
    // Index of the first option, which depends on the kind: 2 after `switch NAME`, 3 after `tap
    // NAMESPACE DEVICE`.
    size_t options = 0;
    if (values.size() >= 2 && values[0] == "switch") {
      card.kind = MachineDescription::Network::Kind::kSwitch;
      card.switch_name = values[1];
      options = 2;
    } else if (values.size() >= 3 && values[0] == "tap") {
      card.kind = MachineDescription::Network::Kind::kTap;
      card.netns = values[1];
      card.device = values[2];
      options = 3;
    } else {
      *problem = "'network' takes 'switch NAME' or 'tap NAMESPACE DEVICE'";
      return false;
    }
    for (size_t i = options; i < values.size(); ++i) {
      const std::string &option = values[i];
      if (option.rfind("mac=", 0) == 0) {
        if (!ParseMac(option.substr(4), &card.mac)) {
          *problem = "network mac '" + option.substr(4) + "' is not six hexadecimal pairs joined by ':'";
          return false;
        }
        // The lowest bit of the first byte marks a group address, which a card cannot have as its
        // own: 01:... is refused, 02:... is accepted.
        if (card.mac[0] & 1) {
          *problem = "network mac '" + option.substr(4) + "' is a multicast address";
          return false;
        }
        // Records that the address came from the description, so that it can be told apart from
        // one that was never set.
        card.mac_given = true;
      } else if (option.rfind("mtu=", 0) == 0) {
        int mtu = 0;
        // The largest MTU allowed has four digits, so it fits what ParseNumber reads.
        if (!ParseNumber(option.substr(4), &mtu) || mtu < 576 || mtu > 9000) {
          *problem = "network mtu '" + option.substr(4) + "' is not a number from 576 to 9000";
          return false;
        }
        card.mtu = static_cast<uint32_t>(mtu);
      } else {
        *problem = "network option '" + option + "' is neither mac=ADDRESS nor mtu=N";
        return false;
      }
    }
    out_->networks.push_back(std::move(card));
    return true;
  }

  // Pair i starts at i * 3 and its colon stands just before it, so pair 1 is at positions 3 and 4
  // with the colon at 2. The length of 17 keeps every index in range. Digits of either case work:
  // `2a` becomes 2 * 16 + 10 = 42.
  static bool ParseMac(const std::string &text, std::array<uint8_t, 6> *mac) {
    if (text.size() != 17) return false;
    for (size_t i = 0; i < 6; ++i) {
      if (i > 0 && text[i * 3 - 1] != ':') return false;
      unsigned value = 0;
      for (size_t j = 0; j < 2; ++j) {
        char c = text[i * 3 + j];
        unsigned digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return false;
        value = value * 16 + digit;
      }
      (*mac)[i] = static_cast<uint8_t>(value);
    }
    return true;
  }

  bool Boot(const std::vector<std::string> &values, std::string *problem) {
    if (values.empty() || values[0].empty()) {
      *problem = "'boot' needs an image file";
      return false;
    }
    MachineDescription::Boot boot;
    boot.line = line_;
    boot.image = Resolve(values[0]);
    // The words after the image are kept as they are, in order and without being resolved as
    // paths. A quoted argument with blanks remains one argument.
    boot.arguments.assign(values.begin() + 1, values.end());
    out_->boot = std::move(boot);
    return true;
  }

  std::filesystem::path base_;
  MachineDescription *out_;
  int line_ = 0;
  // Maps each setting that may appear once to the line where it was first given.
  std::map<std::string, int> first_line_;
};

}  // namespace

bool ParseMachineDescription(std::string_view text, const std::string &file_name,
                             const std::filesystem::path &base_folder, MachineDescription *out, std::string *error) {
  *out = MachineDescription{};
  // The output is reset before this point because the constructor already writes the file name
  // into it. On failure it keeps the settings of the lines before the bad one, so callers should
  // use it only when the result is true.
  Parser parser(file_name, base_folder, out);
  int line_number = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // The last line needs no newline. Start then moves one past the end of the text, which ends
    // the loop.
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++line_number;
    std::vector<std::string> words;
    std::string problem;
    // The words are tested for emptiness before Line is called, as Line reads words[0]. Both calls
    // fill the same problem text, giving messages such as `NAME:3: unterminated quote`.
    if (!SplitWords(line, &words, &problem) || (!words.empty() && !parser.Line(line_number, words, &problem))) {
      *error = file_name + ":" + std::to_string(line_number) + ": " + problem;
      return false;
    }
  }
  return true;
}

// Relative names in the description are taken from the folder of the description file itself. If
// the file cannot be opened, *out is left untouched. An empty file is valid and gives a
// description with default settings.
bool LoadMachineDescription(const std::filesystem::path &file, MachineDescription *out, std::string *error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    *error = file.string() + ": " + std::strerror(errno);
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::filesystem::path base = file.parent_path();
  // A bare file name has no parent path, so the current folder is named explicitly.
  if (base.empty()) base = ".";
  return ParseMachineDescription(text.str(), file.string(), base, out, error);
}

}  // namespace host
