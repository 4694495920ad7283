/*
 * Runs shell sessions for the help tests; the keys-only form builds a temporary machine and
 * delegates to the other.
 */
#include "help_session.h"

#include <gtest/gtest.h>

HelpSession RunShell(host::TestMachine &Machine, const std::string &Keys) {
  return efi_test::RunShellSession(Machine, Keys);
}

HelpSession RunShell(const std::string &Keys) {
  host::TestMachine machine(efi_test::QuickMachineOptions());
  // Not ASSERT, which cannot be used in a function that returns a value.
  EXPECT_TRUE(machine.ok()) << machine.error();
  return RunShell(machine, Keys);
}
