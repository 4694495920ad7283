// The front page on a headless hosted machine with the platform's form browser: what it
// shows, the language choice written to "PlatformLang", Continue and Reset.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <cstring>

#include "efi/global_variable.h"
#include "host/test_machine.h"

namespace {

// With with_browser false the driver list stays at its default, which the last test needs. The
// idle limit ends a run that sits waiting for input once the key script is used up.
host::TestMachineOptions Options(bool with_browser = true) {
  host::TestMachineOptions options;
  options.idle_limit_ms = 300;
  if (with_browser) options.drivers = {CONFIG_ROUTING_IMAGE, FORM_BROWSER_IMAGE};
  return options;
}

// Looks inside one row at a time, so a text that wraps onto a second row is not found.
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
  // The page was still waiting for input when the run ended, so the screen checked below is the
  // live page and not what an exit left behind.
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
  // Neither the end of the keys nor a reset closed the run, which leaves the application returning
  // by itself, with the status checked below.
  EXPECT_FALSE(outcome.ended_waiting_for_keys);
  EXPECT_FALSE(outcome.reset);
  EXPECT_EQ(outcome.status, EFI_SUCCESS);
}

TEST(FrontPage, ResetResetsAtOnce) {
  host::TestMachine machine(Options());
  ASSERT_TRUE(machine.ok()) << machine.error();
  // The cursor starts on the language question, so two steps down pass Continue and land on Reset.
  ASSERT_TRUE(machine.TypeKeys("{wait \"Reset\"}{down}{down}{enter}{noenter}"));
  host::BootOutcome outcome = machine.Boot(SETUPRA_IMAGE);
  // Must be an ASSERT: the next line reads through the reset value, which is empty when no reset
  // happened.
  ASSERT_TRUE(outcome.reset);
  EXPECT_EQ(outcome.reset->type, EfiResetCold);
}

struct LanguageCase {
  int downs;  // steps from the first option of "en;fr;en-US;fr-FR"
  const char *code;
  const char *shown;  // the page's texts in that language
};

TEST(FrontPage, ChoosingALanguageWritesPlatformLangAndRedrawsThePage) {
  // The steps index the list from zero: en is 0, fr is 1, en-US is 2 and fr-FR is 3, so three
  // steps down select "fr-FR".
  const LanguageCase cases[] = {{3, "fr-FR", "Continuer"}, {2, "en-US", "Continue"}, {1, "fr", "Continuer"}};
  for (const LanguageCase &c : cases) {
    // Each case boots a new machine, so a PlatformLang written by one case cannot become the
    // current choice of the next.
    host::TestMachine machine(Options());
    ASSERT_TRUE(machine.ok()) << machine.error();
    // The first Enter opens the option list, the downs move in it and the second Enter takes the
    // option. The pause leaves the page time to redraw before the keys run out.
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
    // The variable holds the code with its terminating NUL, so "fr-FR" is six bytes. The
    // comparison covers the length too and fails if the NUL is missing.
    expected.push_back('\0');
    EXPECT_EQ(std::string(value->begin(), value->end()), expected);
    // 7 is non-volatile (1), boot service access (2) and runtime access (4) together.
    EXPECT_EQ(attributes, 7u);
    EXPECT_TRUE(ScreenHas(machine, c.shown)) << c.code;
  }
}

TEST(FrontPage, APlatformLangAmongTheCodesIsTheCurrentChoice) {
  host::TestMachine machine(Options());
  ASSERT_TRUE(machine.ok()) << machine.error();
  // Set before the boot so that the page finds it when it starts. The key script then waits for
  // the French "Continuer", since the page is expected to open in that language.
  ASSERT_EQ(machine.SetVariable(u"PlatformLang", gEfiGlobalVariableGuid, 7, {'f', 'r', '-', 'F', 'R', 0}), EFI_SUCCESS);
  ASSERT_TRUE(machine.TypeKeys("{wait \"Continuer\"}{noenter}"));
  machine.Boot(SETUPRA_IMAGE);
  EXPECT_TRUE(ScreenHas(machine, "<Français>"));
  EXPECT_TRUE(ScreenHas(machine, "Choisir la langue"));
}

// A dump as dmidecode --dump-bin writes it: a 3.0 entry point, the table at offset 32.
std::filesystem::path WriteSmbiosDump(const std::filesystem::path &folder) {
  std::vector<uint8_t> table;
  // Appends one SMBIOS structure. Byte 1 is its formatted length, filled in here so callers leave
  // it zero. The strings follow, each with a NUL, and one more NUL closes the set. The processor
  // entry takes 42 formatted bytes, 11 for "Neoverse-N1" and two NULs, 55 in all.
  auto add = [&](std::vector<uint8_t> formatted, std::vector<std::string> strings) {
    formatted[1] = static_cast<uint8_t>(formatted.size());
    table.insert(table.end(), formatted.begin(), formatted.end());
    for (const std::string &s : strings) {
      table.insert(table.end(), s.begin(), s.end());
      table.push_back(0);
    }
    // A structure without strings still ends in two NULs. With only one, a reader would run on
    // into the next structure.
    if (strings.empty()) table.push_back(0);
    table.push_back(0);
  };
  // All zero makes this a type 0 structure with no strings, so the firmware version the banner
  // test expects does not come from the dump.
  std::vector<uint8_t> bios(0x18, 0);
  add(bios, {});
  std::vector<uint8_t> system(0x1B, 0);
  system[0] = 1;
  // String fields hold a number counted from 1 into the strings that follow the structure, and 0
  // means none. Here the product name is string 1.
  system[5] = 1;
  add(system, {"Arm Development Board"});
  std::vector<uint8_t> cpu(0x2A, 0);
  cpu[0] = 4;
  cpu[16] = 1;
  // The speed is in MHz, low byte first: 2000 is 0x07D0, stored as D0 07, and the banner shows it
  // as 2.00 GHz.
  cpu[22] = 2000 & 0xFF;
  cpu[23] = 2000 >> 8;
  cpu[24] = 0x41;
  add(cpu, {"Neoverse-N1"});
  std::vector<uint8_t> memory(0x1F, 0);
  memory[0] = 19;
  // The end address is inclusive and in KiB, and the start stays 0. The size is therefore 0x1FFFFF
  // + 1 = 2097152 KiB, the 2048 MB the banner test looks for.
  const uint32_t end_kib = 0x1FFFFF;  // 2 GiB
  for (int i = 0; i < 4; ++i) memory[8 + i] = (end_kib >> (8 * i)) & 0xFF;
  add(memory, {});
  // Type 127 is the end-of-table structure, so it goes in last.
  add({127, 4, 0, 0}, {});
  // The entry point itself is 0x18 bytes long. The rest of the 32 is padding, so that the table
  // starts at the offset stored in byte 16.
  std::vector<uint8_t> dump(32, 0);
  std::memcpy(dump.data(), "_SM3_", 5);
  dump[6] = 0x18;
  dump[7] = 3;
  dump[10] = 1;
  const uint32_t size = static_cast<uint32_t>(table.size());
  for (int i = 0; i < 4; ++i) dump[12 + i] = (size >> (8 * i)) & 0xFF;
  dump[16] = 32;
  // The checksum makes the 0x18 bytes add up to 0 modulo 256, so it comes after all other fields
  // are set and while byte 5 is still 0. A sum of 0x30, for example, would store 0xD0.
  uint8_t sum = 0;
  for (int i = 0; i < 0x18; ++i) sum = static_cast<uint8_t>(sum + dump[i]);
  dump[5] = static_cast<uint8_t>(0x100 - sum);
  dump.insert(dump.end(), table.begin(), table.end());
  std::filesystem::path file = folder / "smbios.bin";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the path is returned.
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char *>(dump.data()), dump.size());
  return file;
}

TEST(FrontPage, TheBannerShowsTheProductProcessorFirmwareAndMemory) {
  // The process id keeps test processes running side by side out of each other's folder.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("setupra-smbios-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  host::TestMachineOptions options = Options();
  options.smbios_dumps = {WriteSmbiosDump(folder)};
  host::TestMachine machine(options);
  ASSERT_TRUE(machine.ok()) << machine.error();
  ASSERT_TRUE(machine.TypeKeys("{wait \"Reset\"}{noenter}"));
  machine.Boot(SETUPRA_IMAGE);
  // Done before the screen checks, so a failing ASSERT below cannot skip the removal.
  std::filesystem::remove_all(folder);
  const std::vector<std::string> screen = machine.Screen();
  ASSERT_GE(screen.size(), 5u);
  // Line 1: the product; line 2: processor and speed; line 3: firmware and memory.
  EXPECT_NE(screen[1].find("Arm Development Board"), std::string::npos) << screen[1];
  EXPECT_NE(screen[2].find("Neoverse-N1"), std::string::npos) << screen[2];
  EXPECT_NE(screen[2].find("2.00 GHz"), std::string::npos) << screen[2];
  EXPECT_NE(screen[3].find("17.10"), std::string::npos) << screen[3];
  EXPECT_NE(screen[3].find("2048 MB RAM"), std::string::npos) << screen[3];
  EXPECT_TRUE(ScreenHas(machine, "Select Language"));
}

TEST(FrontPage, WithoutAFormBrowserItSaysSoAndReturns) {
  host::TestMachine machine(Options(false));
  ASSERT_TRUE(machine.ok()) << machine.error();
  // No keys are queued: without a browser there is no page to wait for, and the message is looked
  // for in the transcript.
  host::BootOutcome outcome = machine.Boot(SETUPRA_IMAGE);
  EXPECT_EQ(outcome.status, EFI_SUCCESS);
  EXPECT_NE(machine.Transcript().find("no Form Browser2 protocol"), std::string::npos);
}

}  // namespace
