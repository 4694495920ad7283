// Opcode buffers and the opcode creators: every byte checked against the IFR encoding
// worked out by hand (little-endian fields, Length in bits 0-6, Scope in bit 7).
#include <gtest/gtest.h>

#include <vector>

#include "efi_test/boot_services_test.h"
#include "forms/opcode_buffer.h"

namespace {

using Bytes = std::vector<UINT8>;

// Checks how opcode buffers grow and fail, and which bytes each creator writes. The fixture sets
// up the boot services fake before it allocates a buffer, and frees the buffer before the fake is
// taken down. It also sets the store id to 0x1000, which the check box creator writes without
// being given it. Table cases write one opcode into an empty buffer; the one-of tests fill a
// second buffer with options and pass it in.
constexpr EFI_GUID kTargetSet = EFI_GUID_INIT(0x11223344, 0x5566, 0x7788, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff, 0x00);
// The first three GUID fields are reversed into little-endian order, while the last eight bytes
// stay as written.
const Bytes kTargetSetBytes = {0x44, 0x33, 0x22, 0x11, 0x66, 0x55, 0x88, 0x77,
                               0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff, 0x00};

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes &part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

class OpcodeBufferTest : public efitest::BootServicesTest {
 protected:
  void SetUp() override {
    BootServicesTest::SetUp();
    gFormStore.VarStoreId = 0x1000;
    buf_ = NewOpcodeBuffer();
    ASSERT_NE(buf_, nullptr);
  }
  void TearDown() override {
    FreeOpcodeBuffer(buf_);
    BootServicesTest::TearDown();
  }
  // Covers just the used bytes; the rest of the capacity has no defined content to compare.
  Bytes Contents() const { return Bytes(buf_->Buffer, buf_->Buffer + buf_->Used); }

  OpcodeBuffer *buf_ = nullptr;
};

TEST_F(OpcodeBufferTest, NewBufferHas512Bytes) {
  EXPECT_EQ(buf_->Capacity, 512u);
  EXPECT_EQ(buf_->Used, 0u);
}

TEST_F(OpcodeBufferTest, Reserving513BytesGrowsTheCapacityTo1537) {
  UINT8 *at = ReserveOpcodeSpace(buf_, 513);
  ASSERT_NE(at, nullptr);
  EXPECT_EQ(at, buf_->Buffer);
  // One byte too many for 512 triggers growth, and 1537 leaves 1024 bytes free behind the 513
  // used, so small opcodes that follow need no new allocation.
  EXPECT_EQ(buf_->Capacity, 1537u);
  EXPECT_EQ(buf_->Used, 513u);
}

TEST_F(OpcodeBufferTest, ReservingWithinTheCapacityDoesNotGrow) {
  ASSERT_NE(ReserveOpcodeSpace(buf_, 500), nullptr);
  // 500 and 12 fill the 512 bytes exactly, the last size that must not grow.
  UINT8 *at = ReserveOpcodeSpace(buf_, 12);
  EXPECT_EQ(at, buf_->Buffer + 500);
  EXPECT_EQ(buf_->Capacity, 512u);
}

TEST_F(OpcodeBufferTest, FailedGrowthKeepsTheBufferAndCreatorsFail) {
  // 510 bytes plus the 2 of the End opcode fill the buffer, so from here on even a single byte
  // needs an allocation.
  ASSERT_NE(ReserveOpcodeSpace(buf_, 510), nullptr);
  ASSERT_NE(CreateEndOpcode(buf_), nullptr);
  const Bytes before = Contents();
  FailAllocations(true);
  EXPECT_EQ(ReserveOpcodeSpace(buf_, 1), nullptr);
  EXPECT_EQ(CreateEndOpcode(buf_), nullptr);
  EXPECT_EQ(CreateLabelOpcode(buf_, 1), nullptr);
  FailAllocations(false);
  EXPECT_EQ(buf_->Capacity, 512u);
  // A failed growth must leave the old block, its capacity and its content in place, because
  // opcodes already written are still needed.
  EXPECT_EQ(Contents(), before);
}

// Runs without the fixture, whose setup would already have made a buffer, and so installs and
// removes the fake itself.
TEST(OpcodeBufferCreation, FailsWhenEitherAllocationFails) {
  efitest::BootServicesFake::Install();
  efitest::BootServicesFake::FailAllocationAfter(0);
  EXPECT_EQ(NewOpcodeBuffer(), nullptr);
  // Lets the first allocation succeed and the second fail, which is the case where a block could
  // be left behind.
  efitest::BootServicesFake::FailAllocationAfter(1);
  EXPECT_EQ(NewOpcodeBuffer(), nullptr);
  // No live blocks means that the first allocation was given back when the second one failed.
  EXPECT_EQ(efitest::BootServicesFake::LiveBlocks(), 0u);
  efitest::BootServicesFake::FailAllocationAfter(-1);
  efitest::BootServicesFake::Remove();
}

struct CreatorCase {
  const char *name;
  // A plain function pointer, so the lambdas in the table cannot capture anything and must carry
  // their arguments as constants.
  UINT8 *(*create)(OpcodeBuffer *);
  Bytes expected;
};

// Arguments differ within a row so that swapped fields show up: Goto takes form 0x1001 first but
// writes it last, as 01 10. A form set target lengthens the goto from 15 to 33 bytes and a device
// path to 35. Without a form set the device path is dropped as well.
const CreatorCase kCreators[] = {
    {"Label",
     [](OpcodeBuffer *b) { return CreateLabelOpcode(b, 0x1234); },
     {0x5f, 0x15, 0x35, 0x17, 0x0b, 0x0f, 0xa0, 0x87, 0x93, 0x41, 0xb2, 0x66, 0x53, 0x8c, 0x38, 0xaf, 0x48, 0xce,
      0x00, 0x34, 0x12}},
    {"Goto",
     [](OpcodeBuffer *b) { return CreateGotoOpcode(b, 0x1001, 0x0010, 0x0011, 0x04, 0x2001); },
     {0x0f, 0x0f, 0x10, 0x00, 0x11, 0x00, 0x01, 0x20, 0x00, 0x00, 0x00, 0x00, 0x04, 0x01, 0x10}},
    {"GotoFormSetWithDevicePath",
     [](OpcodeBuffer *b) { return CreateGotoFormSetOpcode(b, 0x0020, 0x0021, 0x4001, &kTargetSet, 0x0030); },
     Join({{0x0f, 0x23, 0x20, 0x00, 0x21, 0x00, 0x01, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
           kTargetSetBytes,
           {0x30, 0x00}})},
    {"GotoFormSetWithoutDevicePath",
     [](OpcodeBuffer *b) { return CreateGotoFormSetOpcode(b, 0x0020, 0x0021, 0x4001, &kTargetSet, 0); },
     Join({{0x0f, 0x21, 0x20, 0x00, 0x21, 0x00, 0x01, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
           kTargetSetBytes})},
    {"GotoFormSetWithoutFormSet",
     [](OpcodeBuffer *b) { return CreateGotoFormSetOpcode(b, 0x0020, 0x0021, 0x4001, nullptr, 0x0030); },
     {0x0f, 0x0f, 0x20, 0x00, 0x21, 0x00, 0x01, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {"CheckBox",
     [](OpcodeBuffer *b) { return CreateCheckBoxOpcode(b, 0x3001, 0x0008, 0x0040, 0x0041, 0x04, 0x01); },
     {0x06, 0x0e, 0x40, 0x00, 0x41, 0x00, 0x01, 0x30, 0x00, 0x10, 0x08, 0x00, 0x04, 0x01}},
    {"OneOfOptionMasksFlags",
     [](OpcodeBuffer *b) { return CreateOneOfOptionOpcode(b, 0x0050, 0x13, EFI_IFR_TYPE_NUM_SIZE_16, 0x0102); },
     {0x09, 0x08, 0x50, 0x00, 0x10, 0x01, 0x02, 0x01}},
    {"OneOfOptionManufacturingDefault64",
     [](OpcodeBuffer *b) {
       // The low four flag bits are masked off, so 0x2f is written as 0x20, and the type gets a
       // byte of its own. Six fixed bytes and an 8-byte value give the length 0x0e.
       return CreateOneOfOptionOpcode(b, 0x0051, 0x2f, EFI_IFR_TYPE_NUM_SIZE_64, 0x0102030405060708ull);
     },
     {0x09, 0x0e, 0x51, 0x00, 0x20, 0x03, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
    {"OneOfOptionBoolean",
     [](OpcodeBuffer *b) { return CreateOneOfOptionOpcode(b, 0x0052, 0x00, EFI_IFR_TYPE_BOOLEAN, 1); },
     {0x09, 0x07, 0x52, 0x00, 0x00, 0x04, 0x01}},
    {"Action",
     [](OpcodeBuffer *b) { return CreateActionOpcode(b, 0x5001, 0x0060, 0x0061); },
     {0x0c, 0x0f, 0x60, 0x00, 0x61, 0x00, 0x01, 0x50, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00}},
    {"SubtitleWithScope",
     [](OpcodeBuffer *b) { return CreateSubtitleOpcode(b, 0x0070, TRUE); },
     {0x02, 0x87, 0x70, 0x00, 0x00, 0x00, 0x00}},
    {"SubtitleWithoutScope",
     [](OpcodeBuffer *b) { return CreateSubtitleOpcode(b, 0x0071, FALSE); },
     {0x02, 0x07, 0x71, 0x00, 0x00, 0x00, 0x00}},
    {"End", [](OpcodeBuffer *b) { return CreateEndOpcode(b); }, {0x29, 0x02}},
};

class CreatorTest : public OpcodeBufferTest, public ::testing::WithParamInterface<CreatorCase> {};

TEST_P(CreatorTest, WritesTheHandWorkedBytes) {
  UINT8 *at = GetParam().create(buf_);
  // Creators return the start of the opcode they wrote, which in an empty buffer is the start of
  // the buffer.
  ASSERT_EQ(at, buf_->Buffer);
  EXPECT_EQ(Contents(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Creators, CreatorTest, ::testing::ValuesIn(kCreators),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(OpcodeBufferTest, OneOfHoldsItsOptionsAndAnEnd) {
  OpcodeBuffer *options = NewOpcodeBuffer();
  ASSERT_NE(options, nullptr);
  ASSERT_NE(CreateOneOfOptionOpcode(options, 0x0050, 0x10, EFI_IFR_TYPE_NUM_SIZE_16, 0x0001), nullptr);
  ASSERT_NE(CreateOneOfOptionOpcode(options, 0x0051, 0x00, EFI_IFR_TYPE_NUM_SIZE_16, 0x0002), nullptr);
  UINT8 *at = CreateOneOfOpcode(buf_, 0x2002, 0x1000, 0x0004, 0x0080, 0x0081, 0x00, EFI_IFR_NUMERIC_SIZE_2, options);
  // The options can be freed before the check because their bytes were copied into the one-of.
  FreeOpcodeBuffer(options);
  ASSERT_EQ(at, buf_->Buffer);
  // 0x94 is the scope bit plus a length of 20. That length covers the one-of alone; the options
  // follow inside its scope, which the final End closes.
  const Bytes expected = {0x05, 0x94, 0x80, 0x00, 0x81, 0x00, 0x02, 0x20, 0x00, 0x10, 0x04, 0x00, 0x00, 0x01,
                          0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // minimum, maximum, step
                          0x09, 0x08, 0x50, 0x00, 0x10, 0x01, 0x01, 0x00,  //
                          0x09, 0x08, 0x51, 0x00, 0x00, 0x01, 0x02, 0x00,  //
                          0x29, 0x02};
  EXPECT_EQ(Contents(), expected);
}

TEST_F(OpcodeBufferTest, OneOfLengthFollowsTheValueSize) {
  OpcodeBuffer *options = NewOpcodeBuffer();
  ASSERT_NE(options, nullptr);
  // 14 fixed bytes plus minimum, maximum and step of 1, 2, 4 or 8 bytes each: 14 + 3 * 4 = 26 for
  // code 2.
  const UINT8 lengths[] = {17, 20, 26, 38};
  for (UINT8 code = 0; code < 4; ++code) {
    // Rewinding the used count lets each round write at the start again, so the fixed indexes
    // below stay valid.
    buf_->Used = 0;
    ASSERT_NE(CreateOneOfOpcode(buf_, 1, 1, 0, 1, 2, 0, code, options), nullptr);
    EXPECT_EQ(buf_->Buffer[1], 0x80 | lengths[code]) << int(code);
    EXPECT_EQ(buf_->Buffer[13], code);
    // The options buffer is empty, so just the 2 bytes of the End opcode follow.
    EXPECT_EQ(buf_->Used, lengths[code] + 2u);
  }
  // Codes 0 to 3 select a value size; 4 selects none and is refused.
  EXPECT_EQ(CreateOneOfOpcode(buf_, 1, 1, 0, 1, 2, 0, 4, options), nullptr);
  FreeOpcodeBuffer(options);
}

TEST_F(OpcodeBufferTest, AppendRawOpcodeSetsHeaderAndLeavesExtraBytesToTheCaller) {
  UINT8 text[8] = {0, 0, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00};
  // The first 6 bytes include room for the header, which is overwritten with the opcode and 0x88,
  // scope plus length 8. The 2 extra bytes count in the length but are not copied, so the 0x03 in
  // the source does not appear.
  UINT8 *at = AppendRawOpcode(buf_, text, EFI_IFR_TEXT_OP, 6, 2, TRUE);
  ASSERT_NE(at, nullptr);
  EXPECT_EQ(Contents(), (Bytes{0x03, 0x88, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00}));
  // An opcode cannot be longer than its 7-bit length field.
  UINT8 big[128] = {};
  // 100 + 28 = 128 is one more than 7 bits can hold. The refusal must come before any space is
  // reserved, so the used count stays at 8.
  EXPECT_EQ(AppendRawOpcode(buf_, big, EFI_IFR_TEXT_OP, 100, 28, FALSE), nullptr);
  EXPECT_EQ(buf_->Used, 8u);
}

}  // namespace
