#include "file_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <regex>
#include <sstream>

namespace {

Lines SplitLines(const std::string &Text) {
  Lines lines;
  std::istringstream in(Text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// "Shell> " or a current directory's prompt such as "FS0:\dir\> ".
const std::regex kPrompt(R"(^(Shell|[A-Za-z][A-Za-z0-9]*:\\([^>]*\\)?)> )");

bool IsPromptLine(const std::string &Line) { return std::regex_search(Line, kPrompt); }

}  // namespace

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
  SessionResult result;
  EXPECT_TRUE(Machine.TypeKeys("fs0:\n" + Typed)) << Machine.error();
  result.outcome = Machine.Boot(SHELL_IMAGE, {"-nostartup", "-nomap", "-noversion"});
  result.transcript = Machine.Transcript();
  return result;
}

Lines OutputOf(const SessionResult &Result, const std::string &Typed, int Occurrence) {
  Lines lines = SplitLines(Result.transcript);
  Lines output;
  int seen = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::smatch prompt;
    if (!std::regex_search(lines[i], prompt, kPrompt) || lines[i].substr(prompt.length()) != Typed) continue;
    if (++seen != Occurrence) continue;
    for (size_t j = i + 1; j < lines.size() && !IsPromptLine(lines[j]); ++j) output.push_back(lines[j]);
    return output;
  }
  ADD_FAILURE() << "no prompt line for \"" << Typed << "\" in:\n" << Result.transcript;
  return output;
}

std::string LastErrorAt(const SessionResult &Result, int Occurrence) {
  Lines shown = OutputOf(Result, "echo %lasterror%", Occurrence);
  return shown.empty() ? "<nothing>" : shown[0];
}

std::map<std::string, std::string> ReadTree(const std::filesystem::path &Folder) {
  std::map<std::string, std::string> tree;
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
  setenv("TZ", "UTC", 1);
  tzset();
  return true;
}();

}  // namespace
