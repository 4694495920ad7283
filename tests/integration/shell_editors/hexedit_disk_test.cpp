// hexedit on the blocks of a raw disk image, checked with xxd of the image afterwards;
// the arguments it refuses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>

#include "edit_session.h"

namespace {

using efi_test::Lines;
using efi_test::OutputOf;

constexpr size_t kBlockSize = 512;
// 64 blocks of 512 bytes are 32768 bytes in all, numbered 0 to 0x3F.
constexpr size_t kBlocks = 64;

// xxd -p of Length bytes of the file from Offset, as bytes.
std::vector<uint8_t> Xxd(const std::filesystem::path &File, size_t Offset, size_t Length) {
  // The single quotes keep a path with blanks in one piece for the shell that popen starts.
  std::string command = "xxd -p -s " + std::to_string(Offset) + " -l " + std::to_string(Length) + " '" +
                        File.string() + "'";
  std::vector<uint8_t> bytes;
  FILE *pipe = popen(command.c_str(), "r");
  // An empty result makes the caller's comparison fail, so a pipe that cannot be opened does not
  // pass unnoticed.
  if (pipe == nullptr) return bytes;
  std::string digits;
  // xxd -p breaks its output into lines; keeping only the hexadecimal digits drops the line ends.
  // The int lets EOF be told apart from every character.
  for (int c; (c = fgetc(pipe)) != EOF;)
    if (std::isxdigit(c)) digits.push_back(static_cast<char>(c));
  pclose(pipe);
  // Two digits make a byte, so "41" becomes 0x41.
  for (size_t i = 0; i + 1 < digits.size(); i += 2) bytes.push_back(std::stoi(digits.substr(i, 2), nullptr, 16));
  return bytes;
}

// 512 * 7 is a multiple of 256, so without the block number every block would look the same. With
// it, block n starts with the byte n: offset 512 gives 3584 + 1, whose low byte is 1. A block
// written to the wrong place therefore shows.
uint8_t Pattern(size_t At) { return static_cast<uint8_t>((At * 7 + At / kBlockSize) & 0xFF); }

class HexeditDisk : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time from sharing an image.
    image_ = std::filesystem::temp_directory_path() / ("hexedit-" + std::to_string(getpid()) + ".img");
    std::ofstream out(image_, std::ios::binary);
    for (size_t i = 0; i < kBlockSize * kBlocks; ++i) out.put(static_cast<char>(Pattern(i)));
    // Closed here so that all bytes are in the file before the machine is given the image.
    out.close();
    host::TestMachineOptions options = edit_test::EditorMachine();
    options.disks = {image_};
    machine_ = std::make_unique<host::TestMachine>(options);
    // A fatal failure in SetUp skips the test's body, but TearDown still runs and removes the
    // image.
    ASSERT_TRUE(machine_->ok()) << machine_->error();
  }
  void TearDown() override {
    // The machine goes first, so the image is not removed while a machine still has it as its
    // disk.
    machine_.reset();
    std::filesystem::remove(image_);
  }
  // The bytes SetUp wrote at this range, computed again from Pattern rather than read from the
  // image.
  std::vector<uint8_t> Original(size_t Offset, size_t Length) {
    std::vector<uint8_t> bytes;
    for (size_t i = Offset; i < Offset + Length; ++i) bytes.push_back(Pattern(i));
    return bytes;
  }
  std::filesystem::path image_;
  std::unique_ptr<host::TestMachine> machine_;
};

// Saving to a disk asks for a confirmation first, so the "y" is sent only once that question is on
// the screen. The status is read after the shell's prompt is back.
constexpr char kSaveDiskAndExit[] =
    "{ctrl-s}{noenter}\n{wait \"Dangerous to save disk/mem buffer\"}y{noenter}\n{ctrl-q}{noenter}\n"
    "{wait \"FS0:\\\\> \"}echo %lasterror%\n";

// Opens one block from block 2. Right moves to byte 1, and the four digits typed fill two bytes:
// 0x41 at offset 1025 and 0x42 at 1026. The whole image is compared, so a write outside the block
// would fail the test as well.
TEST_F(HexeditDisk, EditsABlockInPlace) {
  efi_test::ShellSession session = edit_test::RunEditor(
      *machine_, std::string("map -r\nhexedit -d blk0 2 1\n{wait \"Lines Read\"}{right}4142") + kSaveDiskAndExit);
  std::vector<uint8_t> expected = Original(0, kBlocks * kBlockSize);
  expected[2 * kBlockSize + 1] = 0x41;
  expected[2 * kBlockSize + 2] = 0x42;
  EXPECT_EQ(Xxd(image_, 0, kBlocks * kBlockSize), expected) << session.transcript;
  EXPECT_EQ(OutputOf(session, "echo %lasterror%"), Lines{"0x0"});
}

// 3E is the highest start accepted for a size of 1; the refused arguments further down cover the
// values past it. "blk0" and the 19 blanks make a name field of 23 columns.
TEST_F(HexeditDisk, TitleShowsTheRange) {
  efi_test::ShellSession session =
      edit_test::RunEditor(*machine_, "map -r\nhexedit -d blk0 3E 1\n{wait \"Lines Read\"}{noenter}");
  ASSERT_EQ(session.screen.size(), 25u) << session.transcript;
  EXPECT_EQ(session.screen[0], "UEFI HEXEDIT blk0" + std::string(19, ' ') + "Offset 3E | Size 1");
}

// The cut leaves 511 bytes and the two pastes make 513. The editor reports the changed length and
// then still saves, so the byte pushed past the block's end must not appear in block 2.
TEST_F(HexeditDisk, PasteKeepsTheFixedSize) {
  // Cut byte 0, paste it twice: one byte longer; the save writes the block only.
  efi_test::ShellSession session = edit_test::RunEditor(
      *machine_, std::string("map -r\nhexedit -d blk0 1 1\n{wait \"Lines Read\"}{ctrl-t}{ctrl-d}{ctrl-x}{ctrl-v}{ctrl-v}"
                             "{noenter}\n{wait \"Disk/Mem Buffer Length should not be changed\"}") +
                     kSaveDiskAndExit);
  std::vector<uint8_t> expected = Original(0, kBlocks * kBlockSize);
  std::vector<uint8_t> block = Original(kBlockSize, kBlockSize);
  // Block 1 begins 1, 8, 15; with its first byte doubled it begins 1, 1, 8, 15. The resize then
  // drops the old last byte, which gives what the save should have written.
  block.insert(block.begin(), block[0]);
  block.resize(kBlockSize);
  std::copy(block.begin(), block.end(), expected.begin() + kBlockSize);
  EXPECT_EQ(Xxd(image_, 0, kBlocks * kBlockSize), expected) << session.transcript;
}

// With nothing changed there is neither a save nor a question: Ctrl-Q goes straight back to the
// prompt with status 0x0.
TEST_F(HexeditDisk, UnmodifiedExitWritesNothing) {
  efi_test::ShellSession session = edit_test::RunEditor(
      *machine_, "map -r\nhexedit -d blk0 0 2\n{wait \"Lines Read\"}{ctrl-q}{noenter}\n{wait \"FS0:\\\\> \"}echo %lasterror%\n");
  EXPECT_EQ(Xxd(image_, 0, kBlocks * kBlockSize), Original(0, kBlocks * kBlockSize));
  EXPECT_EQ(OutputOf(session, "echo %lasterror%"), Lines{"0x0"}) << session.transcript;
}

struct BadArguments {
  const char *line;
  Lines output;
  const char *status;
};

// HexeditDisk is already a test fixture, so the parameter comes through WithParamInterface. Each
// case thus gets the image and a working blk0, and a refusal is due to the arguments, not to a
// missing disk.
class HexeditRefusals : public HexeditDisk, public testing::WithParamInterface<BadArguments> {};

TEST_P(HexeditRefusals, Refused) {
  std::string line = GetParam().line;
  // None of these lines opens the editor, so the status can be asked for without waiting.
  efi_test::ShellSession session = edit_test::RunEditor(*machine_, "map -r\n" + line + "\necho %lasterror%\n");
  EXPECT_EQ(OutputOf(session, line), GetParam().output) << session.transcript;
  EXPECT_EQ(OutputOf(session, "echo %lasterror%"), Lines{GetParam().status});
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, HexeditRefusals,
    testing::Values(
        // 64 blocks: the last is 0x3F, and no range may reach it.
        BadArguments{"hexedit -d blk0 3F 1", {"Invalid Offset + Size"}, "0x3"},
        BadArguments{"hexedit -d blk0 3E 2", {"Invalid Offset + Size"}, "0x3"},
        // Numbers are decimal unless they hold a hexadecimal digit or "0x".
        BadArguments{"hexedit -d blk0 0x40 1", {"Invalid Offset + Size"}, "0x3"},
        BadArguments{"hexedit -d blk0 63 1", {"Invalid Offset + Size"}, "0x3"},
        BadArguments{"hexedit -d blk0 1 FFFFFFFFFFFFFFFE", {"Invalid Offset + Size"}, "0x3"},
        BadArguments{"hexedit -d nosuch 0 1", {"Cannot Find Device"}, "0x3"},
        BadArguments{"hexedit -d blk0 zz 1", {"hexedit: Missing argument for flag - '-d'"}, "0x2"},
        BadArguments{"hexedit -d blk0 0", {"hexedit: Too few arguments."}, "0x2"},
        BadArguments{"hexedit -d blk0 0 1 2", {"hexedit: Too many arguments."}, "0x2"},
        BadArguments{"hexedit -m 0x100000000 10", {"hexedit: Invalid argument - '0x100000000'"}, "0x2"},
        BadArguments{"hexedit -m 1FFFFFFFF 10", {"hexedit: Invalid argument - '1FFFFFFFF'"}, "0x2"},
        BadArguments{"hexedit -m 1000", {"hexedit: Too few arguments."}, "0x2"},
        BadArguments{"hexedit -m 0 10 20", {"hexedit: Too many arguments."}, "0x2"},
        BadArguments{"hexedit -d blk0 0 1 -m 0 10", {"hexedit: Too many arguments."}, "0x2"}));

}  // namespace
