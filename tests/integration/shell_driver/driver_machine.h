// A hosted machine with the test drivers loaded, and the handle numbers the shell gives
// their handles, read from what "dh" lists.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/test_machine.h"
#include "shell_session.h"

struct DriverMachineOptions {
  bool cycle = false;  // also the looped pair of controllers
};

class DriverMachine {
 public:
  explicit DriverMachine(const DriverMachineOptions &Options = {});
  host::TestMachine &machine() { return *machine_; }
  // Runs the lines at the prompt (each a line of the key script).
  SessionResult Run(const std::string &Keys) { return RunShell(*machine_, Keys); }

  // The handle numbers (two upper-case hexadecimal digits, as the commands show them).
  std::string bus_driver, block_driver, console_driver, cycle_driver;
  std::string bridge, sata, serial, ethernet, terminal, loop_a, loop_b;

 private:
  std::unique_ptr<host::TestMachine> machine_;
};

// printf-style formatting for expected lines.
std::string Format(const char *Pattern, ...);
// A two-digit handle number as a value.
int Number(const std::string &Hex);
// "lasterror" after the lines: the session runs them, then "echo %lasterror%".
std::string LastErrorAfter(DriverMachine &Machine, const std::string &Keys);
