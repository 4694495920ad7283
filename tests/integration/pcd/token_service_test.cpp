// The token service as other images see it: through the located protocols, over the
// generated types.toml database (PEI tokens 1-3, DXE tokens 4-17) and spaces.toml.
#include <cstring>

#include "knobstore_machine.h"

namespace knobstore_test {
namespace {

class TokenService : public KnobstoreMachine {
 protected:
  void SetUp() override {
    KnobstoreMachine::SetUp();
    // The VPD bytes must be in place before the tokens are read. Stored low byte first, 10 32 54
    // 76 reads as 0x76543210, the value in the Knob.VpdWord row.
    std::memcpy(VpdWindow(), "\x10\x32\x54\x76", 4);  // Knob.VpdWord
    ASSERT_EQ(StartFixture("types"), EFI_SUCCESS);
    pcd = Locate<PcdTokenProtocol>(kPcdTokenProtocol);
    pi = Locate<EFI_PCD_PROTOCOL>(kEfiPcdProtocol);
    ASSERT_NE(pcd, nullptr);
    ASSERT_NE(pi, nullptr);
  }
  PcdTokenProtocol *pcd = nullptr;
  EFI_PCD_PROTOCOL *pi = nullptr;
};

// One fixed-width token with its expected default. The number is the local one, while space and
// exNumber name the same token through the other protocol. The width, in bytes, picks the
// accessor.
struct Row {
  const char *name;
  UINTN number;
  const EFI_GUID *space;  // null: no ex number
  UINTN exNumber;
  UINTN width;
  UINT64 value;
};

// Only tokens that fit an integer accessor belong here. Pointer tokens are compared by content in
// the tests themselves.
const Row kRows[] = {
    {"Knob.TestKey", 1, nullptr, 0, 1, 1},
    {"Knob.PeiWord", 2, nullptr, 0, 4, 0x12345678},
    {"Knob.PeiEx", 3, &kSpaceA, 0x100, 2, 0xBEEF},
    {"Knob.Byte", 4, nullptr, 0, 1, 0xA5},
    {"Knob.Word", 5, nullptr, 0, 2, 0xC0DE},
    {"Knob.Dword", 6, nullptr, 0, 4, 0xDEADBEEF},
    {"Knob.Qword", 7, nullptr, 0, 8, 0x0123456789ABCDEFULL},
    {"Knob.VpdWord", 12, nullptr, 0, 4, 0x76543210},
    {"Knob.ExByte", 14, &kSpaceA, 1, 1, 0x11},
    {"Knob.ExQword", 15, &kSpaceA, 2, 8, 0x8877665544332211ULL},
    {"Knob.ExFlag", 17, &kSpaceB, 7, 1, 1},
};

// Chooses the getter by width and widens the result to 64 bits, so one comparison serves every
// row. Any width other than 1, 2 or 4 goes to the 64-bit getter.
UINT64 Read(PcdTokenProtocol *pcd, UINTN number, UINTN width) {
  switch (width) {
    case 1: return pcd->Get8ByNumber(number);
    case 2: return pcd->Get16ByNumber(number);
    case 4: return pcd->Get32ByNumber(number);
    default: return pcd->Get64ByNumber(number);
  }
}
UINT64 Read(EFI_PCD_PROTOCOL *pi, const EFI_GUID *space, UINTN number, UINTN width) {
  switch (width) {
    case 1: return pi->Get8(space, number);
    case 2: return pi->Get16(space, number);
    case 4: return pi->Get32(space, number);
    default: return pi->Get64(space, number);
  }
}
// The value is cut down to the width, so a value meant for all rows must fit in one byte, as 0x5A
// and 0x3C do.
EFI_STATUS Write(PcdTokenProtocol *pcd, UINTN number, UINTN width, UINT64 value) {
  switch (width) {
    case 1: return pcd->Set8ByNumber(number, static_cast<UINT8>(value));
    case 2: return pcd->Set16ByNumber(number, static_cast<UINT16>(value));
    case 4: return pcd->Set32ByNumber(number, static_cast<UINT32>(value));
    default: return pcd->Set64ByNumber(number, value);
  }
}
EFI_STATUS Write(EFI_PCD_PROTOCOL *pi, const EFI_GUID *space, UINTN number, UINTN width, UINT64 value) {
  switch (width) {
    case 1: return pi->Set8(space, number, static_cast<UINT8>(value));
    case 2: return pi->Set16(space, number, static_cast<UINT16>(value));
    case 4: return pi->Set32(space, number, static_cast<UINT32>(value));
    default: return pi->Set64(space, number, value);
  }
}

TEST_F(TokenService, EveryTypeReadsByNumberAndBySpace) {
  for (const Row &row : kRows) {
    EXPECT_EQ(Read(pcd, row.number, row.width), row.value) << row.name;
    EXPECT_EQ(pcd->GetSizeByNumber(row.number), row.width) << row.name;
    if (row.space == nullptr) continue;
    EXPECT_EQ(Read(pi, row.space, row.exNumber, row.width), row.value) << row.name;
    EXPECT_EQ(pi->GetSize(row.space, row.exNumber), row.width) << row.name;
  }
  EXPECT_EQ(std::memcmp(pcd->GetPtrByNumber(9), "\x01\x02\x03\x04\x05", 5), 0);
  EXPECT_STREQ(static_cast<char *>(pcd->GetPtrByNumber(10)), "abc");
  // The UTF-16 string "hi" takes 6 bytes with its terminator.
  EXPECT_EQ(std::memcmp(pi->GetPtr(&kSpaceB, 1), u"hi", 6), 0);
}

TEST_F(TokenService, EveryWritableTypeSetsByNumberAndBySpace) {
  for (const Row &row : kRows) {
    // The VPD token cannot be written, and its refusal is checked after the loop.
    if (row.number == 12) continue;  // VPD
    ASSERT_EQ(Write(pcd, row.number, row.width, 0x5A), EFI_SUCCESS) << row.name;
    EXPECT_EQ(Read(pcd, row.number, row.width), 0x5Au) << row.name;
    if (row.space == nullptr) continue;
    ASSERT_EQ(Write(pi, row.space, row.exNumber, row.width, 0x3C), EFI_SUCCESS) << row.name;
    // The value was written by space and is read back by local number, which shows that both names
    // reach the same storage. The second value differs from the first so that a lost write cannot
    // go unnoticed.
    EXPECT_EQ(Read(pcd, row.number, row.width), 0x3Cu) << row.name;
  }
  // Four kinds of refusal: token 12 is read-only, token 6 is four bytes wide and not two, and 0
  // and 18 lie just outside the valid numbers 1 to 17. The getters have no status to return, so an
  // unknown number reads as 0 or null.
  EXPECT_EQ(pcd->Set32ByNumber(12, 1), EFI_INVALID_PARAMETER);
  EXPECT_EQ(pcd->Set16ByNumber(6, 1), EFI_INVALID_PARAMETER);
  EXPECT_EQ(pcd->Set8ByNumber(0, 1), EFI_NOT_FOUND);
  EXPECT_EQ(pcd->Set8ByNumber(18, 1), EFI_NOT_FOUND);
  EXPECT_EQ(pcd->Get32ByNumber(18), 0u);
  EXPECT_EQ(pcd->GetPtrByNumber(0), nullptr);
}

TEST_F(TokenService, PointerTokensKeepTheirMaximum) {
  char text[20] = "a longer text here";
  UINTN size = sizeof(text);
  // The 20 bytes offered exceed the token's maximum of 16. The call fails and writes that maximum
  // into size, so size must be set again before the next call.
  EXPECT_EQ(pcd->SetPtrByNumber(9, &size, text), EFI_INVALID_PARAMETER);
  EXPECT_EQ(size, 16u);
  size = 6;
  ASSERT_EQ(pi->SetPtr(&kSpaceB, 1, &size, text), EFI_SUCCESS);
  // After a successful set the reported size is the length just stored, not the maximum.
  EXPECT_EQ(pi->GetSize(&kSpaceB, 1), 6u);
  EXPECT_EQ(std::memcmp(pi->GetPtr(&kSpaceB, 1), text, 6), 0);
}

// The callback is a plain function without a context argument, so it records into a global that
// each test using it must clear first.
std::vector<std::pair<UINTN, UINT64>> gSeen;
VOID EFIAPI Seen(const EFI_GUID *guid, UINTN token, VOID *data, UINTN size) {
  UINT64 value = 0;
  // At most 8 bytes are copied into a zeroed integer. Four bytes holding 0x77 therefore give 0x77
  // on a little-endian machine.
  std::memcpy(&value, data, size < 8 ? size : 8);
  gSeen.push_back({token, value});
}

TEST_F(TokenService, CallbacksRunBeforeSetsFromAnyImage) {
  gSeen.clear();
  ASSERT_EQ(pcd->CallbackOnSet(nullptr, 6, Seen), EFI_SUCCESS);
  // A callback registered by space receives the number within that space. The second record
  // therefore holds 2, although the same token is local number 15.
  ASSERT_EQ(pi->CallbackOnSet(&kSpaceA, 2, Seen), EFI_SUCCESS);
  pcd->Set32ByNumber(6, 0x77);
  pi->Set64(&kSpaceA, 2, 0x88);
  EXPECT_EQ(gSeen, (std::vector<std::pair<UINTN, UINT64>>{{6, 0x77}, {2, 0x88}}));
  ASSERT_EQ(pcd->CancelCallback(nullptr, 6, Seen), EFI_SUCCESS);
  // The set still happens, but the list must stay at two records now that the callback is
  // cancelled.
  pcd->Set32ByNumber(6, 0x99);
  EXPECT_EQ(gSeen.size(), 2u);
}

// A separate fixture is needed because TokenService already starts the driver with the types
// database in its SetUp().
class SpaceService : public KnobstoreMachine {};

TEST_F(SpaceService, EnumerationAndNames) {
  ASSERT_EQ(StartFixture("spaces"), EFI_SUCCESS);
  auto *pi = Locate<EFI_PCD_PROTOCOL>(kEfiPcdProtocol);
  auto *info = Locate<GetPcdInfoProtocol>(kGetPcdInfoProtocol);
  ASSERT_TRUE(pi && info);
  std::vector<UINTN> numbers;
  // Enumeration starts at 0, and each call replaces number with the next token until one fails.
  // Numbers may have gaps: here 5 follows 1.
  UINTN number = 0;
  while (pi->GetNextToken(nullptr, &number) == EFI_SUCCESS) numbers.push_back(number);
  EXPECT_EQ(numbers, (std::vector<UINTN>{1, 5}));

  int spaces = 0;
  // A null space starts this enumeration in the same way, and the call moves the pointer on to the
  // next GUID.
  const EFI_GUID *space = nullptr;
  while (pi->GetNextTokenSpace(&space) == EFI_SUCCESS) ++spaces;
  EXPECT_EQ(spaces, 3);

  EFI_PCD_INFO pcdInfo{};
  ASSERT_EQ(info->GetInfoByNumber(5, &pcdInfo), EFI_SUCCESS);
  ASSERT_NE(pcdInfo.PcdName, nullptr);
  EXPECT_STREQ(pcdInfo.PcdName, "Plain.DxeOnly");
  // The name belongs to the caller. A successful FreePool() also shows that it was really
  // allocated from the pool and does not point into the database.
  EXPECT_EQ(BS()->FreePool(pcdInfo.PcdName), EFI_SUCCESS) << "the name is the caller's pool memory";
}

}  // namespace
}  // namespace knobstore_test
