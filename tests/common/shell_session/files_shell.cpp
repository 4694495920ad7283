/*
 * Sets up a test machine with two volumes and a partitioned disk, boots the shell on it and cuts
 * the transcript into commands. Run queues the keys, boots, and sorts each new transcript line
 * under the prompt it follows; Session::Output and PromptOf then look commands up by their typed
 * text. The machine lives as long as the FilesShell, so files and variables can be set before a
 * Run and examined after it.
 */
#include "efi_test/files_shell.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "efi_test/shell_session.h"
#include "host/disk_image_file.h"

namespace shell_files_test {

namespace {

const EFI_GUID kEfiSystemPartition =
    EFI_GUID_INIT(0xc12a7328, 0xf81f, 0x11d2, 0xba, 0x4b, 0x00, 0xa0, 0xc9, 0x3e, 0xc9, 0x3b);
const EFI_GUID kBasicData = EFI_GUID_INIT(0xebd0a0a2, 0xb9e5, 0x4433, 0x87, 0xc0, 0x68, 0xb6, 0xb7, 0x26, 0x99, 0xc7);
const EFI_GUID kFirstUnique = EFI_GUID_INIT(0x5a1e0c01, 0x7b2d, 0x4e3f, 0x8a, 0x10, 0x0b, 0x1c, 0x2d, 0x3e, 0x4f, 0x01);
const EFI_GUID kSecondUnique = EFI_GUID_INIT(0x5a1e0c02, 0x7b2d, 0x4e3f, 0x8a, 0x10, 0x0b, 0x1c, 0x2d, 0x3e, 0x4f, 0x02);

// "Shell> " or a current directory such as "FS0:\efi\> ".
const std::regex kPrompt(R"(^(Shell> |[A-Za-z0-9]+:[^ >]*\\> ))");

}  // namespace

const char kVolume0Path[] =
    "PciRoot(0x0)/Pci(0x1,0x0)/Sata(0x0,0xFFFF,0x0)/HD(1,GPT,8F1B6A30-54C2-4D1E-9A3B-5C0DE0000000,0x800,0x100000)";
const char kVolume1Path[] =
    "PciRoot(0x0)/Pci(0x1,0x0)/Sata(0x1,0xFFFF,0x0)/HD(1,GPT,8F1B6A30-54C2-4D1E-9A3B-5C0DE0000001,0x800,0x100000)";
const char kDiskPath[] = "PciRoot(0x0)/Pci(0x1,0x0)/Sata(0x2,0xFFFF,0x0)";
// Must agree with the disk made in the constructor: the GUID is kFirstUnique, and 16 * 1024 * 2
// sectors are 0x8000. The second partition follows directly, at 0x800 + 0x8000 = 0x8800.
const char kPartition1Path[] =
    "PciRoot(0x0)/Pci(0x1,0x0)/Sata(0x2,0xFFFF,0x0)/HD(1,GPT,5A1E0C01-7B2D-4E3F-8A10-0B1C2D3E4F01,0x800,0x8000)";
const char kPartition2Path[] =
    "PciRoot(0x0)/Pci(0x1,0x0)/Sata(0x2,0xFFFF,0x0)/HD(2,GPT,5A1E0C02-7B2D-4E3F-8A10-0B1C2D3E4F02,0x8800,0x4000)";

// Nth goes down only on lines whose text matches: with 2, the first match leaves 1 and the second
// reaches 0 and is returned. When none is found, the test is marked failed but continues with an
// empty result.
std::vector<std::string> Session::Output(const std::string &Typed, size_t Nth) const {
  for (const CommandRun &command : commands) {
    if (command.typed == Typed && --Nth == 0) return command.output;
  }
  ADD_FAILURE() << "no command line \"" << Typed << "\" in:\n" << transcript;
  return {};
}

std::string Session::PromptOf(const std::string &Typed, size_t Nth) const {
  for (const CommandRun &command : commands) {
    if (command.typed == Typed && --Nth == 0) return command.prompt;
  }
  ADD_FAILURE() << "no command line \"" << Typed << "\" in:\n" << transcript;
  return {};
}

FilesShell::FilesShell() {
  // The pid and the object's address keep the folders of parallel processes and of several live
  // fixtures apart.
  disk_folder_ = std::filesystem::temp_directory_path() / ("shell-files-" + std::to_string(getpid()) + "-" +
                                                            std::to_string(reinterpret_cast<uintptr_t>(this)));
  std::filesystem::create_directories(disk_folder_);
  std::filesystem::path disk = disk_folder_ / "disk.img";
  std::string error;
  EXPECT_TRUE(host::CreateGptDiskImage(disk, 64 * 1024 * 2,
                                       {{kEfiSystemPartition, kFirstUnique, 16 * 1024 * 2, u"EFI system"},
                                        {kBasicData, kSecondUnique, 8 * 1024 * 2, u"Data"}},
                                       &error))
      << error;
  host::TestMachineOptions options;
  options.volumes = {{false, u"FS0"}, {true, u"RO"}};
  options.disks = {disk};
  options.drivers = {SHELL_FILE_PROBE_IMAGE};
  options.idle_limit_ms = 500;
  machine_ = std::make_unique<host::TestMachine>(options);
  EXPECT_TRUE(machine_->ok()) << machine_->error();
}

FilesShell::~FilesShell() {
  // The machine uses the disk image, so it goes before the folder does. The error_code overload
  // keeps a failed removal from throwing out of the destructor.
  machine_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(disk_folder_, ignored);
}

Session FilesShell::Run(const std::vector<std::string> &Lines, const std::vector<std::string> &Arguments) {
  Session session;
  std::string keys;
  // All keys are queued before the boot; the shell reads them once it prompts.
  for (const std::string &line : Lines) keys += line + "\n";
  if (!keys.empty()) EXPECT_TRUE(machine_->TypeKeys(keys)) << machine_->error();
  // The transcript keeps growing over the boots of one machine, so its present length marks where
  // this run's part begins.
  std::string before = machine_->Transcript();
  session.outcome = machine_->Boot(SHELL_IMAGE, Arguments);
  session.transcript = machine_->Transcript().substr(before.size());
  std::istringstream in(session.transcript);
  for (std::string line; std::getline(in, line);) {
    // getline removes only the line feed. A carriage return left at the end would keep typed text
    // from matching in Output.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::smatch match;
    // "FS0:\efi\> ls" splits into the prompt "FS0:\efi\> " and the typed text "ls". Printed text
    // that starts like a prompt would also open a new command. A bare prompt gives a command with
    // empty typed text.
    if (std::regex_search(line, match, kPrompt)) {
      session.commands.push_back({match.str(1), line.substr(match.length(1)), {}});
    } else if (session.commands.empty()) {
      session.before_prompt.push_back(line);
    } else {
      session.commands.back().output.push_back(line);
    }
  }
  return session;
}

void FilesShell::WriteFile(size_t Volume, const std::string &Path, const std::string &Content) {
  machine_->WriteFile(Volume, Path, Content);
}

// Looks in the host folder behind the volume, without going through the shell.
bool FilesShell::Exists(size_t Volume, const std::string &Path) const {
  return std::filesystem::exists(machine_->VolumeFolder(Volume) / Path);
}

// Reads the data as little-endian pairs and shows characters from 0x80 up as '?'. An odd last byte
// is ignored. No value means that the variable does not exist, as opposed to an empty one.
std::optional<std::string> FilesShell::ShellVariable(const std::u16string &Name) const {
  auto data = machine_->Variable(Name, efi_test::kShellVariableGuid);
  if (!data) return std::nullopt;
  std::string text;
  for (size_t i = 0; i + 1 < data->size(); i += 2) {
    char16_t c = static_cast<char16_t>((*data)[i] | (*data)[i + 1] << 8);
    text += c < 0x80 ? static_cast<char>(c) : '?';
  }
  return text;
}

// DataOf adds no NUL, so the variable holds just the characters.
void FilesShell::SetShellVariable(const std::u16string &Name, const std::u16string &Value, uint32_t Attributes) {
  machine_->SetVariable(Name, efi_test::kShellVariableGuid, Attributes, efi_test::DataOf(Value));
}

}  // namespace shell_files_test
