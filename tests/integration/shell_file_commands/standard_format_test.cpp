// "ls -sfo" records and parse reading them back: the escapes keep every name whole, the
// table name is matched whole, columns are counted from the table name, and a file of
// 8-bit or UCS-2 text with several tables.
#include <gtest/gtest.h>

#include <fstream>

#include "file_session.h"

namespace {

// The seconds matter here, unlike in the plain listing: the records show 13:05:07. The day also
// tells day from month, as 29 cannot be a month.
constexpr int64_t kLeapDay = 1709211907;  // 2024-02-29 13:05:07 UTC

// The lines as a file: 8-bit text, or UCS-2 behind the byte-order mark; CR LF ends each.
std::string AsFile(const Lines &Text, bool Ucs2) {
  // FF FE is the little-endian mark, so the low byte of each character comes first and the zero
  // follows it: 'A' becomes 41 00. This holds for the plain ASCII text used here.
  std::string file = Ucs2 ? std::string("\xFF\xFE", 2) : std::string();
  for (const std::string &line : Text) {
    for (char c : line + "\r\n") {
      file.push_back(c);
      if (Ucs2) file.push_back('\0');
    }
  }
  return file;
}

struct ParseCase {
  const char *title;
  const char *typed;
  Lines output;
  const char *lasterror;
};

// The names in listing order and with the escapes removed: the last one stands in the file as
// we^"ird^^name.txt. The same order gives -i its numbers, so 2 is a.txt and 3 is tools.
const Lines kNames = {"FS0:\\50%N.txt", "FS0:\\a.txt", "FS0:\\tools", "FS0:\\we\"ird^name.txt"};
// The message comes once for each of the four file records. The parentheses matter: they ask for
// four copies of one text.
const Lines kColumnTooFar(4, "parse: Missing argument for flag - 'Column Index'");

// The table name is column 1. A FileInfo record then has name, size, physical size, attributes and
// three time and date pairs, eleven columns in all, so 10 and 11 are the modification time and
// date and 12 is the first one past the end. Rows are looked up by their typed text, which must
// stay unique, and their order gives the lasterror index.
const ParseCase kParseCases[] = {
    {"every name of the file records", "parse out.txt FileInfo 2", kNames, "0x0"},
    {"the same from UCS-2 text", "parse out16.txt FileInfo 2", kNames, "0x0"},
    {"one record's size", "parse out.txt FileInfo 3 -i 2", {"6"}, "0x0"},
    {"one record's attribute letters", "parse out.txt FileInfo 5 -i 3", {"d"}, "0x0"},
    {"one record's modification time and date", "parse out.txt FileInfo 10 -i 2", {"13:05:07"}, "0x0"},
    {"the modification date", "parse out.txt FileInfo 11 -i 2", {"29.02.2024"}, "0x0"},
    {"the volume's label", "parse out.txt VolumeInfo 2", {"DATA"}, "0x0"},
    {"the volume's read-only flag", "parse out.txt VolumeInfo 4", {"FALSE"}, "0x0"},
    {"a table name is matched whole", "parse out.txt File 2", {}, "0x0"},
    {"a column just past the last", "parse out.txt FileInfo 12", kColumnTooFar, "0x2"},
    {"a column further out", "parse out.txt FileInfo 13", {}, "0x0"},
    {"the second table", "parse two.txt Date 4 -s 2", {"2026"}, "0x0"},
    {"the second table has no file records", "parse two.txt FileInfo 2 -s 2", {}, "0x0"},
    {"a file that does not exist", "parse nosuch.txt FileInfo 2", {"parse: Cannot open file - 'nosuch.txt'"}, "0xE"},
    {"a directory", "parse tools FileInfo 2", {"parse: 'tools' is not a file."}, "0xE"},
    {"too few words", "parse out.txt FileInfo", {"parse: Too few arguments."}, "0x2"},
    {"too many words", "parse out.txt FileInfo 2 3", {"parse: Too many arguments."}, "0x2"},
    {"a flag without its number", "parse out.txt FileInfo 2 -i", {"parse: Missing argument for flag - '-i'"}, "0x2"},
};

// Two sessions run once for the suite: the first produces the listing, the second parses files
// made from it. The tests then compare the stored results.
class StandardFormat : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    machine_ = new host::TestMachine(FileMachineOptions());
    ASSERT_TRUE(machine_->ok()) << machine_->error();
    const std::filesystem::path root = machine_->VolumeFolder(0);
    MakeTree(root, {{"a.txt", "alpha\n"}, {"tools", "<dir>"}, {"we\"ird^name.txt", "q"}, {"50%N.txt", "n"}});
    // Done after the tree is complete, so that creating entries cannot move a time again.
    for (const char *name : {"a.txt", "tools", "we\"ird^name.txt", "50%N.txt"}) SetFileTime(root / name, kLeapDay);
    // The listing is taken before the files for parse are written, so it describes just the four
    // entries above.
    listing_ = OutputOf(RunSession(*machine_, "ls -sfo"), "ls -sfo");

    // The same records from a file, and behind them a second table.
    Lines two_tables = listing_;
    // A new ShellCommand line opens the next table, which is what -s 2 selects. In the Date
    // record, column 4 is the year.
    two_tables.insert(two_tables.end(), {"ShellCommand,\"date\"", "Date,\"04\",\"08\",\"2026\""});
    machine_->WriteFile(0, "out.txt", AsFile(listing_, false));
    machine_->WriteFile(0, "out16.txt", AsFile(listing_, true));
    machine_->WriteFile(0, "two.txt", AsFile(two_tables, false));
    std::string typed;
    // One echo behind each parse keeps the n-th lasterror tied to the n-th case.
    for (const ParseCase &c : kParseCases) typed += std::string(c.typed) + "\necho %lasterror%\n";
    parsed_ = RunSession(*machine_, typed);
  }
  static void TearDownTestSuite() {
    delete machine_;
    machine_ = nullptr;
  }

  static host::TestMachine *machine_;
  static Lines listing_;
  static SessionResult parsed_;
};
host::TestMachine *StandardFormat::machine_ = nullptr;
Lines StandardFormat::listing_;
SessionResult StandardFormat::parsed_;

TEST_F(StandardFormat, LsBeginsItsTableAndDescribesTheVolume) {
  ASSERT_GE(listing_.size(), 2u);
  EXPECT_EQ(listing_[0], "ShellCommand,\"ls\"");
  // rfind with position 0 looks at the start of the line alone, so a result of 0 means "begins
  // with".
  EXPECT_EQ(listing_[1].rfind("VolumeInfo,\"DATA\",\"", 0), 0u) << listing_[1];
  EXPECT_NE(listing_[1].find(",\"FALSE\","), std::string::npos) << listing_[1];
}

TEST_F(StandardFormat, LsEscapesQuotesAndCaretsAndKeepsPercentSigns) {
  // The ShellCommand line, the VolumeInfo record and four files make six, which puts the file
  // records at 2 to 5.
  ASSERT_EQ(listing_.size(), 6u);
  // "%N" is also a formatting escape of the shell's output; it must reach the record as two plain
  // characters, without a caret.
  EXPECT_EQ(listing_[2].rfind("FileInfo,\"FS0:\\50%N.txt\",\"1\",", 0), 0u) << listing_[2];
  // The quote and the caret each get a caret in front; without it the quote would end the column
  // early.
  EXPECT_EQ(listing_[5].rfind("FileInfo,\"FS0:\\we^\"ird^^name.txt\",\"1\",", 0), 0u) << listing_[5];
}

TEST_F(StandardFormat, LsWritesSizesAttributesAndModificationTimes) {
  ASSERT_EQ(listing_.size(), 6u);
  // Name, size, physical size, attributes, then three times and dates; the last pair is
  // the modification time.
  const std::string &file = listing_[3];
  EXPECT_EQ(file.rfind("FileInfo,\"FS0:\\a.txt\",\"6\",\"", 0), 0u) << file;
  // The quotes on both sides make this a whole column, so additional letters such as "ar" would
  // not match.
  EXPECT_NE(file.find("\",\"a\",\""), std::string::npos) << file;
  const std::string modified = ",\"13:05:07\",\"29.02.2024\"";
  // Keeps the subtraction below from wrapping when the record is too short.
  ASSERT_GT(file.size(), modified.size());
  EXPECT_EQ(file.substr(file.size() - modified.size()), modified) << file;
  const std::string &directory = listing_[4];
  // A directory reports size 0, and its letter is "d" alone.
  EXPECT_EQ(directory.rfind("FileInfo,\"FS0:\\tools\",\"0\",\"", 0), 0u) << directory;
  EXPECT_NE(directory.find("\",\"d\",\""), std::string::npos) << directory;
}

TEST_F(StandardFormat, ParseReadsTheRecordsBack) {
  int index = 0;
  for (const ParseCase &c : kParseCases) {
    SCOPED_TRACE(c.title);
    ++index;
    EXPECT_EQ(OutputOf(parsed_, c.typed), c.output) << parsed_.transcript;
    EXPECT_EQ(LastErrorAt(parsed_, index), c.lasterror);
  }
}

TEST(StandardFormatThroughTheShell, ParseReadsARedirectedFileAndAPipe) {
  host::TestMachine machine(FileMachineOptions());
  ASSERT_TRUE(machine.ok()) << machine.error();
  MakeTree(machine.VolumeFolder(0), {{"a.txt", "alpha\n"}, {"d", "<dir>"}});
  // red.txt is still on the volume when the piped ls runs, so both ways of reading yield the same
  // three names.
  SessionResult result = RunSession(machine,
                                    "ls -sfo > red.txt\n"
                                    "parse red.txt FileInfo 2\n"
                                    "ls -sfo | parse FileInfo 2\n"
                                    "parse FileInfo 2\n"
                                    "echo %lasterror%");
  // The redirection makes its file before ls lists the directory.
  const Lines names = {"FS0:\\a.txt", "FS0:\\d", "FS0:\\red.txt"};
  EXPECT_EQ(OutputOf(result, "parse red.txt FileInfo 2"), names) << result.transcript;
  EXPECT_EQ(OutputOf(result, "ls -sfo | parse FileInfo 2"), names) << result.transcript;
  // At the console there is nothing piped in: parse does not wait for a line there.
  EXPECT_EQ(OutputOf(result, "parse FileInfo 2"), Lines{"parse: Too few arguments."});
  // The single echo follows the parse that had no input, so this is the status of that refusal.
  EXPECT_EQ(LastErrorAt(result), "0x2");
}

TEST(StandardFormatDate, DateWritesItsRecord) {
  host::TestMachine machine(FileMachineOptions());
  ASSERT_TRUE(machine.ok()) << machine.error();
  // The date is typed as month, day, year, but the record gives day, month, year: 08/04/2026 comes
  // back as "04","08","2026".
  SessionResult result = RunSession(machine, "date 08/04/2026\ndate -sfo");
  EXPECT_EQ(OutputOf(result, "date -sfo"), (Lines{"ShellCommand,\"date\"", "Date,\"04\",\"08\",\"2026\""}));
}

}  // namespace
