/*
 * Loads generated database images into the service and edits their fields as little-endian bytes.
 * Load keeps the PEI bytes in the fixture, has the DXE image copied and hands both to the service;
 * TearDown releases the database if the last Load succeeded. The field helpers work on a test's
 * own vector, so an image has to be damaged before it is passed to Load.
 */
#include "database_fixture.h"

#include <sys/mman.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "database_sources.h"

namespace pcdtest {

// A missing file is reported as a failure but still yields an empty vector, since a fatal
// assertion cannot be used in a function that returns a value.
std::vector<uint8_t> ReadFixture(const std::string &file) {
  std::ifstream in(std::string(PCD_FIXTURE_DIR) + "/" + file, std::ios::binary);
  EXPECT_TRUE(in.good()) << "missing fixture " << file;
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Access goes through at(), so an offset outside the image throws instead of touching foreign
// memory.
uint16_t Get16(const std::vector<uint8_t> &image, size_t at) { return image.at(at) | image.at(at + 1) << 8; }
uint32_t Get32(const std::vector<uint8_t> &image, size_t at) {
  return Get16(image, at) | static_cast<uint32_t>(Get16(image, at + 2)) << 16;
}
void Put16(std::vector<uint8_t> &image, size_t at, uint16_t value) {
  image.at(at) = value & 0xFF;
  image.at(at + 1) = value >> 8;
}
void Put32(std::vector<uint8_t> &image, size_t at, uint32_t value) {
  Put16(image, at, value & 0xFFFF);
  Put16(image, at + 2, value >> 16);
}
void Put64(std::vector<uint8_t> &image, size_t at, uint64_t value) {
  Put32(image, at, value & 0xFFFFFFFF);
  Put32(image, at + 4, value >> 32);
}

uint32_t TokenWord(const std::vector<uint8_t> &image, size_t index) {
  return Get32(image, Get32(image, field::LocalTokenTable) + 4 * index);
}
// The mask drops bits 24 to 31 and bit 20 of the token word: 0x20100040 gives location 0x40.
uint32_t TokenLocation(const std::vector<uint8_t> &image, size_t index) { return TokenWord(image, index) & 0x00EFFFFF; }

uint8_t *VpdWindow() {
  // Mapped on first use and kept for the rest of the process. MAP_FIXED_NOREPLACE makes the call
  // fail if something already occupies the address, where MAP_FIXED would replace it.
  static uint8_t *window = [] {
    void *at = mmap(reinterpret_cast<void *>(VpdBase), 4096, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    EXPECT_EQ(at, reinterpret_cast<void *>(VpdBase)) << "cannot map the VPD page";
    return static_cast<uint8_t *>(at);
  }();
  return window;
}

void DatabaseTest::TearDown() {
  // The release comes before the base tear-down, while the fake services are still installed.
  if (loaded_) knobstore::ReleaseConfigDatabase();
  FakeFirmware::TearDown();
}

EFI_STATUS DatabaseTest::Load(const std::vector<uint8_t> &dxe, const std::vector<uint8_t> &pei) {
  // The member keeps the bytes alive after Load returns, because the database goes on using them
  // in place.
  pei_ = pei;
  UINT8 *copy = nullptr;
  EFI_STATUS status = knobstore::CopyDxeDatabase(dxe.data(), dxe.size(), &copy);
  if (EFI_ERROR(status)) return status;
  status = knobstore::PrepareConfigDatabase(copy, pei_.empty() ? nullptr : pei_.data(), pei_.size());
  loaded_ = !EFI_ERROR(status);
  return status;
}

void DatabaseTest::LoadFixture(const std::string &name, bool withPei) {
  ASSERT_EQ(Load(ReadFixture(name + ".dxe"), withPei ? ReadFixture(name + ".pei") : std::vector<uint8_t>{}),
            EFI_SUCCESS);
}

}  // namespace pcdtest
