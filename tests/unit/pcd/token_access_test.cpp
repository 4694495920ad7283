// Reads and writes of every token type, by number and by token space (fixture types.toml:
// PEI tokens 1-3, DXE tokens 4-17).
#include <cstring>

#include "database_fixture.h"

namespace pcdtest {
namespace {

// Exercises reads, writes and sizes of scalar, boolean, pointer and VPD tokens through the
// by-number and the token-space calls. SetUp writes the VPD bytes and loads the fixture, so each
// test starts from the defaults. The helpers turn a width in bytes into the matching typed
// accessor, which lets the loops run over kScalars and kExTokens. Refused calls are followed by
// reads that show the old value or size is still there.
class TokenAccess : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    uint8_t *vpd = VpdWindow();
    // Read as a little-endian 32-bit value these bytes give 0x76543210, the value listed for
    // Knob.VpdWord in kScalars.
    std::memcpy(vpd, "\x10\x32\x54\x76", 4);   // Knob.VpdWord at 0x7E000000
    // The count of 8 takes in the terminating NUL after the 7 letters.
    std::memcpy(vpd + 0x10, "VPDBLOB", 8);     // Knob.VpdBlob at 0x7E000010
    LoadFixture("types");
  }

  // The width is in bytes, and a width other than 1, 2 or 4 takes the 64-bit accessor. Results are
  // widened to UINT64 so that one table column can hold the expected value of each type.
  UINT64 GetByNumber(UINTN number, UINTN width) {
    switch (width) {
      case 1: return pcd.Get8ByNumber(number);
      case 2: return pcd.Get16ByNumber(number);
      case 4: return pcd.Get32ByNumber(number);
      default: return pcd.Get64ByNumber(number);
    }
  }
  UINT64 GetByGuid(const EFI_GUID *space, UINTN number, UINTN width) {
    switch (width) {
      case 1: return pcd.Get8(space, number);
      case 2: return pcd.Get16(space, number);
      case 4: return pcd.Get32(space, number);
      default: return pcd.Get64(space, number);
    }
  }
  // The casts drop the bits above the chosen width, so a caller must pass a value that already
  // fits if it wants to read the same value back.
  EFI_STATUS SetByNumber(UINTN number, UINTN width, UINT64 value) {
    switch (width) {
      case 1: return pcd.Set8ByNumber(number, static_cast<UINT8>(value));
      case 2: return pcd.Set16ByNumber(number, static_cast<UINT16>(value));
      case 4: return pcd.Set32ByNumber(number, static_cast<UINT32>(value));
      default: return pcd.Set64ByNumber(number, value);
    }
  }
  EFI_STATUS SetByGuid(const EFI_GUID *space, UINTN number, UINTN width, UINT64 value) {
    switch (width) {
      case 1: return pcd.Set8(space, number, static_cast<UINT8>(value));
      case 2: return pcd.Set16(space, number, static_cast<UINT16>(value));
      case 4: return pcd.Set32(space, number, static_cast<UINT32>(value));
      default: return pcd.Set64(space, number, value);
    }
  }
};

// The width doubles as the expected result of GetSizeByNumber. The boolean flag marks one-byte
// tokens that are also read and set through the Bool calls.
struct Scalar {
  const char *name;
  UINTN number;
  UINTN width;
  bool boolean;
  UINT64 value;
};

// Defaults from types.toml.
const Scalar kScalars[] = {
    {"Knob.TestKey", 1, 1, true, 1},
    {"Knob.PeiWord", 2, 4, false, 0x12345678},
    {"Knob.PeiEx", 3, 2, false, 0xBEEF},
    {"Knob.Byte", 4, 1, false, 0xA5},
    {"Knob.Word", 5, 2, false, 0xC0DE},
    {"Knob.Dword", 6, 4, false, 0xDEADBEEF},
    {"Knob.Qword", 7, 8, false, 0x0123456789ABCDEFULL},
    {"Knob.Flag", 8, 1, true, 0},
    {"Knob.Zeroed", 11, 4, false, 0},
    {"Knob.VpdWord", 12, 4, false, 0x76543210},
    {"Knob.ExByte", 14, 1, false, 0x11},
    {"Knob.ExQword", 15, 8, false, 0x8877665544332211ULL},
    {"Knob.ExFlag", 17, 1, true, 1},
};

TEST_F(TokenAccess, ScalarsReadTheirDefaultsAndSizesByNumber) {
  for (const Scalar &token : kScalars) {
    EXPECT_EQ(GetByNumber(token.number, token.width), token.value) << token.name;
    EXPECT_EQ(pcd.GetSizeByNumber(token.number), token.width) << token.name;
    if (token.boolean) EXPECT_EQ(pcd.GetBoolByNumber(token.number), token.value) << token.name;
  }
}

// An ex number has meaning only within its space: number 1 is Knob.ExByte in SpaceA and
// Knob.ExBlob in SpaceB. The size has its own field because a pointer token has width 0 here.
struct ExToken {
  const char *name;
  const EFI_GUID *space;
  UINTN exNumber;
  UINTN width;  // 0: pointer
  UINT64 value;
  UINTN size;
};

// Scalars in this table also appear in kScalars under their plain numbers; Knob.PeiEx is 0x100 in
// SpaceA and 3 by number.
const ExToken kExTokens[] = {
    {"Knob.PeiEx", &SpaceA, 0x100, 2, 0xBEEF, 2},
    {"Knob.ExByte", &SpaceA, 1, 1, 0x11, 1},
    {"Knob.ExQword", &SpaceA, 2, 8, 0x8877665544332211ULL, 8},
    {"Knob.ExBlob", &SpaceB, 1, 0, 0, 6},
    {"Knob.ExFlag", &SpaceB, 7, 1, 1, 1},
};

TEST_F(TokenAccess, ExTokensReadByTokenSpace) {
  for (const ExToken &token : kExTokens) {
    EXPECT_EQ(pcd.GetSize(token.space, token.exNumber), token.size) << token.name;
    EXPECT_EQ(piPcd.GetSize(token.space, token.exNumber), token.size) << token.name;
    if (token.width != 0) EXPECT_EQ(GetByGuid(token.space, token.exNumber, token.width), token.value) << token.name;
  }
  EXPECT_EQ(pcd.GetBool(&SpaceB, 7), 1);
  // The text is two CHAR16 characters plus a terminator, which makes the 6 bytes listed as the
  // size of Knob.ExBlob.
  EXPECT_EQ(std::memcmp(pcd.GetPtr(&SpaceB, 1), u"hi", 6), 0);
}

TEST_F(TokenAccess, PointersReadTheirDefaultsAndCurrentSizes) {
  struct Pointer {
    UINTN number;
    std::vector<uint8_t> value;
  } pointers[] = {
      {9, {1, 2, 3, 4, 5}},
      {10, {'a', 'b', 'c', 0}},
      {13, {'V', 'P', 'D', 'B', 'L', 'O', 'B', 0}},  // a VPD pointer's size is its maximum
  };
  for (const Pointer &token : pointers) {
    // A wrong size must end the test here, since the vector below reads that many bytes from the
    // returned pointer.
    ASSERT_EQ(pcd.GetSizeByNumber(token.number), token.value.size()) << token.number;
    auto *value = static_cast<uint8_t *>(pcd.GetPtrByNumber(token.number));
    ASSERT_NE(value, nullptr) << token.number;
    EXPECT_EQ(std::vector<uint8_t>(value, value + token.value.size()), token.value) << token.number;
  }
  // The pointer leads straight into the VPD window, not to a copy of the blob.
  EXPECT_EQ(pcd.GetPtrByNumber(13), reinterpret_cast<VOID *>(VpdBase + 0x10));
}

TEST_F(TokenAccess, ScalarSetsByNumberAreReadBack) {
  for (const Scalar &token : kScalars) {
    if (token.number == 12) continue;  // VPD: never written
    // The value written is the complement of the default within the token's width, so it differs
    // from the default and a lost write would show. For Knob.Byte, ~0xA5 masked with 0xFF is 0x5A;
    // a boolean 1 becomes 0. Width 8 gets its own mask because shifting a 64-bit value by 64 is
    // undefined.
    const UINT64 value = token.boolean ? !token.value : ~token.value & (token.width == 8 ? ~0ULL : (1ULL << (8 * token.width)) - 1);
    EFI_STATUS status = token.boolean ? pcd.SetBoolByNumber(token.number, static_cast<BOOLEAN>(value))
                                      : SetByNumber(token.number, token.width, value);
    ASSERT_EQ(status, EFI_SUCCESS) << token.name;
    EXPECT_EQ(GetByNumber(token.number, token.width), value) << token.name;
  }
}

TEST_F(TokenAccess, ScalarSetsByTokenSpaceAreReadBack) {
  for (const ExToken &token : kExTokens) {
    if (token.width == 0) continue;
    // 0x42 fits in one byte, so the same value survives each width. Knob.ExFlag is set here
    // through Set8, which takes a boolean token as a plain byte.
    ASSERT_EQ(SetByGuid(token.space, token.exNumber, token.width, 0x42), EFI_SUCCESS) << token.name;
    EXPECT_EQ(GetByGuid(token.space, token.exNumber, token.width), 0x42u) << token.name;
  }
  // The write goes through piPcd after the loop wrote 0x42 through pcd, so both interfaces are
  // shown to set this token.
  EXPECT_EQ(piPcd.SetBool(&SpaceB, 7, 0), EFI_SUCCESS);
  EXPECT_EQ(piPcd.GetBool(&SpaceB, 7), 0);
  EXPECT_EQ(pcd.Get16ByNumber(3), 0x42) << "the ex token is the same token by number";
}

TEST_F(TokenAccess, SetsOfAnotherWidthAreRefusedAndChangeNothing) {
  // Token 6 is 4 bytes wide and token 4 is 1 byte wide, so both a narrower and a wider setter are
  // tried. The value 1 would fit either token; it is the width of the call that is refused.
  EXPECT_EQ(pcd.Set16ByNumber(6, 1), EFI_INVALID_PARAMETER);
  EXPECT_EQ(pcd.Set64ByNumber(4, 1), EFI_INVALID_PARAMETER);
  EXPECT_EQ(pcd.Set32(&SpaceA, 1, 1), EFI_INVALID_PARAMETER);
  EXPECT_EQ(pcd.Get32ByNumber(6), 0xDEADBEEFu);
  EXPECT_EQ(pcd.Get8ByNumber(4), 0xA5);
  EXPECT_EQ(pcd.Get8(&SpaceA, 1), 0x11);
}

TEST_F(TokenAccess, VpdTokensAreNeverWritten) {
  // The width matches token 12, so the refusal comes from the token being VPD and not from a size
  // mismatch. Likewise the 4 bytes below are within the 8-byte maximum of token 13.
  EXPECT_EQ(pcd.Set32ByNumber(12, 5), EFI_INVALID_PARAMETER);
  UINTN size = 4;
  uint8_t bytes[4] = {1, 2, 3, 4};
  EXPECT_EQ(pcd.SetPtrByNumber(13, &size, bytes), EFI_INVALID_PARAMETER);
  EXPECT_EQ(pcd.Get32ByNumber(12), 0x76543210u);
  EXPECT_EQ(std::memcmp(VpdWindow() + 0x10, "VPDBLOB", 8), 0);
}

TEST_F(TokenAccess, PointerSetsRespectTheMaximum) {
  uint8_t bytes[20] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  UINTN size = sizeof(bytes);
  EXPECT_EQ(pcd.SetPtrByNumber(9, &size, bytes), EFI_INVALID_PARAMETER);
  // A refused set stores the maximum in the caller's size, here 16 in place of 20, while the
  // token's current size stays 5. A caller that reuses the variable must therefore set it again,
  // as done below.
  EXPECT_EQ(size, 16u);
  EXPECT_EQ(pcd.GetSizeByNumber(9), 5u);

  size = 8;
  ASSERT_EQ(pcd.SetPtrByNumber(9, &size, bytes), EFI_SUCCESS);
  EXPECT_EQ(pcd.GetSizeByNumber(9), 8u);
  EXPECT_EQ(std::memcmp(pcd.GetPtrByNumber(9), bytes, 8), 0);

  // The string-table value of Knob.Label (maximum 12).
  char text[] = "hello world";
  size = sizeof(text);
  // 11 characters and the NUL make exactly 12 bytes, so a set that fills the maximum is accepted;
  // 13 bytes, tried next, are one too many.
  ASSERT_EQ(pcd.SetPtrByNumber(10, &size, text), EFI_SUCCESS);
  EXPECT_EQ(pcd.GetSizeByNumber(10), 12u);
  EXPECT_STREQ(static_cast<char *>(pcd.GetPtrByNumber(10)), "hello world");
  size = 13;
  EXPECT_EQ(pcd.SetPtrByNumber(10, &size, bytes), EFI_INVALID_PARAMETER);
  EXPECT_EQ(size, 12u);

  size = 4;
  // The token-space call also updates the current size, which drops from the default 6 to 4.
  ASSERT_EQ(pcd.SetPtr(&SpaceB, 1, &size, bytes), EFI_SUCCESS);
  EXPECT_EQ(pcd.GetSize(&SpaceB, 1), 4u);
}

TEST_F(TokenAccess, PointerSetOfAScalarTokenIsRefused) {
  uint8_t bytes[2] = {1, 2};
  UINTN size = sizeof(bytes);
  // Two bytes would fit into the 4-byte scalar, but its type rules out a pointer set whatever the
  // size.
  EXPECT_EQ(pcd.SetPtrByNumber(6, &size, bytes), EFI_INVALID_PARAMETER);
  EXPECT_EQ(pcd.Get32ByNumber(6), 0xDEADBEEFu);
  EXPECT_EQ(pcd.GetSizeByNumber(9), 5u) << "another token's sizes stay as they were";
  EXPECT_EQ(pcd.GetSizeByNumber(10), 4u);
}

TEST_F(TokenAccess, TokenNumbersOutsideTheDatabaseReadAsNothing) {
  // Valid numbers run from 1 to 17, so 0 and 18 lie just outside either end. The largest UINTN is
  // included because adding 1 to it wraps to 0.
  for (UINTN number : {UINTN{0}, UINTN{18}, ~UINTN{0}}) {
    EXPECT_EQ(pcd.Get8ByNumber(number), 0) << number;
    EXPECT_EQ(pcd.Get16ByNumber(number), 0) << number;
    EXPECT_EQ(pcd.Get32ByNumber(number), 0u) << number;
    EXPECT_EQ(pcd.Get64ByNumber(number), 0u) << number;
    EXPECT_EQ(pcd.GetBoolByNumber(number), 0) << number;
    EXPECT_EQ(pcd.GetPtrByNumber(number), nullptr) << number;
    EXPECT_EQ(pcd.GetSizeByNumber(number), 0u) << number;
    // An unknown number gives EFI_NOT_FOUND at each width tried, unlike a known token set with the
    // wrong width, which gives EFI_INVALID_PARAMETER.
    EXPECT_EQ(pcd.Set8ByNumber(number, 1), EFI_NOT_FOUND) << number;
    EXPECT_EQ(pcd.Set64ByNumber(number, 1), EFI_NOT_FOUND) << number;
    UINTN size = 1;
    uint8_t byte = 1;
    EXPECT_EQ(pcd.SetPtrByNumber(number, &size, &byte), EFI_NOT_FOUND) << number;
  }
}

TEST_F(TokenAccess, UnknownSpacesAndExNumbersReadAsNothing) {
  const struct {
    const EFI_GUID *space;
    UINTN number;
  } misses[] = {{&Unknown, 1}, {&SpaceA, 0x999}, {&SpaceB, 2}, {&SpaceA, 0}, {nullptr, 1}};
  // Several misses use numbers that exist elsewhere, so a match on the number alone would be
  // caught: 1 is valid in SpaceA and SpaceB, and 2 only in SpaceA. A null space does not turn the
  // call into a lookup by plain number, although token 1 exists.
  for (const auto &miss : misses) {
    EXPECT_EQ(pcd.Get8(miss.space, miss.number), 0);
    EXPECT_EQ(pcd.Get64(miss.space, miss.number), 0u);
    EXPECT_EQ(pcd.GetPtr(miss.space, miss.number), nullptr);
    EXPECT_EQ(pcd.GetSize(miss.space, miss.number), 0u);
    EXPECT_EQ(pcd.Set8(miss.space, miss.number, 1), EFI_NOT_FOUND);
  }
}

TEST_F(TokenAccess, TheEarlierPhaseSkuIsTheDatabaseSku) {
  // No SetSku call is made in this test, so SKU 3 is already in force once the fixture is loaded.
  EXPECT_EQ(piInfo.GetSku(), 3u);
  EXPECT_EQ(info.GetSku(), 3u);
}

}  // namespace
}  // namespace pcdtest
