// LHA's -lh5- method codes its bit stream as this format does. Debian's lhasa is a second
// decoder: our stream, wrapped in an LHA level-0 header, must extract to the source. And
// jlha (jlha-utils) is a second encoder: its -lh5- members, given our header, must decode
// to the source with our decoder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "compression_corpus.h"
#include "efi_test/boot_services_test.h"

namespace compression_test {
namespace {

constexpr const char *kLhasa = "/usr/bin/lhasa";
constexpr const char *kJlha = "/usr/bin/jlha";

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

class LhaPeers : public efitest::BootServicesTest {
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

TEST_F(LhaPeers, ExtractsOurStreams) {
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

uint32_t Le32(const Bytes &B, size_t At) {
  return B[At] | B[At + 1] << 8 | B[At + 2] << 16 | static_cast<uint32_t>(B[At + 3]) << 24;
}

TEST_F(LhaPeers, DecodesJlhaStreams) {
  ASSERT_EQ(access(kJlha, X_OK), 0) << kJlha << " is missing: tools/install-deps installs jlha-utils";
  int decoded = 0;
  for (const CorpusEntry &entry : Corpus()) {
    if (entry.data.empty()) continue;
    SCOPED_TRACE(entry.name);
    std::filesystem::path member = dir_ / "member.bin";
    std::filesystem::path archive = dir_ / "jlha.lzh";
    std::filesystem::remove(archive);
    std::ofstream(member, std::ios::binary)
        .write(reinterpret_cast<const char *>(entry.data.data()), static_cast<std::streamsize>(entry.data.size()));
    // "a0o5": add with a level-0 header and the -lh5- method.
    std::string command =
        "cd '" + dir_.string() + "' && " + kJlha + " a0o5 '" + archive.string() + "' member.bin >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream file(archive, std::ios::binary);
    Bytes lzh((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_GT(lzh.size(), 22u);
    const size_t dataAt = lzh[0] + 2u;
    const std::string method(lzh.begin() + 2, lzh.begin() + 7);
    // Data that does not shrink is stored (-lh0-), with no stream to decode.
    if (method == "-lh0-") continue;
    ASSERT_EQ(method, "-lh5-");
    ASSERT_EQ(lzh[20], 0) << "not a level-0 header";
    const uint32_t packed = Le32(lzh, 7);
    ASSERT_EQ(Le32(lzh, 11), entry.data.size());
    ASSERT_LE(dataAt + packed, lzh.size());
    Bytes stream(8);
    for (int i = 0; i < 4; ++i) stream[i] = static_cast<uint8_t>(packed >> (8 * i));
    for (int i = 0; i < 4; ++i) stream[4 + i] = static_cast<uint8_t>(entry.data.size() >> (8 * i));
    stream.insert(stream.end(), lzh.begin() + static_cast<long>(dataAt),
                  lzh.begin() + static_cast<long>(dataAt + packed));
    Bytes back;
    ASSERT_EQ(Decompress(stream, &back), EFI_SUCCESS);
    EXPECT_EQ(back, entry.data);
    ++decoded;
  }
  EXPECT_GE(decoded, 10);
}

}  // namespace
}  // namespace compression_test
