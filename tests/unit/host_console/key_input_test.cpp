// Simple Text Input and Input Ex: reading keys, the key events, toggle state and key
// notifications.
#include "console_fixture.h"
#include "key_script.h"

namespace {

using host::console::CharacterKey;
using host::console::ControlKey;
using host::console::ScanKey;

// Valid with no modifier pressed. In a registration this differs from 0, which matches any shift
// state.
constexpr UINT32 kValid = EFI_SHIFT_STATE_VALID;
constexpr UINT32 kLeftCtrl = EFI_SHIFT_STATE_VALID | EFI_LEFT_CONTROL_PRESSED;    // 0x80000008
constexpr UINT32 kRightCtrl = EFI_SHIFT_STATE_VALID | EFI_RIGHT_CONTROL_PRESSED;  // 0x80000004

// Builds the key data to register. A shift or toggle of 0 leaves that state out of the match, so
// the default toggle accepts any lock state.
EFI_KEY_DATA Registration(UINT16 scan, CHAR16 c, UINT32 shift, EFI_KEY_TOGGLE_STATE toggle = 0) {
  EFI_KEY_DATA k{};
  k.Key.ScanCode = scan;
  k.Key.UnicodeChar = c;
  k.KeyState.KeyShiftState = shift;
  k.KeyState.KeyToggleState = toggle;
  return k;
}

// What the notification functions saw.
std::vector<EFI_KEY_DATA> gNotified;
// Keeps a copy, so a test can look at the key after the call that delivered it has returned.
EFI_STATUS EFIAPI Notify(EFI_KEY_DATA *key) {
  gNotified.push_back(*key);
  return EFI_SUCCESS;
}

class KeyTest : public ConsoleTest {
 protected:
  void SetUp() override {
    // gNotified is a global and outlives the fixture; without this, keys from an earlier test in
    // the same process would be counted.
    gNotified.clear();
    Open();
  }
};

TEST_F(KeyTest, ReadKeyStrokeGivesKeysInOrderThenNotReady) {
  console_->PushKey(CharacterKey(u'a'));
  console_->PushKey(ScanKey(SCAN_UP));
  EFI_INPUT_KEY key{};
  ASSERT_EQ(in()->ReadKeyStroke(in(), &key), EFI_SUCCESS);
  EXPECT_EQ(key.UnicodeChar, u'a');
  EXPECT_EQ(key.ScanCode, SCAN_NULL);
  ASSERT_EQ(in()->ReadKeyStroke(in(), &key), EFI_SUCCESS);
  EXPECT_EQ(key.ScanCode, SCAN_UP);
  EXPECT_EQ(key.UnicodeChar, 0);
  EXPECT_EQ(in()->ReadKeyStroke(in(), &key), EFI_NOT_READY);
  // The queue is empty here, so the null pointer has to be rejected before the not-ready answer is
  // given.
  EXPECT_EQ(in()->ReadKeyStroke(in(), nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(KeyTest, ReadKeyStrokeExGivesShiftAndToggleState) {
  console_->PushKey(ControlKey(0x03));
  EFI_KEY_DATA data{};
  ASSERT_EQ(in_ex()->ReadKeyStrokeEx(in_ex(), &data), EFI_SUCCESS);
  EXPECT_EQ(data.Key.UnicodeChar, 0x03);
  EXPECT_EQ(data.KeyState.KeyShiftState, kLeftCtrl);
  // The toggle state is marked valid even with no lock on, which tells "no locks" from "not
  // reported".
  EXPECT_EQ(data.KeyState.KeyToggleState, EFI_TOGGLE_STATE_VALID);
  EXPECT_EQ(in_ex()->ReadKeyStrokeEx(in_ex(), &data), EFI_NOT_READY);
}

TEST_F(KeyTest, ResetDropsWaitingKeys) {
  console_->PushKey(CharacterKey(u'a'));
  ASSERT_EQ(in()->Reset(in(), FALSE), EFI_SUCCESS);
  EFI_INPUT_KEY key{};
  EXPECT_EQ(in()->ReadKeyStroke(in(), &key), EFI_NOT_READY);
  console_->PushKey(CharacterKey(u'b'));
  // Resets through Input Ex but reads through the simple protocol: both work on one queue, so
  // either reset must empty it for both.
  ASSERT_EQ(in_ex()->Reset(in_ex(), TRUE), EFI_SUCCESS);
  EXPECT_EQ(in()->ReadKeyStroke(in(), &key), EFI_NOT_READY);
}

TEST_F(KeyTest, WaitForKeyIsSignalledWhileKeysWait) {
  // The loop reads through the simple protocol for both events, so the second round also shows
  // that such a read ends the signal of WaitForKeyEx.
  const EFI_EVENT events[] = {in()->WaitForKey, in_ex()->WaitForKeyEx};
  for (EFI_EVENT event : events) {
    EXPECT_EQ(bs()->CheckEvent(event), EFI_NOT_READY);
    console_->PushKey(CharacterKey(u'k'));
    EXPECT_EQ(bs()->CheckEvent(event), EFI_SUCCESS);
    // Still a key waiting: signalled again.
    EXPECT_EQ(bs()->CheckEvent(event), EFI_SUCCESS);
    EFI_INPUT_KEY key{};
    ASSERT_EQ(in()->ReadKeyStroke(in(), &key), EFI_SUCCESS);
    EXPECT_EQ(bs()->CheckEvent(event), EFI_NOT_READY);
  }
  console_->PushKey(CharacterKey(u'w'));
  EFI_EVENT wait = in()->WaitForKey;
  // Starts at a value that a one-event wait cannot return, so the 0 below must have been written
  // by WaitForEvent.
  UINTN index = 99;
  ASSERT_EQ(bs()->WaitForEvent(1, &wait, &index), EFI_SUCCESS);
  EXPECT_EQ(index, 0u);
}

TEST_F(KeyTest, SetStateSetsTheToggleStateOfLaterKeys) {
  // Without EFI_TOGGLE_STATE_VALID the state is refused, although the caps lock bit itself is a
  // supported one.
  EFI_KEY_TOGGLE_STATE state = EFI_CAPS_LOCK_ACTIVE;
  EXPECT_EQ(in_ex()->SetState(in_ex(), &state), EFI_UNSUPPORTED);
  state = EFI_TOGGLE_STATE_VALID | EFI_CAPS_LOCK_ACTIVE | EFI_NUM_LOCK_ACTIVE;
  ASSERT_EQ(in_ex()->SetState(in_ex(), &state), EFI_SUCCESS);
  console_->PushKey(CharacterKey(u'A'));
  EFI_KEY_DATA data{};
  ASSERT_EQ(in_ex()->ReadKeyStrokeEx(in_ex(), &data), EFI_SUCCESS);
  // The key carries the whole state that was set, valid bit included, not just the lock bits.
  EXPECT_EQ(data.KeyState.KeyToggleState, state);
  EXPECT_EQ(in_ex()->SetState(in_ex(), nullptr), EFI_INVALID_PARAMETER);
}

// A registration, a key press, and whether the one should fire on the other. The text in what also
// becomes the test's name.
struct MatchCase {
  const char *what;
  EFI_KEY_DATA registered;
  EFI_KEY_DATA pressed;
  bool fires;
};

// The key must be equal, and the shift state too unless it was registered as 0. Ctrl-C arrives as
// the character 0x03 with left Ctrl, so registering 'c' with left Ctrl does not match it, nor does
// 0x03 with right Ctrl. Upper and lower case are different characters. A toggle of valid alone
// matches a key with no locks on, while valid plus caps lock does not.
const MatchCase kMatchCases[] = {
    {"0x03 with any state, Ctrl-C", Registration(0, 0x03, 0), ControlKey(0x03), true},
    {"0x03 with left Ctrl, Ctrl-C", Registration(0, 0x03, kLeftCtrl), ControlKey(0x03), true},
    {"0x03 with right Ctrl, Ctrl-C", Registration(0, 0x03, kRightCtrl), ControlKey(0x03), false},
    {"c with left Ctrl, Ctrl-C", Registration(0, u'c', kLeftCtrl), ControlKey(0x03), false},
    {"0x13 with left Ctrl, Ctrl-S", Registration(0, 0x13, kLeftCtrl), ControlKey(0x13), true},
    {"c with any state, c", Registration(0, u'c', 0), CharacterKey(u'c'), true},
    {"c without modifiers, c", Registration(0, u'c', kValid), CharacterKey(u'c'), true},
    {"c, C", Registration(0, u'c', 0), CharacterKey(u'C'), false},
    {"F1, F1", Registration(SCAN_F1, 0, 0), ScanKey(SCAN_F1), true},
    {"F1, F2", Registration(SCAN_F1, 0, 0), ScanKey(SCAN_F2), false},
    {"caps lock on, key without", Registration(0, u'a', 0, EFI_TOGGLE_STATE_VALID | EFI_CAPS_LOCK_ACTIVE),
     CharacterKey(u'a'), false},
    {"toggle valid, plain key", Registration(0, u'a', 0, EFI_TOGGLE_STATE_VALID), CharacterKey(u'a'), true},
};

// Takes KeyTest's SetUp along, so each row starts with an open console and an empty gNotified.
class KeyMatchTest : public KeyTest, public ::testing::WithParamInterface<MatchCase> {};

TEST_P(KeyMatchTest, NotificationRunsForMatchingKeys) {
  // A copy, because GetParam() is const and RegisterKeyNotify takes a pointer to non-const data.
  EFI_KEY_DATA registered = GetParam().registered;
  VOID *handle = nullptr;
  ASSERT_EQ(in_ex()->RegisterKeyNotify(in_ex(), &registered, Notify, &handle), EFI_SUCCESS);
  console_->PushKey(GetParam().pressed);
  // Nothing polls or waits between the push and this check: the notification has to run inside
  // PushKey. The size is asserted because gNotified[0] is read next.
  ASSERT_EQ(gNotified.size(), GetParam().fires ? 1u : 0u);
  if (GetParam().fires) {
    EXPECT_EQ(gNotified[0].Key.UnicodeChar, GetParam().pressed.Key.UnicodeChar);
    EXPECT_EQ(gNotified[0].KeyState.KeyShiftState, GetParam().pressed.KeyState.KeyShiftState);
  }
  // The key is still there to be read.
  EFI_INPUT_KEY key{};
  EXPECT_EQ(in()->ReadKeyStroke(in(), &key), EFI_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Console, KeyMatchTest, ::testing::ValuesIn(kMatchCases),
                         [](const auto &info) { return CaseName(info.param.what); });

// As the shell registers its break keys: 'c' and 0x03 with each Ctrl; the typed
// Ctrl-C (from a key script) reaches the 0x03 one with the left Ctrl only.
TEST_F(KeyTest, CtrlCFromTheScriptFiresTheNotificationFor0x03) {
  const EFI_KEY_DATA registrations[] = {Registration(0, u'c', kLeftCtrl), Registration(0, u'c', kRightCtrl),
                                        Registration(0, 0x03, kLeftCtrl), Registration(0, 0x03, kRightCtrl)};
  // By value, as RegisterKeyNotify needs a non-const pointer and the array is const.
  for (EFI_KEY_DATA r : registrations) {
    VOID *handle = nullptr;
    ASSERT_EQ(in_ex()->RegisterKeyNotify(in_ex(), &r, Notify, &handle), EFI_SUCCESS);
  }
  std::string error;
  // {noenter} leaves out the carriage return that would otherwise end the line.
  ASSERT_TRUE(console_->LoadKeyScript("{ctrl-c}{noenter}", &error)) << error;
  EFI_EVENT wait = in_ex()->WaitForKeyEx;
  UINTN index = 0;
  // Loading the script types nothing by itself; the wait makes the console look for a key, and
  // that plays the first step and fires the notification.
  ASSERT_EQ(bs()->WaitForEvent(1, &wait, &index), EFI_SUCCESS);
  // Of the four registrations two want the character 'c' and one wants right Ctrl, which leaves
  // 0x03 with left Ctrl.
  ASSERT_EQ(gNotified.size(), 1u);
  EXPECT_EQ(gNotified[0].Key.UnicodeChar, 0x03);
  EXPECT_EQ(gNotified[0].KeyState.KeyShiftState, kLeftCtrl);
}

TEST_F(KeyTest, UnregisteredNotificationsStop) {
  EFI_KEY_DATA r = Registration(0, u'x', 0);
  VOID *first = nullptr, *again = nullptr;
  ASSERT_EQ(in_ex()->RegisterKeyNotify(in_ex(), &r, Notify, &first), EFI_SUCCESS);
  ASSERT_EQ(in_ex()->RegisterKeyNotify(in_ex(), &r, Notify, &again), EFI_SUCCESS);
  // Registering the same key and function twice gives one registration with one handle, so the
  // next key is reported once and a single unregister is enough.
  EXPECT_EQ(first, again);  // the same registration
  console_->PushKey(CharacterKey(u'x'));
  EXPECT_EQ(gNotified.size(), 1u);
  ASSERT_EQ(in_ex()->UnregisterKeyNotify(in_ex(), first), EFI_SUCCESS);
  console_->PushKey(CharacterKey(u'x'));
  EXPECT_EQ(gNotified.size(), 1u);
  // The handle was good a moment ago; once unregistered it must be recognised as stale and
  // refused.
  EXPECT_EQ(in_ex()->UnregisterKeyNotify(in_ex(), first), EFI_INVALID_PARAMETER);
  EXPECT_EQ(in_ex()->UnregisterKeyNotify(in_ex(), nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(in_ex()->RegisterKeyNotify(in_ex(), nullptr, Notify, &first), EFI_INVALID_PARAMETER);
  EXPECT_EQ(in_ex()->RegisterKeyNotify(in_ex(), &r, nullptr, &first), EFI_INVALID_PARAMETER);
}

// A notification that unregisters itself, as a one-shot handler does.
VOID *gSelf = nullptr;
// The notification function receives nothing but the key, so the protocol and its own handle reach
// it through globals, which the test fills before it pushes a key.
EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *gInEx = nullptr;
EFI_STATUS EFIAPI NotifyOnce(EFI_KEY_DATA *key) {
  gNotified.push_back(*key);
  // This removes the registration while the console is still delivering a key to it, so the
  // console's walk over its registrations must survive losing the current one.
  return gInEx->UnregisterKeyNotify(gInEx, gSelf);
}

TEST_F(KeyTest, NotificationMayUnregisterItself) {
  gInEx = in_ex();
  EFI_KEY_DATA r = Registration(0, u'q', 0);
  ASSERT_EQ(in_ex()->RegisterKeyNotify(in_ex(), &r, NotifyOnce, &gSelf), EFI_SUCCESS);
  console_->PushKey(CharacterKey(u'q'));
  // By now the registration is gone, so the count stays at 1.
  console_->PushKey(CharacterKey(u'q'));
  EXPECT_EQ(gNotified.size(), 1u);
}

}  // namespace
