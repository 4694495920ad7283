// Playing a key script on the console: one key at a time, pauses on the core's clock,
// waits for text.
#include "console_fixture.h"

namespace {

// 10000 ticks to a millisecond makes a tick 100 ns.
constexpr uint64_t kMs = 10000;  // core ticks

class PlayerTest : public ConsoleTest {
 protected:
  // Opens the console itself, because the wait limit is an option given at creation; tests using
  // Load do not call Open.
  void Load(const std::string &script, uint64_t wait_limit_ms = 60000) {
    host::ConsoleOptions options;
    options.wait_limit_ms = wait_limit_ms;
    Open(options);
    std::string error;
    ASSERT_TRUE(console_->LoadKeyScript(script, &error)) << error;
  }
  // More than a query: checking the event also lets the script move on, so a due key is typed by
  // this call.
  bool KeyWaiting() { return bs()->CheckEvent(in()->WaitForKey) == EFI_SUCCESS; }
  // Returns 0xFFFF when no key is ready. 0 would not do, since a scan-code key has that as its
  // character.
  CHAR16 Read() {
    EFI_INPUT_KEY key{};
    return in()->ReadKeyStroke(in(), &key) == EFI_SUCCESS ? key.UnicodeChar : 0xFFFF;
  }
};

TEST_F(PlayerTest, TypesOneKeyAtATimeAsTheyAreRead) {
  Load("ab");
  EXPECT_TRUE(KeyWaiting());
  EXPECT_TRUE(KeyWaiting());  // 'a' unread: 'b' is not typed yet
  EXPECT_EQ(Read(), u'a');
  EXPECT_EQ(Read(), u'b');
  // The Enter that ends the line is still to come, so the script is not used up after 'b'.
  EXPECT_FALSE(console_->ScriptUsedUp());
  EXPECT_EQ(Read(), CHAR_CARRIAGE_RETURN);
  EXPECT_EQ(Read(), 0xFFFF);
  EXPECT_TRUE(console_->ScriptUsedUp());
  EXPECT_EQ(console_->ScriptError(), "");
}

TEST_F(PlayerTest, PauseWaitsForTheClock) {
  Load("{pause 500}x{noenter}");
  EXPECT_FALSE(KeyWaiting());
  core_->AdvanceClock(499 * kMs);
  EXPECT_FALSE(KeyWaiting());
  // 499 + 1 reaches exactly 500 ms, and the pause must be over at that moment, not a tick later.
  core_->AdvanceClock(1 * kMs);
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(Read(), u'x');
}

TEST_F(PlayerTest, WaitingForAKeyLetsTheVirtualClockRunToThePause) {
  Load("{pause 2000}y{noenter}");
  const uint64_t start = core_->Now();
  EFI_EVENT wait = in()->WaitForKey;
  UINTN index = 0;
  ASSERT_EQ(bs()->WaitForEvent(1, &wait, &index), EFI_SUCCESS);
  // The test never advances the clock; WaitForEvent has to do it, or the wait would not end.
  EXPECT_GE(core_->Now() - start, 2000 * kMs);
  EXPECT_EQ(Read(), u'y');
}

TEST_F(PlayerTest, WaitEndsWhenTheTextIsShown) {
  Load("{wait \"ready>\"}y{noenter}");
  EXPECT_FALSE(KeyWaiting());
  Print(u"not yet\r\n");
  EXPECT_FALSE(KeyWaiting());
  Print(u"rea");
  EXPECT_FALSE(KeyWaiting());
  // The text arrives in two pieces, "rea" and "dy> ", so the match must span separate OutputString
  // calls.
  Print(u"dy> ");
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(Read(), u'y');
}

TEST_F(PlayerTest, WaitCountsOnlyTextShownAfterTheLastKey) {
  Load("a{noenter}\n{wait \"P>\"}b{noenter}");
  Print(u"P> ");  // shown before 'a' is typed
  EXPECT_EQ(Read(), u'a');
  EXPECT_FALSE(KeyWaiting());  // the earlier prompt does not count
  // The same prompt shown again, now after 'a' was typed, ends the wait.
  Print(u"a\r\nP> ");
  EXPECT_EQ(Read(), u'b');
}

TEST_F(PlayerTest, WaitGivesUpAfterTheLimitAndEndsTheScript) {
  // The limit is 1000 ms here instead of the default 60000. When it runs out the rest of the
  // script is dropped, so 'z' is not typed.
  Load("{wait \"never\"}z", 1000);
  EXPECT_FALSE(KeyWaiting());
  core_->AdvanceClock(1000 * kMs);
  EXPECT_FALSE(KeyWaiting());
  EXPECT_TRUE(console_->ScriptUsedUp());
  EXPECT_NE(console_->ScriptError().find("line 1"), std::string::npos) << console_->ScriptError();
  EXPECT_NE(console_->ScriptError().find("\"never\""), std::string::npos) << console_->ScriptError();
}

TEST_F(PlayerTest, ScriptsQueueBehindEachOther) {
  Load("a{noenter}");
  std::string error;
  ASSERT_TRUE(console_->LoadKeyScript("b{noenter}", &error)) << error;
  // A script that fails to parse must leave the queue as it was: 'a' and 'b' are still typed
  // below.
  EXPECT_FALSE(console_->LoadKeyScript("{nonsense}", &error));
  EXPECT_EQ(Read(), u'a');
  EXPECT_EQ(Read(), u'b');
  EXPECT_EQ(Read(), 0xFFFF);
  EXPECT_TRUE(console_->ScriptUsedUp());
}

}  // namespace
