// The shell on a headless machine laid out like the default one: a writable volume
// (label FS0), a read-only volume (label RO) and a GPT disk with two partitions, with the
// "fileprobe" command loaded. Lines are typed at the prompt; the run ends when the shell
// waits for keys that do not come.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/test_machine.h"

namespace shell_files_test {

// One command line as the transcript shows it: the prompt, what was typed, what followed.
struct CommandRun {
  std::string prompt;  // "Shell> ", "FS0:\efi\> "
  std::string typed;
  std::vector<std::string> output;
};

struct Session {
  host::BootOutcome outcome;
  std::string transcript;
  std::vector<std::string> before_prompt;  // what start-up showed before the first prompt
  std::vector<CommandRun> commands;

  // The output of the Nth command line (from 1) typed exactly as Typed; fails the test
  // when there is none.
  std::vector<std::string> Output(const std::string &Typed, size_t Nth = 1) const;
  // The prompt shown before that line.
  std::string PromptOf(const std::string &Typed, size_t Nth = 1) const;
};

class FilesShell {
 public:
  FilesShell();
  ~FilesShell();
  host::TestMachine &machine() { return *machine_; }

  // Boots the shell (with Arguments) and types each line followed by Enter.
  Session Run(const std::vector<std::string> &Lines, const std::vector<std::string> &Arguments = {"-nostartup"});

  void WriteFile(size_t Volume, const std::string &Path, const std::string &Content);
  bool Exists(size_t Volume, const std::string &Path) const;
  std::optional<std::string> ShellVariable(const std::u16string &Name) const;
  void SetShellVariable(const std::u16string &Name, const std::u16string &Value, uint32_t Attributes);

 private:
  std::filesystem::path disk_folder_;
  std::unique_ptr<host::TestMachine> machine_;
};

// The device paths of the machine, as the shell shows them.
extern const char kVolume0Path[];
extern const char kVolume1Path[];
extern const char kDiskPath[];
extern const char kPartition1Path[];
extern const char kPartition2Path[];

}  // namespace shell_files_test
