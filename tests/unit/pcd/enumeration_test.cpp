// Enumeration of tokens and token spaces, and token information and names.
#include <cstring>

#include "database_fixture.h"

namespace pcdtest {
namespace {

// enumeration.toml: PEI tokens 1-3 without a space, 4 and 5 in space C3D4E5F6 (ex 0x10,
// 0x11); DXE tokens 6-9 without a space; no names.
const EFI_GUID kEnumSpace = EFI_GUID_INIT(0xc3d4e5f6, 0x0718, 0x4293, 0xa4, 0xb5, 0xc6, 0xd7, 0xe8, 0xf9, 0x0a, 0x1b);
// spaces.toml: PEI 1 (no space), 2 and 3 in Space1 (ex 1, 2), 4 in Space2 (ex 5); DXE 5 (no
// space), 6 in Space1 (ex 3), 7 in Space3 (ex 4), 8 in Space2 (ex 6).
const EFI_GUID kSpace1 = EFI_GUID_INIT(0x11111111, 0x2222, 0x4333, 0x84, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55);
const EFI_GUID kSpace2 = EFI_GUID_INIT(0x22222222, 0x3333, 0x4444, 0x85, 0x55, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66);
const EFI_GUID kSpace3 = EFI_GUID_INIT(0x33333333, 0x4444, 0x4555, 0x86, 0x66, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77);

class Enumeration : public DatabaseTest {
 protected:
  // Every number GetNextToken gives from 0 up to the end, which must be 0 with NOT_FOUND.
  std::vector<UINTN> Walk(const EFI_GUID *space) {
    std::vector<UINTN> numbers;
    UINTN number = 0;
    // The limit of 100 ends an enumeration that would go round in circles; the status is then
    // still EFI_SUCCESS and the check below fails.
    EFI_STATUS status;
    while ((status = pcd.GetNextToken(space, &number)) == EFI_SUCCESS && numbers.size() < 100) numbers.push_back(number);
    EXPECT_EQ(status, EFI_NOT_FOUND);
    EXPECT_EQ(number, 0u);
    return numbers;
  }
  // Takes over the name block: the text is copied before the block is freed, so PcdName must not
  // be used after this call, nor the same info passed in twice.
  std::string Name(const EFI_PCD_INFO &pcdInfo) {
    std::string name = pcdInfo.PcdName == nullptr ? "(none)" : pcdInfo.PcdName;
    FreePool(pcdInfo.PcdName);
    return name;
  }
};

TEST_F(Enumeration, TokensWithoutSpaceRunAcrossBothImages) {
  LoadFixture("enumeration");
  // Tokens 4 and 5 belong to a space and are left out, so the walk steps from 3, the last plain
  // PEI token, to 6, the first DXE token.
  EXPECT_EQ(Walk(nullptr), (std::vector<UINTN>{1, 2, 3, 6, 7, 8, 9}));
}

TEST_F(Enumeration, AnExTokenIsNoPlaceToContinueFrom) {
  LoadFixture("enumeration");
  // Number 4 exists but has an ex number, and 10 lies just past the last token, 9. Both are
  // refused as starting points and the caller's number stays as it was.
  UINTN number = 4;
  EXPECT_EQ(pcd.GetNextToken(nullptr, &number), EFI_NOT_FOUND);
  EXPECT_EQ(number, 4u);
  number = 10;
  EXPECT_EQ(pcd.GetNextToken(nullptr, &number), EFI_NOT_FOUND);
  EXPECT_EQ(number, 10u);
  EXPECT_EQ(pcd.GetNextToken(nullptr, nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(Enumeration, WithoutPeiTokensTheFirstTokenIsTheDxeImagesFirst) {
  LoadFixture("sku");
  UINTN number = 0;
  ASSERT_EQ(pcd.GetNextToken(nullptr, &number), EFI_SUCCESS);
  EXPECT_EQ(number, 1u);
  // Reading the value back shows that number 1 reaches a usable token of the DXE image.
  EXPECT_EQ(pcd.Get32ByNumber(1), 100u);
}

TEST_F(Enumeration, ExTokensOfASpace) {
  LoadFixture("enumeration");
  // Within a space the walk deals in ex numbers, so it gives 0x10 and 0x11 and not the local
  // numbers 4 and 5.
  EXPECT_EQ(Walk(&kEnumSpace), (std::vector<UINTN>{0x10, 0x11}));
  UINTN number = 0;
  EXPECT_EQ(pcd.GetNextToken(&Unknown, &number), EFI_NOT_FOUND);
}

TEST_F(Enumeration, SpaceInBothImagesRunsThroughPeiThenDxe) {
  LoadFixture("spaces");
  // Ex tokens 1 and 2 come from the PEI image and 3 from the DXE image. Space3 below has no PEI
  // token, so its walk starts directly in the DXE image.
  EXPECT_EQ(Walk(&kSpace1), (std::vector<UINTN>{1, 2, 3}));
  EXPECT_EQ(Walk(&kSpace2), (std::vector<UINTN>{5, 6}));
  EXPECT_EQ(Walk(&kSpace3), (std::vector<UINTN>{4}));
  // The fixture does have a local token 7, but a number given together with a space is looked up
  // as an ex number of that space.
  UINTN number = 7;  // no ex token 7 in Space1
  EXPECT_EQ(pcd.GetNextToken(&kSpace1, &number), EFI_NOT_FOUND);
  EXPECT_EQ(number, 7u);
}

TEST_F(Enumeration, NoExTokensMeansNoSpaces) {
  LoadFixture("sku");
  UINTN number = 0;
  EXPECT_EQ(pcd.GetNextToken(&kSpace1, &number), EFI_NOT_FOUND);
  // A null space asks for the first one.
  const EFI_GUID *space = nullptr;
  EXPECT_EQ(pcd.GetNextTokenSpace(&space), EFI_NOT_FOUND);
}

TEST_F(Enumeration, TokenSpacesAreListedOnceInOrderOfFirstUse) {
  LoadFixture("spaces");
  std::vector<EFI_GUID> spaces;
  // Each call replaces the pointer with the next space and the last one resets it to null. The PEI
  // tokens introduce Space1 and Space2; of the DXE tokens' spaces Space1, Space3 and Space2, just
  // Space3 is new, which gives the order checked below.
  const EFI_GUID *space = nullptr;
  EFI_STATUS status;
  while ((status = piPcd.GetNextTokenSpace(&space)) == EFI_SUCCESS && spaces.size() < 10) spaces.push_back(*space);
  EXPECT_EQ(status, EFI_NOT_FOUND);
  EXPECT_EQ(space, nullptr);
  ASSERT_EQ(spaces.size(), 3u);
  EXPECT_EQ(spaces[0], kSpace1);
  EXPECT_EQ(spaces[1], kSpace2);
  EXPECT_EQ(spaces[2], kSpace3);
  // A space that no token uses cannot be continued from.
  space = &Unknown;
  EXPECT_EQ(piPcd.GetNextTokenSpace(&space), EFI_NOT_FOUND);
  EXPECT_EQ(piPcd.GetNextTokenSpace(nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(Enumeration, InfoByNumberGivesTypeSizeAndFullName) {
  LoadFixture("spaces");
  EFI_PCD_INFO pcdInfo{};
  ASSERT_EQ(info.GetInfoByNumber(1, &pcdInfo), EFI_SUCCESS);
  EXPECT_EQ(pcdInfo.PcdType, EFI_PCD_TYPE_16);
  EXPECT_EQ(pcdInfo.PcdSize, 2u);
  EXPECT_EQ(Name(pcdInfo), "Plain.PeiOnly");
  // A null GUID makes GetInfo treat the number as a local one, the same as GetInfoByNumber.
  ASSERT_EQ(info.GetInfo(nullptr, 5, &pcdInfo), EFI_SUCCESS);
  EXPECT_EQ(pcdInfo.PcdType, EFI_PCD_TYPE_64);
  EXPECT_EQ(Name(pcdInfo), "Plain.DxeOnly");
  // Token 0 stands for none; ex tokens are not reached by number.
  ASSERT_EQ(info.GetInfoByNumber(0, &pcdInfo), EFI_SUCCESS);
  EXPECT_EQ(pcdInfo.PcdType, EFI_PCD_TYPE_8);
  EXPECT_EQ(pcdInfo.PcdSize, 0u);
  EXPECT_EQ(pcdInfo.PcdName, nullptr);
  // Token 2 is ex token 1 of Space1, and 9 is one past the last token. Both give the same status.
  EXPECT_EQ(info.GetInfoByNumber(2, &pcdInfo), EFI_NOT_FOUND);
  EXPECT_EQ(info.GetInfoByNumber(9, &pcdInfo), EFI_NOT_FOUND);
  EXPECT_EQ(info.GetInfoByNumber(1, nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(Enumeration, InfoBySpaceGivesTheSpaceNameOrTheToken) {
  LoadFixture("spaces");
  EFI_PCD_INFO pcdInfo{};
  // Ex number 0 stands for the space itself, so the name has no token part and the size is 0.
  ASSERT_EQ(piInfo.GetInfo(&kSpace1, 0, &pcdInfo), EFI_SUCCESS);
  EXPECT_EQ(pcdInfo.PcdType, EFI_PCD_TYPE_8);
  EXPECT_EQ(pcdInfo.PcdSize, 0u);
  EXPECT_EQ(Name(pcdInfo), "Space1");
  // Ex number 3 is local token 6 in the DXE image, while the space also has tokens in the PEI
  // image.
  ASSERT_EQ(piInfo.GetInfo(&kSpace1, 3, &pcdInfo), EFI_SUCCESS);
  EXPECT_EQ(pcdInfo.PcdType, EFI_PCD_TYPE_PTR);
  EXPECT_EQ(pcdInfo.PcdSize, 4u);
  EXPECT_EQ(Name(pcdInfo), "Space1.Gamma");
  ASSERT_EQ(info.GetInfo(&kSpace3, 4, &pcdInfo), EFI_SUCCESS);
  EXPECT_EQ(pcdInfo.PcdType, EFI_PCD_TYPE_BOOL);
  EXPECT_EQ(Name(pcdInfo), "Space3.Epsilon");
  // Ex number 4 exists, but in Space3; the space and the number have to match together.
  EXPECT_EQ(piInfo.GetInfo(&kSpace1, 4, &pcdInfo), EFI_NOT_FOUND);
  EXPECT_EQ(piInfo.GetInfo(&Unknown, 0, &pcdInfo), EFI_NOT_FOUND);
}

TEST_F(Enumeration, TypesOfEveryDatumSize) {
  LoadFixture("types");
  const struct {
    UINTN number;
    EFI_PCD_TYPE type;
  } rows[] = {{1, EFI_PCD_TYPE_BOOL}, {2, EFI_PCD_TYPE_32}, {4, EFI_PCD_TYPE_8}, {5, EFI_PCD_TYPE_16},
              {7, EFI_PCD_TYPE_64}, {9, EFI_PCD_TYPE_PTR}, {10, EFI_PCD_TYPE_PTR}, {13, EFI_PCD_TYPE_PTR}};
  for (const auto &row : rows) {
    EFI_PCD_INFO pcdInfo{};
    ASSERT_EQ(info.GetInfoByNumber(row.number, &pcdInfo), EFI_SUCCESS) << row.number;
    EXPECT_EQ(pcdInfo.PcdType, row.type) << row.number;
    // Compared with the size the token protocol reports, so the two interfaces are held to the
    // same answer.
    EXPECT_EQ(pcdInfo.PcdSize, pcd.GetSizeByNumber(row.number)) << row.number;
    // The name comes in a pool block that belongs to the caller, so it is freed on each round.
    FreePool(pcdInfo.PcdName);
  }
}

TEST_F(Enumeration, ImageWithoutNamesGivesNoNames) {
  LoadFixture("enumeration");
  EFI_PCD_INFO pcdInfo{};
  // Token 6 lies in the DXE image and ex token 0x10 in the PEI image, so both images are tried
  // without a name table.
  ASSERT_EQ(info.GetInfoByNumber(6, &pcdInfo), EFI_SUCCESS);
  EXPECT_EQ(pcdInfo.PcdName, nullptr);
  ASSERT_EQ(info.GetInfo(&kEnumSpace, 0x10, &pcdInfo), EFI_SUCCESS);
  EXPECT_EQ(pcdInfo.PcdName, nullptr);
}

}  // namespace
}  // namespace pcdtest
