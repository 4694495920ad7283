// Runs the shell on a headless test machine whose volume fs0: holds the scripts of a
// test, types the given lines at the prompt and keeps what the console showed.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "host/test_machine.h"

using Lines = std::vector<std::string>;

struct ScriptRun {
  host::BootOutcome outcome;
  std::string transcript;
};

// Writes each file (name in fs0:\ to its bytes), types Keys (host/console.h notation,
// each line followed by Enter) and boots the shell with Options (by default without
// startup script, banner or "map").
ScriptRun RunScripts(const std::map<std::string, std::string> &Files, const std::string &Keys,
                     const std::vector<std::string> &Options = {"-nostartup", "-noversion", "-nomap"});

// The transcript lines after the prompt line at which Typed was entered, without the
// prompt the shell shows at the end.
Lines After(const ScriptRun &Run, const std::string &Typed);

// The bytes of a UCS-2 file: the byte-order mark and Text in little-endian order.
std::string Ucs2File(const std::u16string &Text);
