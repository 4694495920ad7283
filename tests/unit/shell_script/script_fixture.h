// The firmware and shell services the script engine's and script commands' stand-alone
// parts call, as small stand-ins over the fake boot services (pool checked at the end of
// each test): no collation protocol, a "profiles" variable, a set of existing files,
// the messages printed (by token) and an in-memory file read through the client
// library's file operations.
#pragma once
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "efi/shell_types.h"
#include "efi/status.h"
#include "efi/system_table.h"
#include "efi_test/boot_services_test.h"
#include "shell/script_engine.h"

class ScriptFixture : public efitest::BootServicesTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A record on top of the script stack with one stored line per text (numbered 1, 2, ...).
  ScriptRecord &PushScript(const std::vector<std::u16string> &lines);
  // The line of Record whose LineNumber is Number.
  static LIST_ENTRY *LineLink(ScriptRecord &Record, UINT64 Number);
  static UINT64 CurrentNumber(ScriptRecord &Record) { return CurrentLineNumberOf(Record); }

  // The in-memory file the fake file operations read.
  static SHELL_FILE_HANDLE OpenMemoryFile(const std::string &bytes);

 public:
  // State the stand-ins read and record.
  static std::u16string profiles;
  static bool profilesSet;
  static std::set<std::u16string> files;  // names that exist as plain files
  static std::vector<UINTN> printed;      // tokens of the set's messages, in order
};
