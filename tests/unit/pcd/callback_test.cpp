// Callbacks on set (fixture types.toml: token 6 is Knob.Dword, 12 the VPD Knob.VpdWord,
// 15 Knob.ExQword in space A with ex number 2).
#include <cstring>

#include "database_fixture.h"

namespace pcdtest {
namespace {

// One callback run, copied out so that the test can check it after the set has returned. The guid
// stays a pointer, which lets a test check that the callback got the caller's own address and not
// just an equal GUID.
struct Call {
  const char *who;
  const EFI_GUID *guid;
  UINTN token;
  UINT64 value;
  UINTN size;
  EFI_TPL tpl;
  UINT64 stored;  // the token's value as the callback saw it: before the write
};

class SetCallbacks : public DatabaseTest {
 protected:
  // The base set-up has to come first, because loading the fixture uses the fake boot services it
  // installs. The call list is static and outlives a test, so it is emptied here; self must be set
  // before a test's first set, as Record reads through it.
  void SetUp() override {
    DatabaseTest::SetUp();
    LoadFixture("types");
    calls.clear();
    self = this;
  }

  // Callbacks are plain function pointers without a context argument, so the recorder reaches the
  // running test through the static self.
  static void Record(const char *who, const EFI_GUID *guid, UINTN token, VOID *data, UINTN size) {
    UINT64 value = 0;
    // Copies at most 8 bytes into a zeroed integer. A 4-byte set of 0x01020304 therefore compares
    // equal to 0x01020304, with the upper half zero.
    std::memcpy(&value, data, size < 8 ? size : 8);
    // Reads token 6 back through the protocol while the set is still in progress, whichever token
    // is being set.
    calls.push_back({who, guid, token, value, size, CurrentTpl(), self->pcd.Get32ByNumber(6)});
  }
  static VOID EFIAPI First(const EFI_GUID *g, UINTN t, VOID *d, UINTN s) { Record("first", g, t, d, s); }
  static VOID EFIAPI Second(const EFI_GUID *g, UINTN t, VOID *d, UINTN s) { Record("second", g, t, d, s); }
  // Removes its own registration while the set is still going through the callbacks, so the entry
  // being run disappears under the walk.
  static VOID EFIAPI CancelsItself(const EFI_GUID *g, UINTN t, VOID *d, UINTN s) {
    Record("self", g, t, d, s);
    EXPECT_EQ(self->pcd.CancelCallback(nullptr, 6, CancelsItself), EFI_SUCCESS);
  }
  // The cancel status goes to lastCancel instead of being checked here, because it differs between
  // sets: success while Second is registered, EFI_INVALID_PARAMETER afterwards.
  static VOID EFIAPI CancelsSecond(const EFI_GUID *g, UINTN t, VOID *d, UINTN s) {
    Record("cancels second", g, t, d, s);
    lastCancel = self->pcd.CancelCallback(nullptr, 6, Second);
  }

  static std::vector<Call> calls;
  static EFI_STATUS lastCancel;
  static SetCallbacks *self;
};

std::vector<Call> SetCallbacks::calls;
EFI_STATUS SetCallbacks::lastCancel;
SetCallbacks *SetCallbacks::self;

std::vector<std::string> Who(const std::vector<Call> &calls) {
  std::vector<std::string> names;
  for (const Call &call : calls) names.push_back(call.who);
  return names;
}

TEST_F(SetCallbacks, RunInRegistrationOrderBeforeTheWriteAtTheCallersTpl) {
  ASSERT_EQ(pcd.CallbackOnSet(nullptr, 6, First), EFI_SUCCESS);
  ASSERT_EQ(pcd.CallbackOnSet(nullptr, 6, Second), EFI_SUCCESS);
  ASSERT_EQ(pcd.Set32ByNumber(6, 0x01020304), EFI_SUCCESS);
  ASSERT_EQ(Who(calls), (std::vector<std::string>{"first", "second"}));
  for (const Call &call : calls) {
    EXPECT_EQ(call.guid, nullptr);
    EXPECT_EQ(call.token, 6u);
    EXPECT_EQ(call.value, 0x01020304u);
    EXPECT_EQ(call.size, 4u);
    EXPECT_EQ(call.tpl, TPL_APPLICATION);
    // The fixture's default is still in place during both callbacks; the new value becomes visible
    // once the set has returned.
    EXPECT_EQ(call.stored, 0xDEADBEEFu);
  }
  EXPECT_EQ(pcd.Get32ByNumber(6), 0x01020304u);
}

TEST_F(SetCallbacks, SameFunctionTwiceRunsOnce) {
  ASSERT_EQ(pcd.CallbackOnSet(nullptr, 6, First), EFI_SUCCESS);
  // Registering the same function again reports success but adds no second entry.
  ASSERT_EQ(pcd.CallbackOnSet(nullptr, 6, First), EFI_SUCCESS);
  pcd.Set32ByNumber(6, 1);
  EXPECT_EQ(calls.size(), 1u);
}

TEST_F(SetCallbacks, CancelledCallbackNoLongerRuns) {
  pcd.CallbackOnSet(nullptr, 6, First);
  pcd.CallbackOnSet(nullptr, 6, Second);
  ASSERT_EQ(pcd.CancelCallback(nullptr, 6, First), EFI_SUCCESS);
  pcd.Set32ByNumber(6, 1);
  EXPECT_EQ(Who(calls), (std::vector<std::string>{"second"}));
  // Cancelling a function that is not registered for an existing token gives
  // EFI_INVALID_PARAMETER; a token that does not exist gives EFI_NOT_FOUND instead.
  EXPECT_EQ(pcd.CancelCallback(nullptr, 6, First), EFI_INVALID_PARAMETER);
}

TEST_F(SetCallbacks, CallbackMayCancelItselfOrTheNextOne) {
  pcd.CallbackOnSet(nullptr, 6, CancelsItself);
  pcd.CallbackOnSet(nullptr, 6, CancelsSecond);
  pcd.CallbackOnSet(nullptr, 6, Second);
  pcd.CallbackOnSet(nullptr, 6, First);
  // Order of registration is self, cancels second, second, first. The first entry goes while it
  // runs and the third goes before its turn, yet the walk still reaches the last one.
  pcd.Set32ByNumber(6, 1);
  EXPECT_EQ(Who(calls), (std::vector<std::string>{"self", "cancels second", "first"}));
  EXPECT_EQ(lastCancel, EFI_SUCCESS);
  calls.clear();
  // Both cancelled entries are gone by now, so CancelsSecond finds nothing to remove.
  pcd.Set32ByNumber(6, 2);
  EXPECT_EQ(Who(calls), (std::vector<std::string>{"cancels second", "first"}));
  EXPECT_EQ(lastCancel, EFI_INVALID_PARAMETER);
  // The function may be registered again once cancelled.
  EXPECT_EQ(pcd.CallbackOnSet(nullptr, 6, Second), EFI_SUCCESS);
}

TEST_F(SetCallbacks, SetsByTokenSpaceReportTheSpaceAndExNumber) {
  ASSERT_EQ(pcd.CallbackOnSet(&SpaceA, 2, First), EFI_SUCCESS);
  ASSERT_EQ(pcd.Set64(&SpaceA, 2, 0x55), EFI_SUCCESS);
  ASSERT_EQ(calls.size(), 1u);
  // The callback gets the caller's GUID pointer and ex number 2, not the null GUID and local
  // number 15 that a set by number would report.
  EXPECT_EQ(calls[0].guid, &SpaceA);
  EXPECT_EQ(calls[0].token, 2u);
  EXPECT_EQ(calls[0].size, 8u);
  // Registered by space, the callback hangs on the same token as by number.
  EXPECT_EQ(pcd.CancelCallback(nullptr, 15, First), EFI_SUCCESS);
}

TEST_F(SetCallbacks, WrongSizeIsRefusedBeforeAnyCallback) {
  pcd.CallbackOnSet(nullptr, 6, First);
  // By number, the 2-byte set of a 4-byte token is turned away before the callbacks, unlike the
  // set by space in the next test.
  EXPECT_EQ(pcd.Set16ByNumber(6, 1), EFI_INVALID_PARAMETER);
  EXPECT_TRUE(calls.empty());
}

TEST_F(SetCallbacks, BySpaceTheyRunBeforeTheSizeIsChecked) {
  pcd.CallbackOnSet(&SpaceA, 2, First);
  EXPECT_EQ(pcd.Set32(&SpaceA, 2, 1), EFI_INVALID_PARAMETER);  // an 8-byte token
  EXPECT_EQ(calls.size(), 1u);
}

TEST_F(SetCallbacks, RunAlsoForSetsThatThenFail) {
  pcd.CallbackOnSet(nullptr, 12, First);
  // The size is right for this VPD token, so the callbacks run before the write itself is refused.
  // A callback is therefore no proof that the value changed.
  EXPECT_EQ(pcd.Set32ByNumber(12, 7), EFI_INVALID_PARAMETER);
  EXPECT_EQ(calls.size(), 1u);
}

TEST_F(SetCallbacks, RegistrationNeedsAFunctionAndAToken) {
  EXPECT_EQ(pcd.CallbackOnSet(nullptr, 6, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(pcd.CancelCallback(nullptr, 6, nullptr), EFI_INVALID_PARAMETER);
  // The numbers just outside the fixture's tokens 1 to 17.
  for (UINTN number : {UINTN{0}, UINTN{18}}) {
    EXPECT_EQ(pcd.CallbackOnSet(nullptr, number, First), EFI_NOT_FOUND);
    EXPECT_EQ(pcd.CancelCallback(nullptr, number, First), EFI_NOT_FOUND);
  }
  EXPECT_EQ(pcd.CallbackOnSet(&SpaceA, 0x999, First), EFI_NOT_FOUND);
  EXPECT_EQ(pcd.CallbackOnSet(&Unknown, 1, First), EFI_NOT_FOUND);
}

TEST_F(SetCallbacks, SetOfAnUnknownExTokenRunsNoCallback) {
  pcd.CallbackOnSet(nullptr, 6, First);
  EXPECT_EQ(pcd.Set32(&SpaceA, 0x999, 1), EFI_NOT_FOUND);
  EXPECT_TRUE(calls.empty());
}

TEST_F(SetCallbacks, RegistrationFailsCleanlyWithoutMemory) {
  // Allocation fails during the registration alone. The set that follows runs with memory
  // available, so an empty call list shows that no half-made entry was left behind.
  FailAllocations(true);
  EXPECT_EQ(pcd.CallbackOnSet(nullptr, 6, First), EFI_OUT_OF_RESOURCES);
  FailAllocations(false);
  pcd.Set32ByNumber(6, 1);
  EXPECT_TRUE(calls.empty());
}

}  // namespace
}  // namespace pcdtest
