// dblk: the blocks of a raw disk image, checked against xxd of the image file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "efi_test/shell_session.h"

namespace {

using efi_test::Lines;
using efi_test::OutputOf;

// Runs dblk in a shell session on a machine whose disk is a generated image, and compares the
// dumped hex with the same byte range as xxd reads it from the file. The fixture writes the image
// before it builds the machine and removes it once the machine is gone. The parameterised cases
// reuse that fixture to check refused arguments by their message and %lasterror%.
constexpr size_t kBlockSize = 512;
constexpr size_t kBlocks = 64;

// xxd -p of Length bytes of the file from Offset, as bytes.
std::vector<uint8_t> Xxd(const std::filesystem::path &File, size_t Offset, size_t Length) {
  std::string command = "xxd -p -s " + std::to_string(Offset) + " -l " + std::to_string(Length) + " '" +
                        File.string() + "'";
  std::vector<uint8_t> bytes;
  FILE *pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return bytes;
  std::string digits;
  // xxd -p breaks its output into lines, so only the hex digits are kept and the newlines drop out
  // before the digits are paired.
  for (int c; (c = fgetc(pipe)) != EOF;)
    if (std::isxdigit(c)) digits.push_back(static_cast<char>(c));
  pclose(pipe);
  for (size_t i = 0; i + 1 < digits.size(); i += 2) bytes.push_back(std::stoi(digits.substr(i, 2), nullptr, 16));
  return bytes;
}

// The bytes of dump lines ("  00000010: 0A 0B ...-... *..*"), with their offsets checked.
std::vector<uint8_t> DumpedBytes(const Lines &Dump) {
  std::vector<uint8_t> bytes;
  for (const std::string &line : Dump) {
    char offset[16];
    // The expected offset is the count of bytes gathered so far, so a skipped, repeated or short
    // line in the middle of a dump fails here. The prefix is 12 characters: two spaces, eight
    // digits, a colon and a space.
    std::snprintf(offset, sizeof(offset), "  %08zX: ", bytes.size());
    EXPECT_EQ(line.substr(0, 12), offset) << line;
    std::string hex = line.substr(12, 48);
    for (size_t i = 0; i + 1 < hex.size(); i += 3) {
      // Each byte takes three columns, two digits and a separator (space or '-'), 48 for a full
      // line. A blank where a digit belongs marks the end of a short last line.
      if (hex[i] == ' ') break;
      bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
  }
  return bytes;
}

class Dblk : public testing::Test {
 protected:
  void SetUp() override {
    image_ = std::filesystem::temp_directory_path() / ("dblk-" + std::to_string(getpid()) + ".img");
    std::ofstream out(image_, std::ios::binary);
    // The block number is added because i * 7 alone repeats every 256 bytes and would make all
    // blocks equal. Byte 1024, the first of block 2, is (7168 + 2) & 0xFF = 2.
    for (size_t i = 0; i < kBlockSize * kBlocks; ++i) out.put(static_cast<char>((i * 7 + i / kBlockSize) & 0xFF));
    out.close();
    host::TestMachineOptions options = efi_test::QuickMachineOptions();
    options.disks = {image_};
    machine_ = std::make_unique<host::TestMachine>(options);
    ASSERT_TRUE(machine_->ok()) << machine_->error();
  }
  void TearDown() override {
    // The machine was given the image as its disk, so it is destroyed before the file is removed.
    machine_.reset();
    std::filesystem::remove(image_);
  }
  std::filesystem::path image_;
  std::unique_ptr<host::TestMachine> machine_;
};

TEST_F(Dblk, DumpsTheBlocksAsTheImageHoldsThem) {
  efi_test::ShellSession session =
      efi_test::RunShellSession(*machine_, "map -r\ndblk blk0 2 3\ndblk blk0\ndblk blk0: 3F 20\necho %lasterror%\n");
  Lines three = OutputOf(session, "dblk blk0 2 3");
  ASSERT_FALSE(three.empty()) << session.transcript;
  // 3 blocks of 512 bytes are 0x600. Only the first 47 characters are compared; what follows
  // "BlkIo " is left open.
  EXPECT_EQ(three[0].substr(0, 47), "LBA 0000000000000002 Size 00000600 bytes BlkIo ") << three[0];
  EXPECT_EQ(DumpedBytes(Lines(three.begin() + 1, three.end())), Xxd(image_, 2 * kBlockSize, 3 * kBlockSize));
  Lines first = OutputOf(session, "dblk blk0");
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first[0].substr(0, 47), "LBA 0000000000000000 Size 00000200 bytes BlkIo ");
  EXPECT_EQ(DumpedBytes(Lines(first.begin() + 1, first.end())), Xxd(image_, 0, kBlockSize));
  // 0x20 blocks are cut to 16, which from the last block reach past the disk.
  EXPECT_EQ(OutputOf(session, "dblk blk0: 3F 20"), Lines{"dblk: Read file error - 'BlockIo'"});
  EXPECT_EQ(OutputOf(session, "echo %lasterror%"), Lines{"0x7"});
}

TEST_F(Dblk, ACountAboveSixteenReadsSixteenBlocks) {
  efi_test::ShellSession session = efi_test::RunShellSession(*machine_, "map -r\ndblk blk0 1 0x20\n");
  Lines shown = OutputOf(session, "dblk blk0 1 0x20");
  ASSERT_FALSE(shown.empty()) << session.transcript;
  // 0x20 blocks are asked for and 16 are read: 16 * 512 = 0x2000 bytes.
  EXPECT_EQ(shown[0].substr(0, 47), "LBA 0000000000000001 Size 00002000 bytes BlkIo ");
  EXPECT_EQ(DumpedBytes(Lines(shown.begin() + 1, shown.end())), Xxd(image_, kBlockSize, 16 * kBlockSize));
}

struct ErrorCase {
  const char *line;
  Lines output;
  const char *status;
};

class DblkErrors : public Dblk, public testing::WithParamInterface<ErrorCase> {};

TEST_P(DblkErrors, PrintTheMessageAndStatus) {
  std::string line = GetParam().line;
  efi_test::ShellSession session = efi_test::RunShellSession(*machine_, "map -r\n" + line + "\necho %lasterror%\n");
  EXPECT_EQ(OutputOf(session, line), GetParam().output) << session.transcript;
  EXPECT_EQ(OutputOf(session, "echo %lasterror%"), Lines{GetParam().status});
}

INSTANTIATE_TEST_SUITE_P(
    Refused, DblkErrors,
    testing::Values(ErrorCase{"dblk", {"dblk: Too few arguments."}, "0x2"},
                    ErrorCase{"dblk blk0 0 1 2", {"dblk: Too many arguments."}, "0x2"},
                    ErrorCase{"dblk blk0 0 0", {"dblk: Invalid argument - '0'"}, "0x2"},
                    ErrorCase{"dblk blk0 xyz", {"dblk: Invalid argument - 'xyz'"}, "0x2"},
                    ErrorCase{"dblk nosuch", {"dblk: Invalid argument - 'nosuch'"}, "0x2"}));

}  // namespace
