// A hosted machine with the test drivers loaded, and the handle numbers the shell gives
// their handles, read from what "dh" lists.
#pragma once
#include <map>
#include <memory>
#include <ostream>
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
// A typed line, what it prints and the "lasterror" it leaves: a row of a command's table.
// Marks in the texts stand for handle numbers: %B the bridge, %S the SATA controller, %T
// the terminal.
struct CommandCase {
  const char *title;
  std::string typed;
  std::vector<std::string> output;
  const char *lasterror;
};
void PrintTo(const CommandCase &Case, std::ostream *Stream);
// Runs the case on a fresh machine and checks both.
void ExpectCase(const CommandCase &Case);

// "lasterror" after the lines: the session runs them, then "echo %lasterror%".
std::string LastErrorAfter(DriverMachine &Machine, const std::string &Keys);
