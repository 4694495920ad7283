// HII-backed tokens over the hosted runtime's variables, and the locking of read-only
// ones through the platform's variable-lock service (fixture hii.toml: variable
// "KnobConfig" backs tokens 1-6, "KnobLocked" token 7 and is marked for locking).
#include "knobstore_machine.h"

namespace knobstore_test {
namespace {

constexpr UINT32 kNvBs = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;

class HiiVariables : public KnobstoreMachine {
 protected:
  // Reads a variable in two steps: a call with size 0 to learn the length, then the real read. If
  // the first call answers anything but EFI_BUFFER_TOO_SMALL, for example because the variable
  // does not exist, the result is empty.
  std::vector<uint8_t> Variable(const char16_t *name, UINT32 *attributes) {
    UINTN size = 0;
    std::vector<uint8_t> data;
    if (RT()->GetVariable(name, &kKnobVendor, attributes, &size, nullptr) != EFI_BUFFER_TOO_SMALL) return data;
    data.resize(size);
    EXPECT_EQ(RT()->GetVariable(name, &kKnobVendor, attributes, &size, data.data()), EFI_SUCCESS);
    return data;
  }
};

TEST_F(HiiVariables, SetCreatesTheVariableFromTheDefaultsOfBothImages) {
  ASSERT_EQ(StartFixture("hii"), EFI_SUCCESS);
  auto *pcd = Locate<PcdTokenProtocol>(kPcdTokenProtocol);
  // No variable has been stored yet, so this value comes from the database default. The first set
  // must then write the complete variable, not just the token's two bytes.
  EXPECT_EQ(pcd->Get16ByNumber(3), 0x1234);
  ASSERT_EQ(pcd->Set16ByNumber(3, 0x4321), EFI_SUCCESS);
  // The value just set, 0x4321, appears low byte first as 0x21, 0x43 at offsets 2 and 3. The 23
  // bytes end with the PEI token's default 0x77 at offset 22.
  UINT32 attributes = 0;
  // Defaults at their offsets; 22 is the PEI token Hii.PeiMode.
  EXPECT_EQ(Variable(u"KnobConfig", &attributes),
            (std::vector<uint8_t>{0x03, 0x00, 0x21, 0x43, 0x0D, 0xF0, 0xFE, 0xCA, 'a', 'b', 'c', 0,
                                  0,    0,    0,    0,    'a',  0,    'b',  0,    0,    0,    0x77}));
  EXPECT_EQ(attributes, kNvBs);
  EXPECT_EQ(pcd->Get16ByNumber(3), 0x4321);
}

TEST_F(HiiVariables, ExistingVariableIsUpdatedAndReadBack) {
  // The stored variable has 24 bytes, one more than the driver would create, and an extra runtime
  // attribute. Both must survive the update, in which only byte 22 may change.
  const std::vector<uint8_t> stored(24, 0x11);
  ASSERT_EQ(RT()->SetVariable(u"KnobConfig", &kKnobVendor, kNvBs | EFI_VARIABLE_RUNTIME_ACCESS, stored.size(),
                              stored.data()),
            EFI_SUCCESS);
  ASSERT_EQ(StartFixture("hii"), EFI_SUCCESS);
  auto *pcd = Locate<PcdTokenProtocol>(kPcdTokenProtocol);
  EXPECT_EQ(pcd->Get8ByNumber(1), 0x11) << "the PEI token reads the variable too";
  ASSERT_EQ(pcd->Set8ByNumber(1, 0x99), EFI_SUCCESS);
  UINT32 attributes = 0;
  std::vector<uint8_t> expected = stored;
  expected[22] = 0x99;
  EXPECT_EQ(Variable(u"KnobConfig", &attributes), expected);
  EXPECT_EQ(attributes, kNvBs | EFI_VARIABLE_RUNTIME_ACCESS);
}

TEST_F(HiiVariables, LockServicePresentAtEntryLocksMarkedVariables) {
  InstallLockService();
  ASSERT_EQ(StartFixture("hii"), EFI_SUCCESS);
  ASSERT_EQ(locks->Requests().size(), 1u);
  EXPECT_EQ(locks->Requests()[0].name, u"KnobLocked");
  EXPECT_EQ(locks->Requests()[0].guid, kKnobVendor);
  auto *pcd = Locate<PcdTokenProtocol>(kPcdTokenProtocol);
  // Token 7 lives in the locked variable and is refused, while token 2 lives in KnobConfig and can
  // still be set.
  EXPECT_EQ(pcd->Set8ByNumber(7, 1), EFI_WRITE_PROTECTED);
  EXPECT_EQ(pcd->Set8ByNumber(2, 1), EFI_SUCCESS) << "only the marked variable is locked";
}

TEST_F(HiiVariables, LockServiceInstalledLaterIsUsedThen) {
  ASSERT_EQ(StartFixture("hii"), EFI_SUCCESS);
  // The driver is already running here, so the request can only come from its reaction to the
  // service being installed. Exactly one request is expected.
  InstallLockService();
  ASSERT_EQ(locks->Requests().size(), 1u);
  EXPECT_EQ(locks->Requests()[0].name, u"KnobLocked");
}

}  // namespace
}  // namespace knobstore_test
