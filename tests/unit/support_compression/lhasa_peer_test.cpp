// Debian's lhasa as a second decoder: the format's bit stream is that of LHA's -lh5-
// method, so our stream, wrapped in an LHA level-0 header, must extract to the source.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "compression_corpus.h"
#include "efi_test/boot_services_test.h"

namespace compression_test {
namespace {

constexpr const char *kLhasa = "/usr/bin/lhasa";

// CRC-16 as LHA stores it (polynomial 0x8005 reflected, initial value 0).
uint16_t Crc16(const Bytes &Data) {
  uint16_t crc = 0;
  for (uint8_t byte : Data) {
    crc ^= byte;
    for (int i = 0; i < 8; ++i) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
  }
  return crc;
}

void PutLe(Bytes *B, uint64_t Value, int Count) {
  for (int i = 0; i < Count; ++i) B->push_back(static_cast<uint8_t>(Value >> (8 * i)));
}

// An archive of one -lh5- member holding the bit stream of Compressed.
Bytes LhaArchive(const std::string &Name, const Bytes &Original, const Bytes &Compressed) {
  uint32_t packed = Compressed[0] | Compressed[1] << 8 | Compressed[2] << 16 | static_cast<uint32_t>(Compressed[3]) << 24;
  Bytes header;
  header.push_back(0);  // header size and checksum, below
  header.push_back(0);
  for (char c : std::string("-lh5-")) header.push_back(static_cast<uint8_t>(c));
  PutLe(&header, packed, 4);
  PutLe(&header, Original.size(), 4);
  PutLe(&header, 0x5A210000, 4);  // 2025-01-01 00:00 as a DOS time stamp
  header.push_back(0x20);          // attribute: archive
  header.push_back(0);             // level 0
  header.push_back(static_cast<uint8_t>(Name.size()));
  for (char c : Name) header.push_back(static_cast<uint8_t>(c));
  PutLe(&header, Crc16(Original), 2);
  header[0] = static_cast<uint8_t>(header.size() - 2);
  uint8_t sum = 0;
  for (size_t i = 2; i < header.size(); ++i) sum = static_cast<uint8_t>(sum + header[i]);
  header[1] = sum;
  header.insert(header.end(), Compressed.begin() + 8, Compressed.begin() + 8 + packed);
  header.push_back(0);  // end of the archive
  return header;
}

class LhasaPeer : public efitest::BootServicesTest {
 protected:
  void SetUp() override {
    BootServicesTest::SetUp();
    ASSERT_EQ(access(kLhasa, X_OK), 0) << kLhasa << " is missing: tools/install-deps installs lhasa";
    dir_ = std::filesystem::temp_directory_path() / ("lhasa-peer-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    std::filesystem::remove_all(dir_);
    BootServicesTest::TearDown();
  }
  std::filesystem::path dir_;
};

TEST_F(LhasaPeer, ExtractsOurStreams) {
  for (const CorpusEntry &entry : Corpus()) {
    if (entry.data.empty()) continue;  // lhasa stores an empty member without a stream
    SCOPED_TRACE(entry.name);
    std::filesystem::path archive = dir_ / (entry.name + ".lzh");
    std::filesystem::path out = dir_ / "out";
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    Bytes lzh = LhaArchive("member.bin", entry.data, Compress(entry.data));
    std::ofstream(archive, std::ios::binary).write(reinterpret_cast<const char *>(lzh.data()),
                                                   static_cast<std::streamsize>(lzh.size()));
    std::string command = std::string(kLhasa) + " xqw=" + out.string() + " " + archive.string() + " 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string said;
    char line[256];
    while (fgets(line, sizeof line, pipe) != nullptr) said += line;
    int status = pclose(pipe);
    EXPECT_EQ(status, 0) << said;
    std::ifstream file(out / "member.bin", std::ios::binary);
    Bytes extracted((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(extracted, entry.data) << said;
  }
}

}  // namespace
}  // namespace compression_test
