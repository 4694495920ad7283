// loadpcirom on option ROM files built around a test driver that prints the file path it
// was started under.
#include <gtest/gtest.h>

#include "efi_test/shell_session.h"
#include "option_rom_builder.h"

namespace {

using efi_test::Lines;
using efi_test::OutputOf;
using option_rom_test::Bytes;
using option_rom_test::BuildOptionRom;
using option_rom_test::RomImage;

// An image not marked as UEFI. The loader steps over it but still counts it, which the bracketed
// numbers in the expected output show.
RomImage Legacy() {
  RomImage image;
  image.efi = false;
  return image;
}

class Loadpcirom : public testing::Test {
 protected:
  Loadpcirom() : machine_(Options()), driver_(option_rom_test::ReadFileBytes(OPTION_ROM_DRIVER)) {}
  static host::TestMachineOptions Options() {
    host::TestMachineOptions options = efi_test::QuickMachineOptions();
    options.drivers.push_back(DECOMPRESS_DRIVER);
    return options;
  }
  void Write(const std::string &Name, const Bytes &Rom) {
    machine_.WriteFile(0, Name, std::string(Rom.begin(), Rom.end()));
  }
  efi_test::ShellSession Run(const std::string &Lines) { return efi_test::RunShellSession(machine_, "fs0:\n" + Lines); }
  // The driver as an uncompressed UEFI image. Subsystem 11 is the PE value for a boot service
  // driver.
  RomImage Driver() const { return RomImage{true, 11, 0, driver_}; }
  host::TestMachine machine_;
  Bytes driver_;
};

TEST_F(Loadpcirom, StartsTheUefiImageAfterALegacyOne) {
  // The driver is the second image, so its path ends in [1]: the number is the place in the file,
  // not a count of started drivers.
  Write("two.rom", BuildOptionRom({Legacy(), Driver()}));
  efi_test::ShellSession session = Run("loadpcirom two.rom\necho %lasterror%\n");
  EXPECT_EQ(OutputOf(session, "loadpcirom two.rom"),
            (Lines{"option ROM driver started from FS0:\\two.rom[1]", "Image 'FS0:\\two.rom' load result: Success"}));
  EXPECT_EQ(OutputOf(session, "echo %lasterror%"), Lines{"0x0"});
}

TEST_F(Loadpcirom, ExpandsACompressedImage) {
  // Compression type 1 goes with a payload that is really compressed. The driver can print its
  // line only if the loader expanded it first, which uses the decompress driver added in Options.
  Write("packed.rom", BuildOptionRom({RomImage{true, 11, 1, option_rom_test::CompressBytes(driver_)}}));
  efi_test::ShellSession session = Run("loadpcirom -nc packed.rom\n");
  EXPECT_EQ(OutputOf(session, "loadpcirom -nc packed.rom"),
            (Lines{"option ROM driver started from FS0:\\packed.rom[0]",
                   "Image 'FS0:\\packed.rom' load result: Success"}));
}

TEST_F(Loadpcirom, EveryDriverImageOfAFileStarts) {
  RomImage runtime = Driver();
  // 12 is the PE value for a runtime driver, which must start like a boot service driver. The
  // legacy image between the two takes number 1, so the paths end in [0] and [2], and one result
  // line covers the file.
  runtime.subsystem = 12;
  Write("three.rom", BuildOptionRom({Driver(), Legacy(), runtime}));
  efi_test::ShellSession session = Run("loadpcirom three.rom\n");
  EXPECT_EQ(OutputOf(session, "loadpcirom three.rom"),
            (Lines{"option ROM driver started from FS0:\\three.rom[0]", "option ROM driver started from FS0:\\three.rom[2]",
                   "Image 'FS0:\\three.rom' load result: Success"}));
}

// Images that are not loaded: the walk goes on or ends, and a file without a started image
// reports Not Found.
TEST_F(Loadpcirom, ImagesThatAreNotDriversOrNotWholeAreSkipped) {
  RomImage application = Driver();
  // 10 is the PE value for an application. The next two images fail in other ways: a compression
  // type other than 0 and 1, and a stream cut to half its length. They share one file, and none of
  // them prints a line of its own.
  application.subsystem = 10;
  RomImage otherCompression = Driver();
  otherCompression.compression = 2;
  RomImage damagedStream{true, 11, 1, option_rom_test::CompressBytes(driver_)};
  damagedStream.payload.resize(damagedStream.payload.size() / 2);
  Write("skipped.rom", BuildOptionRom({application, otherCompression, damagedStream}));
  Bytes badHeader = BuildOptionRom({Legacy(), Driver()});
  // The last image begins where the whole file's size less that of a file with the driver alone
  // falls. Its first byte is half of the 55 AA signature, so clearing it makes image 1 corrupt
  // while image 0 stays whole.
  const size_t secondAt = badHeader.size() - BuildOptionRom({Driver()}).size();
  badHeader[secondAt] = 0x00;
  Write("badsig.rom", badHeader);
  Bytes noLength = BuildOptionRom({Driver(), Driver()});
  // With a length of zero the walk could not move forward and has to end. The second driver is
  // whole, yet it is not reached.
  noLength[option_rom_test::kImageLengthAt] = 0;
  noLength[option_rom_test::kImageLengthAt + 1] = 0;
  Write("nolength.rom", noLength);
  Bytes pastEnd = BuildOptionRom({Driver()});
  // The header still gives the full length, which now runs 512 bytes, one ROM length unit, past
  // the end of the file.
  pastEnd.resize(pastEnd.size() - 512);
  Write("pastend.rom", pastEnd);
  // The signature is right, but three bytes cannot hold a ROM header. This and the empty file are
  // reported as a corrupt image 0, unlike the two length cases above.
  Write("short.rom", Bytes{0x55, 0xAA, 0x01});
  Write("empty.rom", Bytes{});
  efi_test::ShellSession session = Run(
      "loadpcirom skipped.rom\nloadpcirom badsig.rom\nloadpcirom nolength.rom\nloadpcirom pastend.rom\n"
      "loadpcirom short.rom\nloadpcirom empty.rom\necho %lasterror%\n");
  EXPECT_EQ(OutputOf(session, "loadpcirom skipped.rom"), Lines{"Image 'FS0:\\skipped.rom' load result: Not Found"});
  EXPECT_EQ(OutputOf(session, "loadpcirom badsig.rom"),
            (Lines{"loadpcirom: File 'FS0:\\badsig.rom' Image 1 is corrupt.",
                   "Image 'FS0:\\badsig.rom' load result: Not Found"}));
  EXPECT_EQ(OutputOf(session, "loadpcirom nolength.rom"), Lines{"Image 'FS0:\\nolength.rom' load result: Not Found"});
  EXPECT_EQ(OutputOf(session, "loadpcirom pastend.rom"), Lines{"Image 'FS0:\\pastend.rom' load result: Not Found"});
  EXPECT_EQ(OutputOf(session, "loadpcirom short.rom"),
            (Lines{"loadpcirom: File 'FS0:\\short.rom' Image 0 is corrupt.",
                   "Image 'FS0:\\short.rom' load result: Not Found"}));
  EXPECT_EQ(OutputOf(session, "loadpcirom empty.rom"),
            (Lines{"loadpcirom: File 'FS0:\\empty.rom' Image 0 is corrupt.",
                   "Image 'FS0:\\empty.rom' load result: Not Found"}));
}

TEST_F(Loadpcirom, BadCommandLines) {
  machine_.WriteFile(0, "dir/x.txt", "x");
  efi_test::ShellSession session = Run(
      "loadpcirom\necho %lasterror%\nloadpcirom missing.rom\necho %lasterror%\nloadpcirom -x a.rom\n"
      "echo %lasterror%\n");
  EXPECT_EQ(OutputOf(session, "loadpcirom"), Lines{"loadpcirom: Too few arguments."});
  EXPECT_EQ(OutputOf(session, "echo %lasterror%", 1), Lines{"0x2"});
  EXPECT_EQ(OutputOf(session, "loadpcirom missing.rom"), Lines{"loadpcirom: Cannot open file - 'missing.rom'"});
  // A missing file gives 0xF here, where eficompress gives 0xE for a missing source.
  EXPECT_EQ(OutputOf(session, "echo %lasterror%", 2), Lines{"0xF"});
  EXPECT_EQ(OutputOf(session, "loadpcirom -x a.rom"), Lines{"loadpcirom: Unknown flag - '-x'"});
  EXPECT_EQ(OutputOf(session, "echo %lasterror%", 3), Lines{"0x2"});
}

TEST_F(Loadpcirom, PatternsMatchSeveralFiles) {
  Write("a1.rom", BuildOptionRom({Driver()}));
  // The second match has no UEFI image, so its own result is Not Found.
  Write("a2.rom", BuildOptionRom({Legacy()}));
  efi_test::ShellSession session = Run("loadpcirom a*.rom\necho %lasterror%\n");
  EXPECT_EQ(OutputOf(session, "loadpcirom a*.rom"),
            (Lines{"option ROM driver started from FS0:\\a1.rom[0]", "Image 'FS0:\\a1.rom' load result: Success",
                   "Image 'FS0:\\a2.rom' load result: Not Found"}));
  // The file handled last failed, but its result does not replace the success of the command.
  EXPECT_EQ(OutputOf(session, "echo %lasterror%"), Lines{"0x0"});
}

}  // namespace
