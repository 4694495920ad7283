// The CodeView debug file name of loaded PE32, PE32+ and TE images, built here byte by
// byte from the PE/COFF layout, and images whose offsets lead outside themselves.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/image_debug.h"

namespace {

class Image {
 public:
  explicit Image(size_t size) : bytes_(size, 0) {}
  void Put16(size_t at, uint16_t v) { std::memcpy(&bytes_[at], &v, 2); }
  void Put32(size_t at, uint32_t v) { std::memcpy(&bytes_[at], &v, 4); }
  void PutText(size_t at, const std::string &text) { std::memcpy(&bytes_[at], text.c_str(), text.size() + 1); }
  // A debug directory entry at `at`: Type, SizeOfData and the record's RVA.
  void PutEntry(size_t at, uint32_t type, uint32_t size, uint32_t rva) {
    Put32(at + 12, type);
    Put32(at + 16, size);
    Put32(at + 20, rva);
  }
  const CHAR8 *Name() const { return LocateDebugFileName(bytes_.data(), bytes_.size()); }
  // The name's offset in the image, or -1 for none.
  long NameOffset() const {
    const CHAR8 *name = Name();
    return name ? static_cast<long>(reinterpret_cast<const uint8_t *>(name) - bytes_.data()) : -1;
  }
  std::vector<uint8_t> &bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

constexpr uint32_t kPe = 0x80;        // e_lfanew
constexpr uint32_t kOptional = kPe + 24;
constexpr uint32_t kEntries = 0x200;  // debug directory RVA
constexpr uint32_t kRecord = 0x300;   // CodeView record RVA

// MZ header, PE header with Machine and Magic, seven data directories, one CodeView
// entry whose record has the given signature and name.
Image PeImage(uint16_t machine, uint16_t magic, const char *signature, size_t fixed, const std::string &name) {
  Image image(0x400);
  image.Put16(0, 0x5A4D);
  image.Put32(60, kPe);
  image.Put32(kPe, 0x00004550);
  image.Put16(kPe + 4, machine);
  image.Put16(kOptional, magic);
  const bool plus = magic == 0x020B;
  image.Put32(kOptional + (plus ? 108 : 92), 16);
  image.Put32(kOptional + (plus ? 160 : 144), kEntries);
  image.Put32(kOptional + (plus ? 164 : 148), 28);
  image.PutEntry(kEntries, 2, static_cast<uint32_t>(fixed + name.size() + 1), kRecord);
  std::memcpy(&image.bytes()[kRecord], signature, 4);
  image.PutText(kRecord + fixed, name);
  return image;
}

TEST(DebugFileNameTest, Pe32PlusForAArch64WithRsds) {
  Image image = PeImage(0xAA64, 0x020B, "RSDS", 24, "Shell.pdb");
  EXPECT_EQ(image.NameOffset(), kRecord + 24);
  EXPECT_STREQ(image.Name(), "Shell.pdb");
}

TEST(DebugFileNameTest, Pe32WithNb10) {
  Image image = PeImage(0x014C, 0x010B, "NB10", 16, "old.pdb");
  EXPECT_EQ(image.NameOffset(), kRecord + 16);
}

TEST(DebugFileNameTest, Ia32IsReadAsPe32WhateverTheMagic) {
  // The directory sits where PE32 keeps it; Magic says PE32+ but is not asked.
  Image image = PeImage(0x014C, 0x010B, "MTOC", 20, "mach.dll");
  image.Put16(kOptional, 0x020B);
  EXPECT_EQ(image.NameOffset(), kRecord + 20);
}

TEST(DebugFileNameTest, WithoutTheDosHeaderThePeHeaderIsAtTheStart) {
  Image pe = PeImage(0xAA64, 0x020B, "RSDS", 24, "x.pdb");
  Image image(0x400);
  // The same headers moved to offset 0; RVAs unchanged.
  std::memcpy(image.bytes().data(), pe.bytes().data() + kPe, 0x100);
  std::memcpy(image.bytes().data() + kEntries, pe.bytes().data() + kEntries, 0x200);
  EXPECT_EQ(image.NameOffset(), kRecord + 24);
}

TEST(DebugFileNameTest, TeImageMapsRvasPastTheStrippedHeaders) {
  // A TE image: RVA r lies at r - StrippedSize + 40.
  constexpr uint16_t kStripped = 0x1C8;
  Image image(0x300);
  image.Put16(0, 0x5A56);
  image.Put16(2, 0xAA64);
  image.Put16(6, kStripped);
  image.Put32(32, 0x300);  // debug directory RVA
  image.Put32(36, 28);
  const size_t entries = 0x300 - kStripped + 40;  // 0x160
  const uint32_t record_rva = 0x380;
  const size_t record = record_rva - kStripped + 40;  // 0x1E0
  image.PutEntry(entries, 2, 20 + 7, record_rva);
  std::memcpy(&image.bytes()[record], "MTOC", 4);
  image.PutText(record + 20, "te.dll");
  EXPECT_EQ(image.NameOffset(), static_cast<long>(record + 20));
}

TEST(DebugFileNameTest, TheFirstCodeViewEntryWithDataWins) {
  Image image = PeImage(0xAA64, 0x020B, "RSDS", 24, "second.pdb");
  // Three entries: not CodeView, CodeView without data, then the real one.
  image.Put32(kOptional + 164, 3 * 28);
  image.PutEntry(kEntries, 13, 40, 0x100);
  image.PutEntry(kEntries + 28, 2, 0, 0x100);
  image.PutEntry(kEntries + 56, 2, 24 + 11, kRecord);
  EXPECT_STREQ(image.Name(), "second.pdb");
}

struct BrokenImage {
  const char *name;
  void (*damage)(Image &);
};

class BrokenDebugDataTest : public ::testing::TestWithParam<BrokenImage> {};

TEST_P(BrokenDebugDataTest, GivesNoName) {
  Image image = PeImage(0xAA64, 0x020B, "RSDS", 24, "Shell.pdb");
  GetParam().damage(image);
  EXPECT_EQ(image.Name(), nullptr);
}

const BrokenImage kBroken[] = {
    {"NotAnImage", [](Image &i) { i.Put32(kPe, 0x12345678); }},
    {"SixDirectories", [](Image &i) { i.Put32(kOptional + 108, 6); }},
    {"NoDebugDirectory", [](Image &i) { i.Put32(kOptional + 160, 0); }},
    {"NotCodeView", [](Image &i) { i.PutEntry(kEntries, 4, 40, kRecord); }},
    {"UnknownSignature", [](Image &i) { std::memcpy(&i.bytes()[kRecord], "ABCD", 4); }},
    {"HeaderOffsetOutside", [](Image &i) { i.Put32(60, 0x7FFFFFF0); }},
    {"DirectoryOutside", [](Image &i) { i.Put32(kOptional + 160, 0x3F0); }},
    {"DirectoryFarOutside", [](Image &i) { i.Put32(kOptional + 160, 0xFFFFFFF0); }},
    {"RecordOutside", [](Image &i) { i.PutEntry(kEntries, 2, 40, 0xFFFFFF00); }},
    {"NameRunsOutOfTheRecord", [](Image &i) { i.PutEntry(kEntries, 2, 26, kRecord); }},
    {"NameRunsOutOfTheImage", [](Image &i) { std::memset(&i.bytes()[kRecord + 24], 'x', 0x400 - kRecord - 24); }},
    {"TeStrippedPastTheStart",
     [](Image &i) {
       std::memset(i.bytes().data(), 0, 0x100);
       i.Put16(0, 0x5A56);
       i.Put16(6, 0xFFFF);  // RVA 0x300 would map before the image
       i.Put32(32, 0x300);
       i.Put32(36, 28);
     }},
};

INSTANTIATE_TEST_SUITE_P(Images, BrokenDebugDataTest, ::testing::ValuesIn(kBroken),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
