// The shell core's file kinds as their rules say they behave: environment-variable files
// (append, whole-value reads, one CR LF dropped at close, delete), replacing and restoring
// the environment, the console and NUL pseudo-files, pipe memory files, the 8-bit wrapper
// and the files standing in for the console.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "efi_test/probe_report.h"
#include "host/test_machine.h"

namespace {

// Boots the probe image once for the whole suite and keeps what it printed in static members. The
// tests check that one run, through the report or through files the probe left on volume 0, so
// they do not depend on each other's order.
class ShellFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    machine_ = new host::TestMachine();
    ASSERT_TRUE(machine_->ok()) << machine_->error();
    // The files must be on the volume before Boot, because the probe opens them while it runs. The
    // explicit length keeps the zero byte: built from the pointer alone, the string would end
    // after "a".
    machine_->WriteFile(0, "zero.bin", std::string("a\0b", 3));
    machine_->WriteFile(0, "keys.txt", "xyz");
    machine_->WriteFile(0, "keys16.txt", std::string("p\0q\0r", 5));
    outcome_ = machine_->Boot(FILES_PROBE_IMAGE);
    report_ = efi_test::ProbeReport(machine_->Transcript());
  }
  static void TearDownTestSuite() {
    delete machine_;
    machine_ = nullptr;
  }

  static std::string Seen(const std::string &Name) { return report_.Seen(Name); }
  // A "name:attributes=value;" list, in sorted order.
  static std::vector<std::string> Entries(const std::string &Name) {
    std::vector<std::string> entries;
    std::istringstream in(Seen(Name));
    // "a:3=1;b:2=2;" splits into two entries; the closing semicolon adds no empty third one.
    for (std::string entry; std::getline(in, entry, ';');) entries.push_back(entry);
    // The firmware may list variables in any order, so the comparison must not depend on it.
    std::sort(entries.begin(), entries.end());
    return entries;
  }

  static host::TestMachine *machine_;
  static host::BootOutcome outcome_;
  static efi_test::ProbeReport report_;
};
host::TestMachine *ShellFiles::machine_ = nullptr;
host::BootOutcome ShellFiles::outcome_;
efi_test::ProbeReport ShellFiles::report_;

TEST_F(ShellFiles, TheProbeRanToItsEnd) { EXPECT_EQ(outcome_.status, EFI_SUCCESS) << machine_->Transcript(); }

TEST_F(ShellFiles, AVariableFileAppendsAndReadsTheWholeValueEachTime) {
  // The probe wrote "ab" and then "cd" with CR LF. The second read gives the whole value again
  // instead of reporting an end of file.
  EXPECT_EQ(Seen("envfile.read1"), "abcd<CR><LF>");
  EXPECT_EQ(Seen("envfile.read2"), "abcd<CR><LF>");
  // 6 characters: too big for 2 bytes, and there is no position.
  EXPECT_EQ(Seen("envfile.small"), "Buffer Too Small 12");
  EXPECT_EQ(Seen("envfile.position"), "Unsupported");
}

TEST_F(ShellFiles, ClosingAVariableFileDropsOneLineEnd) {
  EXPECT_EQ(Seen("envfile.close"), "Success");
  EXPECT_EQ(Seen("envfile.closed"), "abcd");
  // 2 is boot-service access alone, so a variable created through the file is volatile.
  EXPECT_EQ(Seen("envfile.closed.attr"), "2");
  EXPECT_EQ(Seen("envfile.cache"), "abcd");
  EXPECT_EQ(Seen("envfile.onechar"), "x");
}

TEST_F(ShellFiles, AVariableHoldingOnlyALineEndIsGoneFromTheCacheToo) {
  EXPECT_EQ(Seen("envfile.bare.before"), "<CR><LF>");
  EXPECT_EQ(Seen("envfile.bare"), "absent");
  EXPECT_EQ(Seen("envfile.bare.cache"), "absent");
}

TEST_F(ShellFiles, ANonVolatileVariableStaysNonVolatile) {
  EXPECT_EQ(Seen("envfile.nonvolatile"), "old+new");
  // 3 is boot-service access (2) plus non-volatile (1): appending must keep the attributes the
  // variable already had.
  EXPECT_EQ(Seen("envfile.nonvolatile.attr"), "3");
}

TEST_F(ShellFiles, DeletingAVariableFileRemovesTheVariableAndItsCacheEntry) {
  EXPECT_EQ(Seen("envfile.delete"), "Success");
  EXPECT_EQ(Seen("envfile.deleted"), "absent");
  EXPECT_EQ(Seen("envfile.deleted.cache"), "absent");
}

TEST_F(ShellFiles, AnAppliedEnvironmentIsExactlyTheArrayUntilRestored) {
  EXPECT_EQ(Seen("swap.snapshot"), "Success");
  EXPECT_EQ(Seen("swap.apply"), "Success");
  // The applied array also held "noequals", which has no equals sign and yields no variable. The
  // earlier "a" and "b" must be gone.
  EXPECT_EQ(Entries("swap.applied"), std::vector<std::string>{"only:2=x"});
  EXPECT_EQ(Entries("swap.applied.cache"), std::vector<std::string>{"only:2=x"});
  // Every earlier variable comes back with its volatility; "c", made meanwhile, goes.
  EXPECT_EQ(Seen("swap.restore"), "Success");
  EXPECT_EQ(Entries("swap.restored"), (std::vector<std::string>{"a:3=1", "b:2=2"}));
  EXPECT_EQ(Entries("swap.restored.cache"), (std::vector<std::string>{"a:3=1", "b:2=2"}));
}

TEST_F(ShellFiles, ConsoleWritesTakeTheCallersSizeAndSkipTheMark) {
  EXPECT_EQ(Seen("conout.mark"), "mark");
  // The probe passed 6 bytes of a longer text, and at 2 bytes a character that is "abc".
  EXPECT_EQ(Seen("conout.bounded"), "abc");
  EXPECT_EQ(Seen("conerr.bounded"), "err");
}

TEST_F(ShellFiles, PseudoFilesRefuseWhatTheyDoNotDo) {
  EXPECT_EQ(Seen("nul.read"), "Success 0");
  EXPECT_EQ(Seen("nul.write"), "Success");
  EXPECT_EQ(Seen("conout.open"), "Not Found");
  EXPECT_EQ(Seen("conout.read"), "Unsupported");
  EXPECT_EQ(Seen("conin.write"), "Unsupported");
}

TEST_F(ShellFiles, AUcs2PipeReadsTheMarkOnlyAfterText) {
  EXPECT_EQ(Seen("pipe.unset"), "0");
  EXPECT_EQ(Seen("pipe.empty"), "0");
  EXPECT_EQ(Seen("pipe.text"), "FF FE 68 00 69 00");
  // The two bytes of the mark count towards the position: 2 + 2 * 2 = 6.
  EXPECT_EQ(Seen("pipe.end"), "6");
}

TEST_F(ShellFiles, APipePositionStaysWithinTheData) {
  EXPECT_EQ(Seen("pipe.beyond"), "Invalid Parameter");
  EXPECT_EQ(Seen("pipe.atend"), "Success");
  EXPECT_EQ(Seen("pipe.atend.read"), "0");
  // A write after moving back cuts the data there.
  EXPECT_EQ(Seen("pipe.cut"), "FF FE 68 00 58 00");
}

TEST_F(ShellFiles, AnEightBitPipeStoresTheTextUpToItsNul) {
  // The first write stops at the NUL after "ab"; the second passes 4 bytes, which are the two
  // characters "ef".
  EXPECT_EQ(Seen("pipe.ascii"), "61 62 65 66");
}

TEST_F(ShellFiles, TheEightBitWrapperNarrowsWritesAndWidensReads) {
  EXPECT_EQ(Seen("wrapper.revision"), "10000");
  // 10 bytes of "hello" become 5 in the file, and 6 bytes of "abcXYZ" become the 3 of "abc".
  EXPECT_EQ(machine_->ReadFile(0, "w.txt"), std::optional<std::string>("helloabc"));
  EXPECT_EQ(Seen("wrapper.read"), "Success 8 text=hell");
  EXPECT_EQ(Seen("wrapper.nul"), "Unsupported 6");
}

TEST_F(ShellFiles, AFileStandsInForTheConsoleInput) {
  EXPECT_EQ(Seen("textin.installed"), "1");
  EXPECT_EQ(Seen("textin.keys"), "x,y,z,Not Ready");
  EXPECT_EQ(Seen("textin.free"), "Success");
  EXPECT_EQ(Seen("textin.wide"), "p,q,Not Ready");
}

TEST_F(ShellFiles, AFileStandsInForTheConsoleOutput) {
  // Seven characters in 14 bytes, low byte first, with no byte order mark in front. The length is
  // given because the text contains zero bytes.
  EXPECT_EQ(machine_->ReadFile(0, "out.txt"), std::optional<std::string>(std::string("t\0o\0 \0f\0i\0l\0e\0", 14)));
  EXPECT_EQ(Seen("textout.query"), "Success 80x25");
  EXPECT_EQ(Seen("textout.setmode"), "Unsupported");
  EXPECT_EQ(Seen("textout.attribute"), "Success");
  EXPECT_EQ(Seen("textout.free"), "Success");
}

TEST_F(ShellFiles, FileHandlePathsAreRememberedAndForgotten) {
  EXPECT_EQ(Seen("paths.a"), "fs0:\\a");
  EXPECT_EQ(Seen("paths.forget"), "1 0");
  EXPECT_EQ(Seen("paths.after"), "none fs0:\\b");
}

}  // namespace
