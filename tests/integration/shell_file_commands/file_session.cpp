/*
 * Prepares a test machine, types commands into its shell and turns volume folders into maps that a
 * test can compare. A test usually fills a folder with MakeTree, calls RunSession, then checks the
 * result with LastErrorAt and ReadTree. The two tree helpers are not exact opposites: MakeTree
 * creates parent directories that its map leaves out, while ReadTree reports them as "<dir>"
 * entries.
 */
#include "file_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

host::TestMachineOptions FileMachineOptions(bool ReadOnlySecondVolume) {
  host::TestMachineOptions options;
  options.columns = 120;
  options.rows = 40;
  options.idle_limit_ms = 100;
  options.volumes = {host::TestMachineOptions::Volume{false, u"DATA"}};
  if (ReadOnlySecondVolume) options.volumes.push_back(host::TestMachineOptions::Volume{true, u"RO"});
  return options;
}

SessionResult RunSession(host::TestMachine &Machine, const std::string &Typed) {
  return efi_test::RunShellSession(Machine, "fs0:\n" + Typed);
}

std::string LastErrorAt(const SessionResult &Result, int Occurrence) {
  Lines shown = OutputOf(Result, "echo %lasterror%", Occurrence);
  // The placeholder makes a missing echo fail the comparison instead of indexing an empty list.
  return shown.empty() ? "<nothing>" : shown[0];
}

std::map<std::string, std::string> ReadTree(const std::filesystem::path &Folder) {
  std::map<std::string, std::string> tree;
  // By default the iterator does not descend into directory links, so a link to a parent cannot
  // make it loop.
  for (const auto &entry : std::filesystem::recursive_directory_iterator(Folder)) {
    std::string name = std::filesystem::relative(entry.path(), Folder).generic_string();
    if (entry.is_directory()) {
      tree[name] = "<dir>";
    } else {
      std::ifstream in(entry.path(), std::ios::binary);
      tree[name] = std::string(std::istreambuf_iterator<char>(in), {});
    }
  }
  return tree;
}

void MakeTree(const std::filesystem::path &Folder, const std::map<std::string, std::string> &Tree) {
  for (const auto &[name, content] : Tree) {
    std::filesystem::path path = Folder / name;
    if (content == "<dir>") {
      std::filesystem::create_directories(path);
      continue;
    }
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }
}

void SetFileTime(const std::filesystem::path &Path, int64_t Seconds) {
  struct timespec times[2] = {{static_cast<time_t>(Seconds), 0}, {static_cast<time_t>(Seconds), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, Path.c_str(), times, 0), 0) << Path;
}

namespace {

// The volumes report local times; the tests compare them in UTC.
const bool kTimesInUtc = [] {
  // Runs during static initialization, before any test; tzset must follow because it reads TZ.
  setenv("TZ", "UTC", 1);
  tzset();
  return true;
}();

}  // namespace
