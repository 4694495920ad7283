// ls on a fixed tree with fixed times: the columns (time, <DIR>, read-only mark, sizes with
// separators), the per-directory totals, the attribute filters, recursion and what an
// empty listing prints.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "file_session.h"

namespace {

// Seconds since 1970 (UTC; the tests run with TZ=UTC, so the volume shows these).
constexpr int64_t kLeapDay = 1709211907;   // 2024-02-29 13:05:07
// Thirty seconds before kNewYear, so a wrong time zone offset or a rounding up to the minute would
// move this row into the next year.
constexpr int64_t kYearEnd = 1704067170;   // 2023-12-31 23:59:30
constexpr int64_t kNewYear = 1704067200;   // 2024-01-01 00:00:00
constexpr int64_t kJuly = 1751621415;      // 2025-07-04 09:30:15

// The rows as "%t %5s %1c % ,L11d  " and the name print them.
const std::string kA = "02/29/2024  13:05                   6  a.txt";
// The size field is eleven characters wide with its separators: "1,234,567" takes nine and gets
// two spaces in front.
const std::string kBig = "12/31/2023  23:59           1,234,567  big.bin";
const std::string kHdir = "01/01/2024  00:00 <DIR>             0  hdir";
const std::string kHid = "01/01/2024  00:00                   6  hid.txt";
// The "r" stands in the one-character column between <DIR> and the size; it comes from the chmod
// in SetUpTestSuite.
const std::string kRo = "02/29/2024  13:05       r           3  ro.txt";
const std::string kRun = "07/04/2025  09:30                   4  run.EFI";
const std::string kSys = "01/01/2024  00:00                   6  sys.txt";
const std::string kTools = "01/01/2024  00:00 <DIR>             0  tools";
const std::string kDot = "01/01/2024  00:00 <DIR>             0  .";
const std::string kDotDot = "01/01/2024  00:00 <DIR>             0  ..";
const std::string kX = "07/04/2025  09:30                  10  x.nsh";

// Nothing is padded here: callers pass each number already right-aligned to eleven characters, as
// in "          4".
Lines Totals(const std::string &Files, const std::string &Bytes, const std::string &Dirs) {
  return {Files + " File(s) " + Bytes + " bytes", Dirs + " Dir(s)"};
}

Lines Join(std::initializer_list<Lines> Parts) {
  Lines all;
  for (const Lines &part : Parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

const Lines kRootHeader = {"Directory of: FS0:\\"};
// Rows stand in the order ls prints them, by name. hid.txt and sys.txt are missing because the
// session marks them hidden and system before the first ls.
const Lines kRootRows = {kA, kBig, kHdir, kRo, kRun, kTools};
const Lines kRootTotals = Totals("          4", "  1,234,580", "          2");
// "." and ".." count as directories, hence two although tools holds a single file. The root
// listing has neither entry.
const Lines kToolsListing = Join({{"Directory of: FS0:\\tools\\", kDot, kDotDot, kX},
                                  Totals("          1", "         10", "          2")});
// h.txt is hidden, but "." and ".." still match, so the header and a total of zero files are
// printed. Compare "ls hdir\*.txt" below, where nothing is left and the answer is not found.
const Lines kHdirListing = Join({{"Directory of: FS0:\\hdir\\", kDot, kDotDot},
                                 Totals("          0", "          0", "          2")});

struct LsCase {
  const char *title;
  const char *typed;
  Lines output;
  const char *lasterror;
};

// The typed text is also the key under which the test looks up the output, so keep it unique
// within the session. The order of the rows matters too: the n-th case is checked against the n-th
// lasterror echo.
const LsCase LsCases[] = {
    {"the current directory, hidden and system files left out", "ls",
     Join({kRootHeader, kRootRows, kRootTotals}), "0x0"},
    {"-a shows hidden and system files too", "ls -a",
     Join({kRootHeader, {kA, kBig, kHdir, kHid, kRo, kRun, kSys, kTools},
           Totals("          6", "  1,234,592", "          2")}),
     "0x0"},
    {"-ah shows only hidden entries", "ls -ah",
     Join({kRootHeader, {kHid}, Totals("          1", "          6", "          0")}), "0x0"},
    {"-ad shows only directories", "ls -ad",
     Join({kRootHeader, {kHdir, kTools}, Totals("          0", "          0", "          2")}), "0x0"},
    {"an attribute letter that is none", "ls -ax", {"ls: Invalid argument - '-ax'"}, "0x2"},
    {"a pattern", "ls *.txt",
     Join({kRootHeader, {kA, kRo}, Totals("          2", "          9", "          0")}), "0x0"},
    {"one file", "ls a.txt", Join({kRootHeader, {kA}, Totals("          1", "          6", "          0")}), "0x0"},
    {"a directory lists its contents with . and ..", "ls tools", kToolsListing, "0x0"},
    {"a full name, shown as typed", "ls fs0:\\tools\\x.nsh",
     Join({{"Directory of: fs0:\\tools\\", kX}, Totals("          1", "         10", "          0")}), "0x0"},
    {"-r lists every level below, each with its own totals", "ls -r",
     Join({kRootHeader, kRootRows, kRootTotals, kHdirListing, kToolsListing}), "0x0"},
    {"-r with a pattern found only below: only that level, status 0", "ls -r *.nsh",
     Join({{"Directory of: FS0:\\tools\\", kX}, Totals("          1", "         10", "          0")}), "0x0"},
    {"a name that matches nothing", "ls nothing*", {"ls: File Not Found - 'FS0:\\nothing*'"}, "0xE"},
    // Everything that matches is hidden: no header and no totals of zeros, only not found.
    {"matches that are all filtered out", "ls hdir\\*.txt", {"ls: File Not Found - 'FS0:\\hdir\\*.txt'"}, "0xE"},
    {"two names", "ls a.txt ro.txt", {"ls: Too many arguments."}, "0x2"},
    {"an unknown flag", "ls -z", {"ls: Unknown flag - '-z'"}, "0x2"},
};

// One machine and one session serve the whole suite. The tests merely read result_, so none of
// them depends on another having run.
class Ls : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    machine_ = new host::TestMachine(FileMachineOptions());
    // A failed ASSERT returns from this function at once, so no tree is made and result_ stays
    // empty.
    ASSERT_TRUE(machine_->ok()) << machine_->error();
    const std::filesystem::path root = machine_->VolumeFolder(0);
    // The sizes in the expected rows are the lengths of these strings: "hello\n" gives 6, "r-o" 3,
    // "boot" 4 and "echo hello" 10. Changing a text means changing its row and the totals.
    MakeTree(root, {{"a.txt", "hello\n"},
                    {"big.bin", std::string(1234567, 'b')},
                    {"hdir/h.txt", "h"},
                    {"hid.txt", "hidden"},
                    {"ro.txt", "r-o"},
                    {"run.EFI", "boot"},
                    {"sys.txt", "system"},
                    {"tools/x.nsh", "echo hello"}});
    chmod((root / "ro.txt").c_str(), 0444);
    SetFileTime(root / "a.txt", kLeapDay);
    SetFileTime(root / "big.bin", kYearEnd);
    SetFileTime(root / "ro.txt", kLeapDay);
    SetFileTime(root / "run.EFI", kJuly);
    SetFileTime(root / "tools/x.nsh", kJuly);
    // Times are set after the whole tree exists, because adding an entry to a directory moves that
    // directory's own time. The root, ".", is included since it shows up as ".." in the listings
    // of hdir and tools.
    for (const char *name : {"hdir/h.txt", "hdir", "hid.txt", "sys.txt", "tools", "."}) {
      SetFileTime(root / name, kNewYear);
    }
    // The marks must be set before the first case, as the filters depend on them. No echo follows
    // these lines, so the count of lasterror values starts with the first case.
    std::string typed = "attrib +h hid.txt\nattrib +s sys.txt\nattrib +h hdir\\h.txt\n";
    for (const LsCase &c : LsCases) typed += std::string(c.typed) + "\necho %lasterror%\n";
    // "cd tools" has to stay behind the cases, whose relative names are meant from the root. The
    // last ls then runs from inside tools.
    typed += "ls -a -sfo hid.txt\nls -sfo ro.txt\ncd tools\nls \\\n";
    result_ = RunSession(*machine_, typed);
  }
  static void TearDownTestSuite() {
    delete machine_;
    machine_ = nullptr;
  }

  static host::TestMachine *machine_;
  static SessionResult result_;
};
host::TestMachine *Ls::machine_ = nullptr;
SessionResult Ls::result_;

TEST_F(Ls, PrintsEachListingAsItsRulesSay) {
  int index = 0;
  for (const LsCase &c : LsCases) {
    SCOPED_TRACE(c.title);
    // Raised before use because LastErrorAt counts from one.
    ++index;
    EXPECT_EQ(OutputOf(result_, c.typed), c.output) << result_.transcript;
    EXPECT_EQ(LastErrorAt(result_, index), c.lasterror);
  }
}

TEST_F(Ls, StandardFormatRecordsCarryTheAttributeLetters) {
  Lines hidden = OutputOf(result_, "ls -a -sfo hid.txt");
  // Three lines are the table's ShellCommand line, the VolumeInfo record and the one FileInfo
  // record, which is therefore at index 2.
  ASSERT_EQ(hidden.size(), 3u) << result_.transcript;
  // The physical size depends on the volume, so any digits will do, and the times are not checked
  // here. "ah" is archive plus hidden.
  EXPECT_TRUE(std::regex_match(hidden[2], std::regex(R"(FileInfo,"FS0:\\hid\.txt","6","\d+","ah",.*)"))) << hidden[2];
  Lines read_only = OutputOf(result_, "ls -sfo ro.txt");
  ASSERT_EQ(read_only.size(), 3u) << result_.transcript;
  EXPECT_TRUE(std::regex_match(read_only[2], std::regex(R"(FileInfo,"FS0:\\ro\.txt","3","\d+","ar",.*)")))
      << read_only[2];
}

TEST_F(Ls, ANameBeginningWithABackslashIsTakenFromTheRootOfTheMapping) {
  // The session was in tools when this was typed, so a name taken from the current directory would
  // have shown x.nsh instead of the root rows.
  EXPECT_EQ(OutputOf(result_, "ls \\"), Join({kRootHeader, kRootRows, kRootTotals}));
}

}  // namespace
