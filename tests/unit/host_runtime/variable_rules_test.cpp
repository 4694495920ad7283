// SetVariable and GetVariable as the UEFI rules have them.
#include "runtime_fixture.h"

namespace {

// Differs from the 9s that the cases write, so kept, replaced and appended data can be told apart.
const std::vector<uint8_t> kOld = {1, 2, 3};

// One SetVariable call with the state before and after it. A refused call must leave after and
// after_data equal to what existed before.
struct SetCase {
  const char *what;
  UINT32 existing;  // attributes of a variable set beforehand with kOld; 0: none
  UINT32 attributes;
  size_t size;  // bytes of 9s written
  EFI_STATUS expected;
  UINT32 after;  // attributes afterwards; 0: no variable
  std::vector<uint8_t> after_data;
};

// In the "append" row the old 1, 2, 3 and two 9s give 1, 2, 3, 9, 9, and the stored attributes
// lack AP: it directs the write and is not kept. A size of 0 deletes, except with AP, where it
// changes nothing. Attributes of 0 delete whatever the size, yet a delete by size must repeat the
// stored attributes.
const SetCase kSetCases[] = {
    {"new boot-service", 0, BS, 2, EFI_SUCCESS, BS, {9, 9}},
    {"new boot-service runtime", 0, BS | RT, 2, EFI_SUCCESS, BS | RT, {9, 9}},
    {"new non-volatile", 0, NV | BS, 2, EFI_SUCCESS, NV | BS, {9, 9}},
    {"new non-volatile runtime", 0, NV | BS | RT, 2, EFI_SUCCESS, NV | BS | RT, {9, 9}},
    {"non-volatile needs boot-service", 0, NV, 2, EFI_INVALID_PARAMETER, 0, {}},
    {"runtime needs boot-service", 0, RT, 2, EFI_INVALID_PARAMETER, 0, {}},
    {"non-volatile runtime needs boot-service", 0, NV | RT, 2, EFI_INVALID_PARAMETER, 0, {}},
    {"unknown attribute bit", 0, BS | 0x100, 2, EFI_INVALID_PARAMETER, 0, {}},
    {"authenticated write", 0, NV | BS | EFI_VARIABLE_AUTHENTICATED_WRITE_ACCESS, 2, EFI_UNSUPPORTED, 0, {}},
    // Two bytes are no authentication descriptor.
    {"time-based authenticated write", 0, NV | BS | EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS, 2,
     EFI_SECURITY_VIOLATION, 0, {}},
    {"enhanced authenticated access", 0, NV | BS | EFI_VARIABLE_ENHANCED_AUTHENTICATED_ACCESS, 2,
     EFI_SECURITY_VIOLATION, 0, {}},
    {"hardware error record needs runtime", 0, NV | BS | HR, 2, EFI_INVALID_PARAMETER, 0, {}},
    {"hardware error record", 0, NV | BS | RT | HR, 2, EFI_SUCCESS, NV | BS | RT | HR, {9, 9}},
    {"replace with the same attributes", BS, BS, 2, EFI_SUCCESS, BS, {9, 9}},
    {"adding non-volatile refused", BS, NV | BS, 2, EFI_INVALID_PARAMETER, BS, kOld},
    {"dropping runtime refused", BS | RT, BS, 2, EFI_INVALID_PARAMETER, BS | RT, kOld},
    {"append", NV | BS, NV | BS | AP, 2, EFI_SUCCESS, NV | BS, {1, 2, 3, 9, 9}},
    {"append creates", 0, BS | AP, 2, EFI_SUCCESS, BS, {9, 9}},
    {"append of nothing keeps", BS, BS | AP, 0, EFI_SUCCESS, BS, kOld},
    {"append with other attributes refused", BS, NV | BS | AP, 2, EFI_INVALID_PARAMETER, BS, kOld},
    {"size 0 deletes", NV | BS, NV | BS, 0, EFI_SUCCESS, 0, {}},
    {"attributes 0 delete", NV | BS, 0, 2, EFI_SUCCESS, 0, {}},
    {"size-0 delete with other attributes refused", BS, NV | BS, 0, EFI_INVALID_PARAMETER, BS, kOld},
    {"deleting a missing variable", 0, BS, 0, EFI_NOT_FOUND, 0, {}},
    {"attributes-0 delete of a missing variable", 0, 0, 0, EFI_NOT_FOUND, 0, {}},
};

class SetRuleTest : public RuntimeTest, public ::testing::WithParamInterface<SetCase> {};

// Runs each row against a fresh store, then reads the variable back, so a call that returns the
// right status but changes the wrong thing still fails.
TEST_P(SetRuleTest, Applies) {
  const SetCase &c = GetParam();
  ASSERT_TRUE(Start()) << error_;
  if (c.existing != 0) ASSERT_EQ(Set(u"Var", kVendorA, c.existing, kOld), EFI_SUCCESS);
  // A size of 0 makes an empty vector, which Set passes as a null pointer.
  EXPECT_EQ(Set(u"Var", kVendorA, c.attributes, std::vector<uint8_t>(c.size, 9)), c.expected);

  std::vector<uint8_t> data;
  UINT32 attributes = 0;
  // Zero can stand for "no variable" because no stored variable has attributes 0.
  if (c.after == 0) {
    EXPECT_EQ(Get(u"Var", kVendorA, &data), EFI_NOT_FOUND);
  } else {
    ASSERT_EQ(Get(u"Var", kVendorA, &data, &attributes), EFI_SUCCESS);
    EXPECT_EQ(attributes, c.after);
    EXPECT_EQ(data, c.after_data);
  }
}

INSTANTIATE_TEST_SUITE_P(Variables, SetRuleTest, ::testing::ValuesIn(kSetCases),
                         [](const auto &info) { return CaseName(info.param.what); });

// Authenticated writes: a malformed authentication descriptor is a security violation; a
// sound one is unsupported, as the store enrols no keys to check its signature against.
std::vector<uint8_t> TimeBasedWrite(uint16_t revision = 0x0200, uint16_t type = 0x0EF1, uint8_t guid_first = 0x9d,
                                    uint8_t nanosecond = 0, uint32_t extra_length = 0) {
  // The defaults build a sound descriptor and each case spoils one part. The year comes low byte
  // first: 0x07EA is 2026. The stamp takes 16 bytes.
  std::vector<uint8_t> d = {0xEA, 0x07, 1, 2, 3, 4, 5, 0, nanosecond, 0, 0, 0, 0, 0, 0, 0};  // 2026-01-02 03:04:05
  // The header's 24 bytes are the length itself (4), revision (2), type (2) and GUID (16). The
  // sound length is 28, while 30 bytes follow the stamp; with extra_length 100 it claims 128 and
  // runs past the data.
  const uint32_t length = 24 + 4 + extra_length;  // the certificate header and 4 bytes of certificate
  for (int i = 0; i < 4; ++i) d.push_back(static_cast<uint8_t>(length >> (8 * i)));
  d.insert(d.end(), {static_cast<uint8_t>(revision), static_cast<uint8_t>(revision >> 8), static_cast<uint8_t>(type),
                     static_cast<uint8_t>(type >> 8)});
  // Changing the first byte is enough to make this a different certificate type.
  d.insert(d.end(), {guid_first, 0xd2, 0xaf, 0x4a, 0xdf, 0x68, 0xee, 0x49, 0x8a, 0xa9, 0x34, 0x7d, 0x37, 0x56, 0x65,
                     0xa7});
  // The length covers the first four bytes; "ok" lies beyond it as the variable's value.
  d.insert(d.end(), {0x30, 0x82, 0x00, 0x00, 'o', 'k'});  // the certificate's bytes, then the value
  return d;
}

std::vector<uint8_t> EnhancedWrite(uint8_t version = 1, uint8_t type = 1, uint32_t metadata = 12) {
  // The descriptor is 12 bytes: these four, the metadata size low byte first, and four zeros. The
  // default metadata of 12 therefore ends right before the value "ok", while 4 claims less than
  // the descriptor itself takes.
  std::vector<uint8_t> d = {version, type, 0, 0};
  for (int i = 0; i < 4; ++i) d.push_back(static_cast<uint8_t>(metadata >> (8 * i)));
  d.insert(d.end(), {0, 0, 0, 0, 'o', 'k'});
  return d;
}

// Has no state afterwards, because no row may store anything.
struct AuthCase {
  const char *what;
  UINT32 attributes;
  std::vector<uint8_t> data;
  EFI_STATUS expected;
};

constexpr UINT32 TB = EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS;
constexpr UINT32 EA = EFI_VARIABLE_ENHANCED_AUTHENTICATED_ACCESS;

// The two outcomes show how far a write got: EFI_SECURITY_VIOLATION means the descriptor was
// rejected, EFI_UNSUPPORTED that it was well formed. The last row uses a sound time-based
// descriptor, so its EFI_INVALID_PARAMETER comes from the two attributes together.
const AuthCase kAuthCases[] = {
    {"time-based sound descriptor", NV | BS | TB, TimeBasedWrite(), EFI_UNSUPPORTED},
    {"time-based too short", NV | BS | TB, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, EFI_SECURITY_VIOLATION},
    {"time-based stamp with nanoseconds", NV | BS | TB, TimeBasedWrite(0x0200, 0x0EF1, 0x9d, 7), EFI_SECURITY_VIOLATION},
    {"time-based wrong certificate revision", NV | BS | TB, TimeBasedWrite(0x0100), EFI_SECURITY_VIOLATION},
    {"time-based wrong certificate type", NV | BS | TB, TimeBasedWrite(0x0200, 0x0002), EFI_SECURITY_VIOLATION},
    {"time-based certificate not PKCS7", NV | BS | TB, TimeBasedWrite(0x0200, 0x0EF1, 0x00), EFI_SECURITY_VIOLATION},
    {"time-based certificate past the data", NV | BS | TB, TimeBasedWrite(0x0200, 0x0EF1, 0x9d, 0, 100),
     EFI_SECURITY_VIOLATION},
    {"enhanced sound descriptor", NV | BS | EA, EnhancedWrite(), EFI_UNSUPPORTED},
    {"enhanced nonce descriptor", NV | BS | EA, EnhancedWrite(1, 2), EFI_UNSUPPORTED},
    {"enhanced wrong version", NV | BS | EA, EnhancedWrite(2), EFI_SECURITY_VIOLATION},
    {"enhanced unknown type", NV | BS | EA, EnhancedWrite(1, 3), EFI_SECURITY_VIOLATION},
    {"enhanced metadata shorter than its header", NV | BS | EA, EnhancedWrite(1, 1, 4), EFI_SECURITY_VIOLATION},
    {"time-based and enhanced together", NV | BS | TB | EA, TimeBasedWrite(), EFI_INVALID_PARAMETER},
};

class AuthenticatedWriteTest : public RuntimeTest, public ::testing::WithParamInterface<AuthCase> {};

TEST_P(AuthenticatedWriteTest, AnswersAsTheRulesSayAndStoresNothing) {
  const AuthCase &c = GetParam();
  ASSERT_TRUE(Start()) << error_;
  EXPECT_EQ(Set(u"Var", kVendorA, c.attributes, c.data), c.expected);
  std::vector<uint8_t> data;
  // Checked for the unsupported writes too: a sound descriptor must not let the value in.
  EXPECT_EQ(Get(u"Var", kVendorA, &data), EFI_NOT_FOUND);
}

INSTANTIATE_TEST_SUITE_P(Variables, AuthenticatedWriteTest, ::testing::ValuesIn(kAuthCases),
                         [](const auto &info) { return CaseName(info.param.what); });

// Each call has one bad argument and is otherwise valid, so the status can only come from that
// argument. A null data pointer is wrong here because the size is 1; with size 0 it is how Set
// deletes.
TEST_F(RuntimeTest, SetRefusesBadParameters) {
  ASSERT_TRUE(Start()) << error_;
  const uint8_t byte = 1;
  EXPECT_EQ(rt()->SetVariable(nullptr, &kVendorA, BS, 1, &byte), EFI_INVALID_PARAMETER);
  EXPECT_EQ(rt()->SetVariable(u"", &kVendorA, BS, 1, &byte), EFI_INVALID_PARAMETER);
  EXPECT_EQ(rt()->SetVariable(u"Var", nullptr, BS, 1, &byte), EFI_INVALID_PARAMETER);
  EXPECT_EQ(rt()->SetVariable(u"Var", &kVendorA, BS, 1, nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(RuntimeTest, GetReportsSizeAndAttributes) {
  ASSERT_TRUE(Start()) << error_;
  ASSERT_EQ(Set(u"Var", kVendorA, BS | RT, {1, 2, 3, 4}), EFI_SUCCESS);

  uint8_t buffer[8] = {};
  UINT32 attributes = 0;
  // One byte short of the four stored. The call must report the size needed and the attributes,
  // yet leave the buffer alone.
  UINTN size = 3;
  EXPECT_EQ(rt()->GetVariable(u"Var", &kVendorA, &attributes, &size, buffer), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(attributes, BS | RT);
  EXPECT_EQ(buffer[0], 0);

  size = 4;
  // With a size that is large enough, a null buffer is an error. With a size that is too small it
  // is a plain size query, which the fixture's Get relies on.
  EXPECT_EQ(rt()->GetVariable(u"Var", &kVendorA, nullptr, &size, nullptr), EFI_INVALID_PARAMETER);
  // The size goes in as the capacity, 8, and must come back as the bytes written, 4.
  size = sizeof buffer;
  EXPECT_EQ(rt()->GetVariable(u"Var", &kVendorA, nullptr, &size, buffer), EFI_SUCCESS);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(buffer[3], 4);

  // Name and GUID must both match, and the name is compared with case.
  EXPECT_EQ(rt()->GetVariable(u"Var", &kVendorB, nullptr, &size, buffer), EFI_NOT_FOUND);
  EXPECT_EQ(rt()->GetVariable(u"var", &kVendorA, nullptr, &size, buffer), EFI_NOT_FOUND);
  EXPECT_EQ(rt()->GetVariable(nullptr, &kVendorA, nullptr, &size, buffer), EFI_INVALID_PARAMETER);
  EXPECT_EQ(rt()->GetVariable(u"Var", nullptr, nullptr, &size, buffer), EFI_INVALID_PARAMETER);
  EXPECT_EQ(rt()->GetVariable(u"Var", &kVendorA, nullptr, nullptr, buffer), EFI_INVALID_PARAMETER);
}

// exists says whether the variable is set before the lock; attributes and size describe the change
// then tried.
struct ReadOnlyCase {
  const char *what;
  bool exists;
  UINT32 attributes;
  size_t size;
};

// Covers each way to change a variable, including both forms of delete and creating a name that
// was locked while it did not exist.
const ReadOnlyCase kReadOnlyCases[] = {
    {"replace", true, NV | BS, 2},
    {"append", true, NV | BS | AP, 2},
    {"delete by size 0", true, NV | BS, 0},
    {"delete by attributes 0", true, 0, 0},
    {"create", false, BS | RT, 2},
};

class ReadOnlyTest : public RuntimeTest, public ::testing::WithParamInterface<ReadOnlyCase> {};

TEST_P(ReadOnlyTest, RefusesEveryChange) {
  const ReadOnlyCase &c = GetParam();
  ASSERT_TRUE(Start()) << error_;
  if (c.exists) ASSERT_EQ(Set(u"Locked", kVendorA, NV | BS, kOld), EFI_SUCCESS);
  // The lock comes after the variable is set up, since that write would be refused as well.
  runtime_->MarkReadOnly(u"Locked", kVendorA);
  // The expected status is the same for every row, so the lock must win over the answer that the
  // attributes or size would give.
  EXPECT_EQ(Set(u"Locked", kVendorA, c.attributes, std::vector<uint8_t>(c.size, 9)), EFI_WRITE_PROTECTED);

  std::vector<uint8_t> data;
  if (c.exists) {
    EXPECT_EQ(Get(u"Locked", kVendorA, &data), EFI_SUCCESS);
    EXPECT_EQ(data, kOld);
  } else {
    EXPECT_EQ(Get(u"Locked", kVendorA, &data), EFI_NOT_FOUND);
  }
  // Same name under another GUID is not locked.
  EXPECT_EQ(Set(u"Locked", kVendorB, BS, {5}), EFI_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Variables, ReadOnlyTest, ::testing::ValuesIn(kReadOnlyCases),
                         [](const auto &info) { return CaseName(info.param.what); });

// Limits chosen for hand arithmetic: a variable is stored as 28 header bytes + name
// (with NUL) + data; u"A" is 4 bytes.
class LimitTest : public RuntimeTest {
 protected:
  // The limits have to be in place before Start, which hands the options to the new runtime.
  void SetUp() override {
    options_.max_variable_size = 64;
    options_.non_volatile_store_size = 200;
    options_.volatile_store_size = 100;
    ASSERT_TRUE(Start()) << error_;
  }
};

// The limit counts name and data but not the 28 header bytes. A single write that is too large is
// an invalid parameter, while an append that would grow past the limit is out of resources. That
// append would bring the volatile store to 93 of 100 bytes, so it is the variable's limit that
// refuses it and not a full store.
TEST_F(LimitTest, OneVariableAtMostMaxSize) {
  EXPECT_EQ(Set(u"A", kVendorA, BS, std::vector<uint8_t>(60, 1)), EFI_SUCCESS);      // 4 + 60 = 64
  EXPECT_EQ(Set(u"B", kVendorA, BS, std::vector<uint8_t>(61, 1)), EFI_INVALID_PARAMETER);  // 65
  // 31 characters + NUL = 64 bytes of name alone.
  EXPECT_EQ(Set(u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcde", kVendorA, BS, {1}), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Set(u"A", kVendorA, BS | AP, {2}), EFI_OUT_OF_RESOURCES);  // would become 65
  std::vector<uint8_t> data;
  // The refused append must leave the 60 bytes as they were.
  ASSERT_EQ(Get(u"A", kVendorA, &data), EFI_SUCCESS);
  EXPECT_EQ(data.size(), 60u);
}

TEST_F(LimitTest, FullStoreRefusesAndQueryReports) {
  // Each is 28 + 4 + 60 = 92 bytes: two fit in 200, a third does not.
  EXPECT_EQ(Set(u"A", kVendorA, NV | BS, std::vector<uint8_t>(60, 1)), EFI_SUCCESS);
  EXPECT_EQ(Set(u"B", kVendorA, NV | BS, std::vector<uint8_t>(60, 1)), EFI_SUCCESS);
  // 184 bytes are in use and 276 would be needed. The refusal leaves no variable "C" behind, so
  // the volatile write of the same name below is a new variable and not a change of attributes.
  EXPECT_EQ(Set(u"C", kVendorA, NV | BS, std::vector<uint8_t>(60, 1)), EFI_OUT_OF_RESOURCES);
  // The volatile store is separate: 92 of its 100 bytes.
  EXPECT_EQ(Set(u"C", kVendorA, BS, std::vector<uint8_t>(60, 1)), EFI_SUCCESS);

  UINT64 max_storage = 0, remaining = 0, max_variable = 0;
  // The attributes select the store that is reported. Two records of 92 leave 200 - 184 = 16
  // bytes.
  ASSERT_EQ(rt()->QueryVariableInfo(NV | BS, &max_storage, &remaining, &max_variable), EFI_SUCCESS);
  EXPECT_EQ(max_storage, 200u);
  EXPECT_EQ(remaining, 16u);
  EXPECT_EQ(max_variable, 64u);
  // Without NV the volatile store answers: 100 - 92 = 8 bytes left.
  ASSERT_EQ(rt()->QueryVariableInfo(BS | RT, &max_storage, &remaining, &max_variable), EFI_SUCCESS);
  EXPECT_EQ(max_storage, 100u);
  EXPECT_EQ(remaining, 8u);

  // Deleting makes room again.
  EXPECT_EQ(Set(u"A", kVendorA, NV | BS, {}), EFI_SUCCESS);
  // Uses the other GUID because "C" under kVendorA exists as a volatile variable, and writing it
  // with NV would be refused for its attributes.
  EXPECT_EQ(Set(u"C", kVendorB, NV | BS, std::vector<uint8_t>(60, 1)), EFI_SUCCESS);
}

TEST_F(RuntimeTest, QueryRefusesBadAttributes) {
  ASSERT_TRUE(Start()) << error_;
  UINT64 a = 0, b = 0, c = 0;
  // Attributes must be a combination a variable could have: none at all, or NV without BS, names
  // no store.
  EXPECT_EQ(rt()->QueryVariableInfo(0, &a, &b, &c), EFI_INVALID_PARAMETER);
  EXPECT_EQ(rt()->QueryVariableInfo(NV, &a, &b, &c), EFI_INVALID_PARAMETER);
  EXPECT_EQ(rt()->QueryVariableInfo(NV | BS | EFI_VARIABLE_AUTHENTICATED_WRITE_ACCESS, &a, &b, &c), EFI_UNSUPPORTED);
  // The attributes are valid here, so the null output pointer is the only cause.
  EXPECT_EQ(rt()->QueryVariableInfo(NV | BS, nullptr, &b, &c), EFI_INVALID_PARAMETER);
}

TEST_F(RuntimeTest, AfterExitBootServicesOnlyRuntimeVariablesRemain) {
  ASSERT_TRUE(Start()) << error_;
  ASSERT_EQ(Set(u"BootOnly", kVendorA, BS, {1}), EFI_SUCCESS);
  ASSERT_EQ(Set(u"Both", kVendorA, BS | RT, {2}), EFI_SUCCESS);
  // Both variables are set before this call, so the difference below comes from their RT attribute
  // alone.
  ExitBootServices();

  std::vector<uint8_t> data;
  // The variable is still a name the store once accepted, but it must look as if it never existed.
  EXPECT_EQ(Get(u"BootOnly", kVendorA, &data), EFI_NOT_FOUND);
  EXPECT_EQ(Get(u"Both", kVendorA, &data), EFI_SUCCESS);
  // BS alone was valid before the exit; now a variable without RT is refused.
  EXPECT_EQ(Set(u"New", kVendorA, BS, {3}), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Set(u"New", kVendorA, BS | RT, {3}), EFI_SUCCESS);
}

}  // namespace

namespace {

TEST_F(RuntimeTest, AfterTheRuntimeGoesTheTableAnswersUnsupported) {
  ASSERT_TRUE(Start()) << error_;
  // Taken before Stop because rt() goes through the runtime, which no longer exists afterwards.
  EFI_RUNTIME_SERVICES *table = core_->SystemTable()->RuntimeServices;
  ASSERT_EQ(table, rt());
  ASSERT_EQ(Set(u"Var", kVendorA, BS, {1}), EFI_SUCCESS);
  Stop();
  // The system table must keep the same pointer, so a caller that saved it earlier can still call
  // through it.
  ASSERT_EQ(core_->SystemTable()->RuntimeServices, table);
  UINTN size = 0;
  // While the runtime lived, this size query would have found "Var" and answered
  // EFI_BUFFER_TOO_SMALL. EFI_UNSUPPORTED therefore shows that the store is no longer consulted.
  EXPECT_EQ(table->GetVariable(u"Var", &kVendorA, nullptr, &size, nullptr), EFI_UNSUPPORTED);
  EFI_TIME now{};
  EXPECT_EQ(table->GetTime(&now, nullptr), EFI_UNSUPPORTED);
}

}  // namespace
