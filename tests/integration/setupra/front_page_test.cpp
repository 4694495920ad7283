// The front page on a headless hosted machine with the platform's form browser: what it
// shows, the language choice written to "PlatformLang", Continue and Reset.
#include <gtest/gtest.h>

#include <string>

#include "efi/global_variable.h"
#include "host/test_machine.h"

namespace {

host::TestMachineOptions Options(bool with_browser = true) {
  host::TestMachineOptions options;
  options.idle_limit_ms = 300;
  if (with_browser) options.drivers = {CONFIG_ROUTING_IMAGE, FORM_BROWSER_IMAGE};
  return options;
}

bool ScreenHas(const host::TestMachine &machine, const std::string &text) {
  for (const std::string &row : machine.Screen())
    if (row.find(text) != std::string::npos) return true;
  return false;
}

TEST(FrontPage, ShowsTheLanguageChoiceContinueAndReset) {
  host::TestMachine machine(Options());
  ASSERT_TRUE(machine.ok()) << machine.error();
  // The screen is kept as it was when the keys ran out.
  ASSERT_TRUE(machine.TypeKeys("{wait \"Reset\"}{noenter}"));
  host::BootOutcome outcome = machine.Boot(SETUPRA_IMAGE);
  EXPECT_TRUE(outcome.ended_waiting_for_keys);
  EXPECT_TRUE(ScreenHas(machine, "Front Page"));
  EXPECT_TRUE(ScreenHas(machine, "Select Language"));
  EXPECT_TRUE(ScreenHas(machine, "<Standard English>"));
  EXPECT_TRUE(ScreenHas(machine, "Continue"));
  EXPECT_TRUE(ScreenHas(machine, "Reset"));
}

TEST(FrontPage, ContinueLeavesTheApplication) {
  host::TestMachine machine(Options());
  ASSERT_TRUE(machine.ok()) << machine.error();
  // Continue is the third question: language, Continue, Reset.
  ASSERT_TRUE(machine.TypeKeys("{wait \"Reset\"}{down}{enter}{noenter}"));
  host::BootOutcome outcome = machine.Boot(SETUPRA_IMAGE);
  EXPECT_FALSE(outcome.ended_waiting_for_keys);
  EXPECT_FALSE(outcome.reset);
  EXPECT_EQ(outcome.status, EFI_SUCCESS);
}

TEST(FrontPage, ResetResetsAtOnce) {
  host::TestMachine machine(Options());
  ASSERT_TRUE(machine.ok()) << machine.error();
  ASSERT_TRUE(machine.TypeKeys("{wait \"Reset\"}{down}{down}{enter}{noenter}"));
  host::BootOutcome outcome = machine.Boot(SETUPRA_IMAGE);
  ASSERT_TRUE(outcome.reset);
  EXPECT_EQ(outcome.reset->type, EfiResetCold);
}

struct LanguageCase {
  int downs;  // steps from the first option of "en;fr;en-US;fr-FR"
  const char *code;
  const char *shown;  // the page's texts in that language
};

TEST(FrontPage, ChoosingALanguageWritesPlatformLangAndRedrawsThePage) {
  const LanguageCase cases[] = {{3, "fr-FR", "Continuer"}, {2, "en-US", "Continue"}, {1, "fr", "Continuer"}};
  for (const LanguageCase &c : cases) {
    host::TestMachine machine(Options());
    ASSERT_TRUE(machine.ok()) << machine.error();
    std::string keys = "{wait \"Reset\"}{enter}";
    for (int i = 0; i < c.downs; ++i) keys += "{down}";
    keys += "{enter}{pause 100}{noenter}";
    ASSERT_TRUE(machine.TypeKeys(keys));
    host::BootOutcome outcome = machine.Boot(SETUPRA_IMAGE);
    EXPECT_TRUE(outcome.ended_waiting_for_keys) << c.code;
    uint32_t attributes = 0;
    auto value = machine.Variable(u"PlatformLang", gEfiGlobalVariableGuid, &attributes);
    ASSERT_TRUE(value) << c.code;
    std::string expected(c.code);
    expected.push_back('\0');
    EXPECT_EQ(std::string(value->begin(), value->end()), expected);
    EXPECT_EQ(attributes, 7u);
    EXPECT_TRUE(ScreenHas(machine, c.shown)) << c.code;
  }
}

TEST(FrontPage, APlatformLangAmongTheCodesIsTheCurrentChoice) {
  host::TestMachine machine(Options());
  ASSERT_TRUE(machine.ok()) << machine.error();
  ASSERT_EQ(machine.SetVariable(u"PlatformLang", gEfiGlobalVariableGuid, 7, {'f', 'r', '-', 'F', 'R', 0}), EFI_SUCCESS);
  ASSERT_TRUE(machine.TypeKeys("{wait \"Continuer\"}{noenter}"));
  machine.Boot(SETUPRA_IMAGE);
  EXPECT_TRUE(ScreenHas(machine, "<Français>"));
  EXPECT_TRUE(ScreenHas(machine, "Choisir la langue"));
}

TEST(FrontPage, WithoutAFormBrowserItSaysSoAndReturns) {
  host::TestMachine machine(Options(false));
  ASSERT_TRUE(machine.ok()) << machine.error();
  host::BootOutcome outcome = machine.Boot(SETUPRA_IMAGE);
  EXPECT_EQ(outcome.status, EFI_SUCCESS);
  EXPECT_NE(machine.Transcript().find("no Form Browser2 protocol"), std::string::npos);
}

}  // namespace
