// HII-backed tokens (fixture hii.toml). Variable KnobConfig/KnobVendor backs tokens 1-6;
// its default image, from the token defaults at their offsets, is:
//   0: 03  1: 00  2: 34 12  4: 0D F0 FE CA  8: 'a' 'b' 'c' 00  12: 00 x4
//   16: 'a' 00 'b' 00 00 00  22: 77          (23 bytes)
#include <cstring>

#include "database_fixture.h"
#include "variable_locks.h"

namespace pcdtest {
namespace {

// What the first set starts from. Bytes 1 and 12 to 15 are zero: the first is a gap between
// tokens, the others are the unused end of token 5's 8-byte space.
const std::vector<uint8_t> kDefaultImage = {0x03, 0x00, 0x34, 0x12, 0x0D, 0xF0, 0xFE, 0xCA, 'a', 'b', 'c', 0,
                                             0,    0,    0,    0,    'a',  0,    'b',  0,    0,    0,    0x77};
constexpr UINT32 kNvBs = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;
constexpr UINT32 kNvBsRt = kNvBs | EFI_VARIABLE_RUNTIME_ACCESS;

class HiiTokens : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    LoadFixture("hii");
  }
  std::optional<StoredVariable> Config() { return Variable(u"KnobConfig", KnobVendor); }
};

TEST_F(HiiTokens, AbsentVariableReadsTheDefaults) {
  // Token 1 lies at offset 22, the last byte of the image. The checks cover each width, and the
  // count at the end shows that reading a default does not create the variable.
  EXPECT_EQ(pcd.Get8ByNumber(1), 0x77);
  EXPECT_EQ(pcd.Get8ByNumber(2), 3);
  EXPECT_EQ(pcd.Get16ByNumber(3), 0x1234);
  EXPECT_EQ(pcd.Get32ByNumber(4), 0xCAFEF00Du);
  EXPECT_STREQ(static_cast<char *>(pcd.GetPtrByNumber(5)), "abc");
  // Six bytes, so the two-byte terminator of the string is compared as well.
  EXPECT_EQ(std::memcmp(pcd.GetPtrByNumber(6), u"ab", 6), 0);
  EXPECT_EQ(pcd.Get16ByNumber(8), 0x5555);
  EXPECT_EQ(VariableCount(), 0u);
}

TEST_F(HiiTokens, FirstSetCreatesTheVariableFromEveryDefault) {
  ASSERT_EQ(pcd.Set16ByNumber(3, 0x4321), EFI_SUCCESS);
  std::vector<uint8_t> expected = kDefaultImage;
  // Token 3 lies at offset 2, and 0x4321 is stored low byte first. The other bytes have to come
  // from the other tokens' defaults, or those tokens would change value with this set.
  expected[2] = 0x21;
  expected[3] = 0x43;
  ASSERT_TRUE(Config());
  EXPECT_EQ(Config()->Data, expected);
  // Created for the firmware only: the operating system cannot change it.
  EXPECT_EQ(Config()->Attributes, kNvBs);
  EXPECT_EQ(pcd.Get16ByNumber(3), 0x4321);
  EXPECT_EQ(pcd.Get8ByNumber(2), 3);
}

TEST_F(HiiTokens, EntryAttributesAreUsedForANewVariable) {
  ASSERT_EQ(pcd.Set8ByNumber(7, 1), EFI_SUCCESS);
  auto locked = Variable(u"KnobLocked", KnobVendor);
  ASSERT_TRUE(locked);
  // The value 3 is non-volatile plus boot-service access, the same bits as kNvBs.
  EXPECT_EQ(locked->Attributes, 3u);
  EXPECT_EQ(locked->Data, std::vector<uint8_t>{1});
}

TEST_F(HiiTokens, SetUpdatesAnExistingVariableInPlace) {
  // Longer than the 23-byte default image, so the test also shows that bytes beyond the last known
  // token survive a set.
  std::vector<uint8_t> stored(30, 0xEE);
  PutVariable(u"KnobConfig", KnobVendor, kNvBsRt, stored);
  EXPECT_EQ(pcd.Get32ByNumber(4), 0xEEEEEEEEu);
  ASSERT_EQ(pcd.Set8ByNumber(2, 7), EFI_SUCCESS);
  stored[0] = 7;
  EXPECT_EQ(Config()->Data, stored);
  EXPECT_EQ(Config()->Attributes, kNvBsRt) << "the variable keeps its own attributes";
}

TEST_F(HiiTokens, ShortVariableIsReadAsDefaultAndGrownBySets) {
  // Three bytes hold token 2 at offset 0, but not token 4 at offsets 4 to 7.
  PutVariable(u"KnobConfig", KnobVendor, kNvBs, {9, 9, 9});
  EXPECT_EQ(pcd.Get8ByNumber(2), 9);
  EXPECT_EQ(pcd.Get32ByNumber(4), 0xCAFEF00Du);  // 4 bytes at offset 4 are not there
  ASSERT_EQ(pcd.Set32ByNumber(4, 0x11223344), EFI_SUCCESS);
  // The variable grows just far enough to hold the token. Byte 3, between the old end and the new
  // value, becomes 0 and not the 0x12 of the default image.
  EXPECT_EQ(Config()->Data, (std::vector<uint8_t>{9, 9, 9, 0, 0x44, 0x33, 0x22, 0x11}));
}

TEST_F(HiiTokens, PointerSetsChangeTheCurrentSize) {
  char text[] = "hello";
  UINTN size = sizeof(text);
  ASSERT_EQ(pcd.SetPtrByNumber(5, &size, text), EFI_SUCCESS);
  EXPECT_EQ(pcd.GetSizeByNumber(5), 6u);
  EXPECT_STREQ(static_cast<char *>(pcd.GetPtrByNumber(5)), "hello");
  // The token holds at most 8 bytes. A size of 9 is refused and corrected to that maximum; text
  // has just 6 bytes, so the refusal has to come before the data is read.
  size = 9;
  EXPECT_EQ(pcd.SetPtrByNumber(5, &size, text), EFI_INVALID_PARAMETER);
  EXPECT_EQ(size, 8u);
}

TEST_F(HiiTokens, FailedWriteKeepsTheOldSizeAndVariable) {
  char text[] = "x";
  UINTN size = sizeof(text);
  FailNextSetVariable(EFI_WRITE_PROTECTED);
  EXPECT_EQ(pcd.SetPtrByNumber(5, &size, text), EFI_WRITE_PROTECTED);
  // Still the four bytes of "abc" with its terminator: the new size of 2 must not remain when the
  // variable was not written.
  EXPECT_EQ(pcd.GetSizeByNumber(5), 4u);
  EXPECT_EQ(VariableCount(), 0u);
}

TEST_F(HiiTokens, ReadErrorOtherThanNotFoundIsReturnedAndNothingWritten) {
  // A variable that is not found leads to a new one built from defaults. Doing the same after
  // another read error could overwrite content that is merely unreadable at the moment.
  FailNextGetVariable(EFI_DEVICE_ERROR);
  EXPECT_EQ(pcd.Set8ByNumber(2, 1), EFI_DEVICE_ERROR);
  EXPECT_EQ(VariableCount(), 0u);
}

TEST_F(HiiTokens, SetWithoutMemoryWritesNothing) {
  FailAllocations(true);
  EXPECT_EQ(pcd.Set8ByNumber(2, 1), EFI_OUT_OF_RESOURCES);
  FailAllocations(false);
  EXPECT_EQ(VariableCount(), 0u);
}

TEST_F(HiiTokens, WideReadDoesNotSpillPastTheTokensDefault) {
  PutVariable(u"KnobConfig", KnobVendor, kNvBs, std::vector<uint8_t>(23, 0x5A));
  auto *storage = static_cast<uint8_t *>(pcd.GetPtrByNumber(2));
  ASSERT_NE(storage, nullptr);
  // The neighbouring bytes are saved after GetPtrByNumber, which may itself refresh the token's
  // storage. The variable holds 0x5A throughout, so an 8-byte copy into the 1-byte token would
  // show up in these seven bytes.
  const std::vector<uint8_t> after(storage + 1, storage + 8);
  pcd.Get64ByNumber(2);  // an 8-byte read of a 1-byte token
  EXPECT_EQ(storage[0], 0x5A);
  EXPECT_EQ(std::vector<uint8_t>(storage + 1, storage + 8), after);
}

TEST_F(HiiTokens, SameNameOfAnotherVendorIsAnotherVariable) {
  ASSERT_EQ(pcd.Set16ByNumber(8, 0x0102), EFI_SUCCESS);
  auto other = Variable(u"KnobConfig", OtherVendor);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->Data, (std::vector<uint8_t>{0x02, 0x01}));
  // Tokens 3 and 8 use the same variable name, so a lookup that ignored the vendor GUID would have
  // written here.
  EXPECT_FALSE(Config());
}

TEST_F(HiiTokens, VariableIoRunsUnderTheDatabaseLock) {
  pcd.Get8ByNumber(2);
  pcd.Set8ByNumber(2, 5);
  // Without this check the loop below would pass on an empty log.
  ASSERT_FALSE(VariableCallTpls().empty());
  for (EFI_TPL tpl : VariableCallTpls()) EXPECT_EQ(tpl, TPL_NOTIFY);
}

// Name and GUID are copied, so the checks do not depend on how long the pointers passed to
// RecordLock stay valid.
struct LockRequest {
  std::u16string name;
  EFI_GUID guid;
};
// A global list, because the lock service is a plain function pointer; the test empties it before
// use.
std::vector<LockRequest> gLockRequests;

EFI_STATUS EFIAPI RecordLock(const ReadOnlyVariableRequest *, const CHAR16 *name, const EFI_GUID *guid) {
  gLockRequests.push_back({name, *guid});
  return EFI_SUCCESS;
}

TEST_F(HiiTokens, ReadOnlyVariablesAreLockedImageByImage) {
  ReadOnlyVariableRequest lock{RecordLock};
  gLockRequests.clear();
  knobstore::LockReadOnlyVariables(knobstore::gConfigDatabase.Pei, &lock);
  // The PEI image asks for no lock, so the single request checked below comes from the DXE image.
  EXPECT_TRUE(gLockRequests.empty());
  knobstore::LockReadOnlyVariables(knobstore::gConfigDatabase.Dxe, &lock);
  ASSERT_EQ(gLockRequests.size(), 1u);
  EXPECT_EQ(gLockRequests[0].name, u"KnobLocked");
  EXPECT_EQ(gLockRequests[0].guid, KnobVendor);
}

}  // namespace
}  // namespace pcdtest
