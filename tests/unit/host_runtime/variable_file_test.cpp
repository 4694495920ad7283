// The variable file: survival across a restart, its layout, damaged files refused and
// safe replacement.
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

#include <zlib.h>

#include "runtime_fixture.h"

namespace {

// Reads four bytes, low byte first. The top byte is cast before its shift because a value of 0x80
// or more would not fit a signed int.
uint32_t Le32(const std::vector<uint8_t> &b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

TEST_F(RuntimeTest, MissingFileStartsEmptyAndIsCreatedByTheFirstNonVolatileChange) {
  ASSERT_TRUE(Start()) << error_;
  CHAR16 name[8] = {0};
  EFI_GUID guid{};
  UINTN size = sizeof name;
  // An empty name asks for the first variable, so EFI_NOT_FOUND means the store holds none.
  EXPECT_EQ(rt()->GetNextVariableName(&size, name, &guid), EFI_NOT_FOUND);
  ASSERT_EQ(Set(u"Volatile", kVendorA, BS, {1}), EFI_SUCCESS);
  // A volatile variable must not touch the disk; only the non-volatile one below brings the file
  // into being.
  EXPECT_FALSE(std::filesystem::exists(options_.variable_file));
  ASSERT_EQ(Set(u"Kept", kVendorA, NV | BS, {1}), EFI_SUCCESS);
  EXPECT_TRUE(std::filesystem::exists(options_.variable_file));
}

TEST_F(RuntimeTest, NonVolatileVariablesSurviveARestart) {
  ASSERT_TRUE(Start()) << error_;
  ASSERT_EQ(Set(u"Boot0001", kVendorA, NV | BS | RT, {1, 2, 3}), EFI_SUCCESS);
  ASSERT_EQ(Set(u"Scratch", kVendorA, BS, {4}), EFI_SUCCESS);
  ASSERT_EQ(Set(u"Lang", kVendorB, NV | BS, {'e', 'n'}), EFI_SUCCESS);
  // The append has to reach the file too: "en" plus "g" must read back as "eng" after the restart.
  ASSERT_EQ(Set(u"Lang", kVendorB, NV | BS | AP, {'g'}), EFI_SUCCESS);
  ASSERT_EQ(Set(u"Gone", kVendorB, NV | BS, {5}), EFI_SUCCESS);
  // Empty data deletes the variable, so the restart must not bring it back.
  ASSERT_EQ(Set(u"Gone", kVendorB, NV | BS, {}), EFI_SUCCESS);
  Stop();

  ASSERT_TRUE(Start()) << error_;
  std::vector<uint8_t> data;
  UINT32 attributes = 0;
  ASSERT_EQ(Get(u"Boot0001", kVendorA, &data, &attributes), EFI_SUCCESS);
  EXPECT_EQ(data, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(attributes, NV | BS | RT);
  ASSERT_EQ(Get(u"Lang", kVendorB, &data, &attributes), EFI_SUCCESS);
  EXPECT_EQ(data, (std::vector<uint8_t>{'e', 'n', 'g'}));
  EXPECT_EQ(Get(u"Scratch", kVendorA, &data), EFI_NOT_FOUND);
  EXPECT_EQ(Get(u"Gone", kVendorB, &data), EFI_NOT_FOUND);

  // Enumerates from the start; the first variable set is expected first, under its full name.
  CHAR16 name[16] = {0};
  EFI_GUID guid{};
  UINTN size = sizeof name;
  ASSERT_EQ(rt()->GetNextVariableName(&size, name, &guid), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"Boot0001");
}

// One variable, laid out by hand from the documented format.
TEST_F(RuntimeTest, FileLayoutIsTheDocumentedOne) {
  ASSERT_TRUE(Start()) << error_;
  ASSERT_EQ(Set(u"A", kVendorA, NV | BS, {0x5A}), EFI_SUCCESS);
  const std::vector<uint8_t> b = ReadFile();
  // 64 bytes of file header, 28 of record header, 4 for "A" with its NUL and 1 of data make 97.
  ASSERT_EQ(b.size(), 64u + 28 + 4 + 1);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 8), "HOSTVARS");
  EXPECT_EQ(Le32(b, 8), 1u);    // version
  EXPECT_EQ(Le32(b, 12), 64u);  // header size
  EXPECT_EQ(Le32(b, 16), 97u);  // file size, low half
  EXPECT_EQ(Le32(b, 20), 0u);
  EXPECT_EQ(Le32(b, 28), 1u);   // records
  EXPECT_EQ(Le32(b, 64), NV | BS);
  EXPECT_EQ(Le32(b, 68), 4u);   // name bytes
  EXPECT_EQ(Le32(b, 72), 1u);   // data bytes
  // The GUID follows three 32-bit fields, at 64 + 12 = 76, and takes 16 bytes. The name therefore
  // starts at 92 and the data at 96.
  EXPECT_EQ(Le32(b, 76), kVendorA.Data1);
  EXPECT_EQ(b[92], 'A');
  EXPECT_EQ(b[93], 0);
  EXPECT_EQ(b[96], 0x5A);
  std::vector<uint8_t> zeroed = b;
  // The checksum covers the whole file with its own four bytes, 24 to 27, taken as zero.
  for (int i = 24; i < 28; ++i) zeroed[i] = 0;
  EXPECT_EQ(Le32(b, 24), crc32(0, zeroed.data(), static_cast<uInt>(zeroed.size())));
}

struct Damage {
  const char *what;
  // A plain function pointer is enough because the lambdas in the table capture nothing.
  void (*apply)(std::vector<uint8_t> &);
  const char *problem;  // expected in the message
};

// The expected text shows which check must catch the damage. The magic and version cases leave the
// checksum stale, so those two fields must be judged before it. The checksum case flips one bit of
// the last data byte and keeps the length, so no size check can catch it first.
const Damage kDamages[] = {
    {"truncated by one byte", [](std::vector<uint8_t> &b) { b.pop_back(); }, "truncated"},
    {"truncated inside the header", [](std::vector<uint8_t> &b) { b.resize(20); }, "shorter than its header"},
    {"bad checksum", [](std::vector<uint8_t> &b) { b.back() ^= 0x01; }, "checksum"},
    {"bad magic", [](std::vector<uint8_t> &b) { b[0] = 'X'; }, "magic"},
    {"newer version", [](std::vector<uint8_t> &b) { b[8] = 2; }, "version 2"},
    {"empty", [](std::vector<uint8_t> &b) { b.clear(); }, "shorter than its header"},
};

class DamagedFileTest : public RuntimeTest, public ::testing::WithParamInterface<Damage> {};

// Starts from a file the runtime wrote itself, so the one change applied to it is the only reason
// for a refusal. The bytes are compared again at the end to show that a refused file is neither
// repaired nor replaced.
TEST_P(DamagedFileTest, IsRefusedAndLeftAlone) {
  ASSERT_TRUE(Start()) << error_;
  ASSERT_EQ(Set(u"Boot0000", kVendorA, NV | BS, {1, 2, 3, 4}), EFI_SUCCESS);
  Stop();
  std::vector<uint8_t> bytes = ReadFile();
  GetParam().apply(bytes);
  WriteFile(bytes);

  EXPECT_FALSE(Start());
  EXPECT_NE(error_.find(options_.variable_file), std::string::npos) << error_;
  EXPECT_NE(error_.find("damaged"), std::string::npos) << error_;
  EXPECT_NE(error_.find(GetParam().problem), std::string::npos) << error_;
  EXPECT_EQ(ReadFile(), bytes);
}

// The what text also names the test, so it must be unique within its table.
INSTANTIATE_TEST_SUITE_P(VariableFile, DamagedFileTest, ::testing::ValuesIn(kDamages),
                         [](const auto &info) { return CaseName(info.param.what); });

TEST_F(RuntimeTest, UnreadableFileIsRefused) {
  // A folder in place of the file cannot be read even by root, whom file permissions would not
  // stop.
  std::filesystem::create_directory(options_.variable_file);
  EXPECT_FALSE(Start());
  EXPECT_NE(error_.find(options_.variable_file), std::string::npos) << error_;
}

TEST_F(RuntimeTest, FileLargerThanTheStoreIsRefused) {
  options_.non_volatile_store_size = 4096;
  ASSERT_TRUE(Start()) << error_;
  // 28 + 4 + 300 bytes each: three fill 996 bytes of records.
  for (const char16_t *name : {u"A", u"B", u"C"}) ASSERT_EQ(Set(name, kVendorA, NV | BS, std::vector<uint8_t>(300, 7)), EFI_SUCCESS);
  Stop();
  const std::vector<uint8_t> bytes = ReadFile();
  // Three records of 332 bytes make 996, and the file header adds 64, giving 1060.
  ASSERT_EQ(bytes.size(), 64u + 996);

  // One byte less than the records need. The limit counts records without the file header, while
  // the message is expected to give the size of the whole file.
  options_.non_volatile_store_size = 995;
  EXPECT_FALSE(Start());
  EXPECT_NE(error_.find(options_.variable_file), std::string::npos) << error_;
  EXPECT_NE(error_.find("1060 bytes"), std::string::npos) << error_;
  EXPECT_NE(error_.find("995"), std::string::npos) << error_;
  EXPECT_EQ(ReadFile(), bytes);

  options_.non_volatile_store_size = 996;  // exactly full still loads
  ASSERT_TRUE(Start()) << error_;
  std::vector<uint8_t> data;
  EXPECT_EQ(Get(u"C", kVendorA, &data), EFI_SUCCESS);
}

TEST_F(RuntimeTest, FifoIsRefusedWithoutWaitingForAWriter) {
  ASSERT_EQ(mkfifo(options_.variable_file.c_str(), 0600), 0);
  // Start runs on another thread because opening a FIFO for reading can block until a writer
  // appears, which would hang the test.
  auto started = std::async(std::launch::async, [this] { return Start(); });
  if (started.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "the runtime waited on the FIFO";
    // Opening the write end releases a reader stuck in open. O_NONBLOCK makes this call fail at
    // once when there is no reader, so the test cannot block here itself.
    int unblock = open(options_.variable_file.c_str(), O_WRONLY | O_NONBLOCK);
    started.wait();
    if (unblock >= 0) close(unblock);
  }
  // get also synchronises with the other thread, so error_ can be read afterwards.
  EXPECT_FALSE(started.get());
  EXPECT_NE(error_.find(options_.variable_file), std::string::npos) << error_;
  EXPECT_NE(error_.find("not a regular file"), std::string::npos) << error_;
}

TEST_F(RuntimeTest, LeftoverOfAKilledWriteIsRemovedAtStart) {
  ASSERT_TRUE(Start()) << error_;
  ASSERT_EQ(Set(u"Boot0000", kVendorA, NV | BS, {1}), EFI_SUCCESS);
  Stop();
  // The leftover sits beside a good file. Start must delete it without loading it, and the value
  // from the good file must survive.
  const std::string leftover = options_.variable_file + ".new";
  std::ofstream(leftover, std::ios::binary) << "half a file";
  ASSERT_TRUE(Start()) << error_;
  EXPECT_FALSE(std::filesystem::exists(leftover));
  std::vector<uint8_t> data;
  ASSERT_EQ(Get(u"Boot0000", kVendorA, &data), EFI_SUCCESS);
  EXPECT_EQ(data, std::vector<uint8_t>{1});
}

// Ways the replacement can fail; each must leave the old file and the old value.
struct WriteFailure {
  const char *what;
  // Returns false when the failure cannot be arranged here (root ignores permissions).
  bool (*arrange)(const std::string &dir, const std::string &file);
};

const WriteFailure kWriteFailures[] = {
    {"folder became read-only",
     [](const std::string &dir, const std::string &) {
       // The mode is checked by its effect: root can still write to a 0500 folder, so access
       // reports success and the case is skipped.
       chmod(dir.c_str(), 0500);
       return access(dir.c_str(), W_OK) != 0;
     }},
    {"new file name taken by a folder",
     [](const std::string &, const std::string &file) {
       // A folder of that name cannot be opened as a file for writing, which holds for root as
       // well.
       return std::filesystem::create_directory(file + ".new");
     }},
};

class WriteFailureTest : public RuntimeTest, public ::testing::WithParamInterface<WriteFailure> {};

TEST_P(WriteFailureTest, KeepsTheOldFileAndValue) {
  ASSERT_TRUE(Start()) << error_;
  ASSERT_EQ(Set(u"Boot0000", kVendorA, NV | BS, {1}), EFI_SUCCESS);
  const std::vector<uint8_t> before = ReadFile();
  // The failure is arranged after a first good write, so there is an old file and an old value to
  // keep.
  if (!GetParam().arrange(dir_, options_.variable_file)) GTEST_SKIP() << "cannot arrange the failure as this user";

  // Replacing, creating and deleting each need the file rewritten, so all three must fail. The
  // volatile write needs no file and still works.
  EXPECT_EQ(Set(u"Boot0000", kVendorA, NV | BS, {2}), EFI_DEVICE_ERROR);
  EXPECT_EQ(Set(u"Boot0001", kVendorA, NV | BS, {3}), EFI_DEVICE_ERROR);
  EXPECT_EQ(Set(u"Boot0000", kVendorA, NV | BS, {}), EFI_DEVICE_ERROR);
  EXPECT_EQ(Set(u"Volatile", kVendorA, BS, {4}), EFI_SUCCESS);
  EXPECT_EQ(ReadFile(), before);

  std::vector<uint8_t> data;
  // The store in memory must not run ahead of the file: the old value stays and the refused new
  // variable does not appear.
  ASSERT_EQ(Get(u"Boot0000", kVendorA, &data), EFI_SUCCESS);
  EXPECT_EQ(data, std::vector<uint8_t>{1});
  EXPECT_EQ(Get(u"Boot0001", kVendorA, &data), EFI_NOT_FOUND);

  // The cause of the failure is still in place, so this also shows that the runtime can start and
  // read under it.
  Stop();
  ASSERT_TRUE(Start()) << error_;
  ASSERT_EQ(Get(u"Boot0000", kVendorA, &data), EFI_SUCCESS);
  EXPECT_EQ(data, std::vector<uint8_t>{1});
}

INSTANTIATE_TEST_SUITE_P(VariableFile, WriteFailureTest, ::testing::ValuesIn(kWriteFailures),
                         [](const auto &info) { return CaseName(info.param.what); });

TEST_F(RuntimeTest, FileIsPrivateToItsOwner) {
  ASSERT_TRUE(Start()) << error_;
  ASSERT_EQ(Set(u"Secret", kVendorA, NV | BS, {1}), EFI_SUCCESS);
  struct stat st;
  ASSERT_EQ(stat(options_.variable_file.c_str(), &st), 0);
  // The mask leaves the permission bits; only the owner may read and write.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
