// The shell on a headless test machine: the lines given are typed at the prompt, and the
// session ends once the shell waits for keys that do not come.
#pragma once
#include <string>
#include <vector>

#include "host/test_machine.h"

struct HelpSession {
  host::BootOutcome outcome;
  std::vector<std::string> lines;   // the transcript's lines
  std::vector<std::string> screen;  // the screen at the end
};

// Boots the shell without banner, "map" or startup script and types Keys (key-script
// notation of host/console.h).
HelpSession RunShell(host::TestMachine &Machine, const std::string &Keys);
HelpSession RunShell(const std::string &Keys);

// The lines a command printed: those after the prompt line "Shell> " + Typed (its
// Occurrence-th, from 0) up to the next prompt.
std::vector<std::string> OutputOf(const HelpSession &Session, const std::string &Typed, size_t Occurrence = 0);
