// The VLAN form through the platform's form browser on the headless grid: a VLAN typed
// in and added shows in the list, survives a restart of the machine, and is removed again.
#include <gtest/gtest.h>

#include <string>

#include "host/test_machine.h"

namespace {

host::TestMachineOptions Options() {
  host::TestMachineOptions options;
  options.idle_limit_ms = 300;
  options.drivers = {DEFERRED_CALLS_IMAGE, MANAGED_NETWORK_IMAGE, CONFIG_ROUTING_IMAGE, FORM_BROWSER_IMAGE,
                     TAGWELL_IMAGE};
  host::MachineDescription::Network card;
  card.switch_name = "lan";
  card.mac = {0x02, 0x00, 0x00, 0x00, 0x00, 0x31};
  card.mac_given = true;
  options.networks = {card};
  return options;
}

bool ScreenHas(const host::TestMachine &machine, const std::string &text) {
  for (const std::string &row : machine.Screen())
    if (row.find(text) != std::string::npos) return true;
  return false;
}

std::string ScreenText(const host::TestMachine &machine) {
  std::string text;
  for (const std::string &row : machine.Screen()) text += row + "\n";
  return text;
}

TEST(VlanForm, AVlanAddedInTheFormIsListedKeptAndRemoved) {
  host::TestMachine machine(Options());
  ASSERT_TRUE(machine.ok()) << machine.error();
  // Entry form: the one reference. Form 1: VLAN ID, Priority, Add VLAN, then the list.
  // Each line is typed, then Enter: into form 1, the VLAN id's box, 5, the priority's box,
  // 3, then Add VLAN.
  ASSERT_TRUE(machine.TypeKeys("{wait \"Enter Configuration Menu\"}\n{wait \"Add VLAN\"}\n{pause 50}5\n{down}\n"
                               "{pause 50}3\n{down}\n{wait \"VLAN ID:   5, Priority\"}{noenter}"));
  host::BootOutcome outcome = machine.Boot(VLAN_FORM_PROBE_IMAGE);
  EXPECT_TRUE(outcome.ended_waiting_for_keys);
  EXPECT_TRUE(ScreenHas(machine, "VLAN Configuration (MAC:020000000031)")) << ScreenText(machine);
  EXPECT_TRUE(ScreenHas(machine, "VLAN ID:   5, Priority")) << ScreenText(machine);

  // The VLAN table is the platform's and outlives the machine.
  ASSERT_TRUE(machine.Restart());
  ASSERT_TRUE(machine.TypeKeys("{wait \"Enter Configuration Menu\"}\n{wait \"Remove VLAN\"}{noenter}"));
  outcome = machine.Boot(VLAN_FORM_PROBE_IMAGE);
  EXPECT_TRUE(ScreenHas(machine, "VLAN ID:   5, Priority")) << ScreenText(machine);

  // Mark the row and remove it: the list is empty again.
  ASSERT_TRUE(machine.Restart());
  // Down past VLAN ID, Priority and Add VLAN to the row's check box, toggled; then Remove.
  ASSERT_TRUE(machine.TypeKeys("{wait \"Enter Configuration Menu\"}\n{wait \"Remove VLAN\"}{down}{down}{down}\n"
                               "{down}\n{pause 200}{noenter}"));
  outcome = machine.Boot(VLAN_FORM_PROBE_IMAGE);
  EXPECT_TRUE(ScreenHas(machine, "Configured VLAN List")) << ScreenText(machine);
  EXPECT_FALSE(ScreenHas(machine, "VLAN ID:   5")) << ScreenText(machine);
}

}  // namespace
