// Whole processes side by side: efihost booting the Shell on a script and exiting after it,
// against the peer doing the same work (dash running the same script, or ls, dd, cat). Each case runs the two in pairs, one
// right after the other, several times, and prints the minimum and the median of each
// side and their ratios (ours/peer):
//   SetIfLoop          10,000 passes of a loop that sets a variable and tests it with if
//   SetIfLoop+200vars  the same loop after 200 more variables are set
//   Echo2000           a script of 2,000 echo lines
//   Ls10, Ls1000, Ls10000  ls of a folder of that many files, against ls -la
//   Cp256MiB           cp of a 256 MiB file on the hosted volume, against dd bs=1M
//   Type10MiB          type of a 10 MiB text file on an 80x25 console, against cat
// Usage: bench_shell_processes [REPETITIONS]   (default 7). Nothing here passes or fails
// on speed; a side that does not finish its work is reported and the case skipped.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

extern char **environ;

namespace {

constexpr int kPasses = 10000;
constexpr int kExtraVariables = 200;
constexpr int kEchoLines = 2000;

struct Case {
  std::string name;
  std::string ours;  // the script in our language, CR LF lines
  std::string peer;  // the same work for dash, or empty when the peer is peer_argv
  std::string end;   // what both print last when they did all the work
  std::vector<std::string> peer_argv;  // the peer command; {dash, script.sh} when empty
  std::function<void(const std::string &Volume)> prepare;  // files the case needs, made once
  std::function<bool(const std::string &Volume)> done;     // checked after each run, besides end
  std::function<void(const std::string &Volume)> before_each;
};

// Makes Count empty files f00000... in Volume/Folder.
void MakeFiles(const std::string &Volume, const std::string &Folder, int Count) {
  std::filesystem::create_directories(Volume + "/" + Folder);
  for (int i = 0; i < Count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%05d", i);
    std::ofstream(Volume + "/" + Folder + "/" + name);
  }
}

Case LsFiles(int Count) {
  Case c;
  c.name = "Ls" + std::to_string(Count);
  const std::string folder = "ls" + std::to_string(Count);
  c.ours = "@echo -off\r\nls fs0:\\" + folder + "\r\n";
  char last[16];
  std::snprintf(last, sizeof last, "f%05d", Count - 1);
  c.end = last;
  c.prepare = [folder, Count](const std::string &Volume) { MakeFiles(Volume, folder, Count); };
  c.peer_argv = {"/bin/ls", "-la", "@VOLUME@/" + folder};
  return c;
}

constexpr uint64_t kCopyBytes = 256ull << 20;

bool HasCopySize(const std::string &File) {
  std::error_code error;
  return std::filesystem::file_size(File, error) == kCopyBytes && !error;
}

Case CopyFile() {
  Case c;
  c.name = "Cp256MiB";
  c.ours = "@echo -off\r\ncp -q fs0:\\big.bin fs0:\\copy.bin\r\necho copied\r\n";
  c.end = "";
  c.prepare = [](const std::string &Volume) {
    std::ofstream out(Volume + "/big.bin", std::ios::binary);
    std::string block(1 << 20, '\0');
    for (uint64_t i = 0; i < kCopyBytes >> 20; ++i) {
      for (size_t j = 0; j < block.size(); j += 4096) block[j] = static_cast<char>(i + j);
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
  };
  c.before_each = [](const std::string &Volume) {
    std::filesystem::remove(Volume + "/copy.bin");
    std::filesystem::remove(Volume + "/copy2.bin");
  };
  c.done = [](const std::string &Volume) {
    return HasCopySize(Volume + "/copy.bin") || HasCopySize(Volume + "/copy2.bin");
  };
  c.peer_argv = {"/bin/dd", "if=@VOLUME@/big.bin", "of=@VOLUME@/copy2.bin", "bs=1M", "status=none"};
  return c;
}

Case TypeText() {
  Case c;
  c.name = "Type10MiB";
  c.ours = "@echo -off\r\ntype fs0:\\text.txt\r\n";
  c.end = "the last line";
  c.prepare = [](const std::string &Volume) {
    std::ofstream out(Volume + "/text.txt", std::ios::binary);
    uint64_t written = 0;
    for (int i = 0; written < (10u << 20); ++i) {
      const std::string line = "text of the file, line " + std::to_string(i) + ", and some words to fill it\r\n";
      out << line;
      written += line.size();
    }
    out << "the last line\r\n";
  };
  c.peer_argv = {"/bin/cat", "@VOLUME@/text.txt"};
  return c;
}

std::string ExtraVariables(bool Ours) {
  std::string text;
  for (int i = 0; i < kExtraVariables; ++i) {
    std::string name = "extra" + std::to_string(i);
    text += Ours ? "set -v " + name + " value" + std::to_string(i) + "\r\n" : name + "=value" + std::to_string(i) + "\n";
  }
  return text;
}

Case SetIfLoop(bool WithVariables) {
  const std::string passes = std::to_string(kPasses);
  Case c;
  c.name = WithVariables ? "SetIfLoop+200vars" : "SetIfLoop";
  c.ours = "@echo -off\r\n" + (WithVariables ? ExtraVariables(true) : "") +
           "for %a run (1 " + passes + ")\r\n"
           "  set -v last %a\r\n"
           "  if %last% == 5000 then\r\n"
           "    set -v middle %a\r\n"
           "  endif\r\n"
           "endfor\r\n"
           "echo loop done %last% %middle%\r\n";
  c.peer = (WithVariables ? ExtraVariables(false) : "") +
           "i=1\n"
           "while [ $i -le " + passes + " ]; do\n"
           "  last=$i\n"
           "  if [ \"$last\" = 5000 ]; then\n"
           "    middle=$i\n"
           "  fi\n"
           "  i=$((i + 1))\n"
           "done\n"
           "echo loop done $last $middle\n";
  c.end = "loop done " + passes + " 5000";
  return c;
}

Case EchoLines() {
  Case c;
  c.name = "Echo2000";
  c.ours = "@echo -off\r\n";
  for (int i = 0; i < kEchoLines; ++i) {
    c.ours += "echo line " + std::to_string(i) + " of the script\r\n";
    c.peer += "echo line " + std::to_string(i) + " of the script\n";
  }
  c.end = "line " + std::to_string(kEchoLines - 1) + " of the script";
  return c;
}

// Runs Argv with its output in OutputFile; the seconds it took, or a negative value when
// it did not exit with 0.
double Run(const std::vector<std::string> &Argv, const std::string &OutputFile) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, OutputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char *> argv;
  for (const std::string &argument : Argv) argv.push_back(const_cast<char *>(argument.c_str()));
  argv.push_back(nullptr);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

bool OutputHolds(const std::string &File, const std::string &Text) {
  std::ifstream in(File);
  std::stringstream content;
  content << in.rdbuf();
  return content.str().find(Text) != std::string::npos;
}

double Median(std::vector<double> Values) {
  std::sort(Values.begin(), Values.end());
  size_t n = Values.size();
  return n % 2 == 1 ? Values[n / 2] : (Values[n / 2 - 1] + Values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char **argv) {
  // tools/bench gives every benchmark the same options: only a plain number is ours.
  int repetitions = 7;
  if (argc > 1 && std::string(argv[1]).find_first_not_of("0123456789") == std::string::npos && std::atoi(argv[1]) > 0)
    repetitions = std::atoi(argv[1]);
  char folder_template[] = "/tmp/bench-shell-processes-XXXXXX";
  if (mkdtemp(folder_template) == nullptr) return 1;
  const std::string folder = folder_template;
  const std::string volume = folder + "/fs0";
  std::filesystem::create_directory(volume);
  const std::string machine = folder + "/bench.machine";
  std::ofstream(machine) << "console 80x25\nvolume fs0\n";
  const std::string output = folder + "/output.txt";

  std::printf("%-20s %10s %10s %10s %10s %10s %10s\n", "case", "ours min", "ours med", "peer min", "peer med",
              "ratio min", "ratio med");
  for (const Case &c : {SetIfLoop(false), SetIfLoop(true), EchoLines(), LsFiles(10), LsFiles(1000), LsFiles(10000),
                        CopyFile(), TypeText()}) {
    std::ofstream(volume + "/script.nsh", std::ios::binary) << c.ours;
    std::ofstream(folder + "/script.sh", std::ios::binary) << c.peer;
    if (c.prepare) c.prepare(volume);
    const std::vector<std::string> ours = {EFIHOST,    "--machine", machine,      "--headless", SHELL_IMAGE, "-nostartup",
                                           "-nomap",   "-noversion", "-exit",     "fs0:\\script.nsh"};
    std::vector<std::string> peer = {"/bin/dash", folder + "/script.sh"};
    if (!c.peer_argv.empty()) {
      peer = c.peer_argv;
      for (std::string &argument : peer)
        if (size_t at = argument.find("@VOLUME@"); at != std::string::npos) argument.replace(at, 8, volume);
    }
    auto finished = [&c, &volume, &output]() {
      return OutputHolds(output, c.end) && (!c.done || c.done(volume));
    };
    std::vector<double> ours_times, peer_times;
    bool ok = true;
    for (int i = 0; i < repetitions && ok; ++i) {
      if (c.before_each) c.before_each(volume);
      double our_time = Run(ours, output);
      if (our_time < 0 || !finished()) {
        std::printf("%-20s ours did not finish its work\n", c.name.c_str());
        ok = false;
        break;
      }
      if (c.before_each) c.before_each(volume);
      double peer_time = Run(peer, output);
      if (peer_time < 0 || !finished()) {
        std::printf("%-20s the peer did not finish its work\n", c.name.c_str());
        ok = false;
        break;
      }
      ours_times.push_back(our_time);
      peer_times.push_back(peer_time);
    }
    if (!ok) continue;
    double ours_min = *std::min_element(ours_times.begin(), ours_times.end());
    double peer_min = *std::min_element(peer_times.begin(), peer_times.end());
    double ours_median = Median(ours_times), peer_median = Median(peer_times);
    std::printf("%-20s %8.1fms %8.1fms %8.1fms %8.1fms %10.2f %10.2f\n", c.name.c_str(), ours_min * 1e3,
                ours_median * 1e3, peer_min * 1e3, peer_median * 1e3, ours_min / peer_min, ours_median / peer_median);
    std::fflush(stdout);
  }
  std::filesystem::remove_all(folder);
  return 0;
}
