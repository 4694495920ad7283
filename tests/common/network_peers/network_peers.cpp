/*
 * Builds network namespaces for tests by running ip, tcpdump and vde_switch, and takes them down
 * again in destructors. Programs start through SpawnTo: RunProgram waits for the exit and collects
 * the output, while Process::Start hands back an object that owns the running child. A Namespace
 * has to exist before a TAP device, capture or switch can be placed in it. The factories return
 * null and fill *error on failure, and the destructor of the half-built object then undoes what
 * was already done. WhyNotRunnable and the checks behind it return an empty string when they find
 * no obstacle.
 */
#include "network_peers.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char **environ;

namespace netpeers {

namespace {

// Namespace names have the form prefix, pid, dash, serial. RemoveAbandonedNamespaces reads the pid
// from directly behind this prefix, so Namespace::Create and that parser must change together.
constexpr const char *kPrefix = "efinet-";

// The result points into the strings of argv, so argv must outlive it unchanged. The closing null
// ends the list for posix_spawnp.
std::vector<char *> Argv(const std::vector<std::string> &argv) {
  std::vector<char *> out;
  for (const std::string &arg : argv) out.push_back(const_cast<char *>(arg.c_str()));
  out.push_back(nullptr);
  return out;
}

// Looks argv[0] up in PATH and returns the child's pid, or -1 when it cannot be started; argv must
// not be empty. Stdin is /dev/null, so a child never waits for terminal input. A negative
// output_fd leaves stdout and stderr shared with the test.
pid_t SpawnTo(const std::vector<std::string> &argv, int output_fd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (output_fd >= 0) {
    // The callers open output_fd with O_CLOEXEC. The duplicates at 1 and 2 do not inherit that
    // flag, so they stay open in the new program while the original descriptor closes.
    posix_spawn_file_actions_adddup2(&actions, output_fd, 1);
    posix_spawn_file_actions_adddup2(&actions, output_fd, 2);
  }
  pid_t pid = -1;
  std::vector<char *> args = Argv(argv);
  // posix_spawnp reports failure by its return value and may leave pid undefined, hence the
  // explicit reset.
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

bool ParseCidr(const std::string &text, uint32_t *network, int *length) {
  size_t slash = text.find('/');
  std::string address = slash == std::string::npos ? text : text.substr(0, slash);
  *length = slash == std::string::npos ? 32 : std::atoi(text.c_str() + slash + 1);
  in_addr parsed{};
  if (inet_pton(AF_INET, address.c_str(), &parsed) != 1 || *length < 0 || *length > 32) return false;
  // Shifting a 32-bit value by 32 is undefined, so length 0 needs its own case. Length 24 shifts
  // by 8 and gives 0xFFFFFF00.
  uint32_t mask = *length == 0 ? 0 : ~0u << (32 - *length);
  *network = ntohl(parsed.s_addr) & mask;
  return true;
}

// Two CIDR ranges are either nested or disjoint, so comparing them on the shorter prefix is
// enough: a /8 and a /16 overlap when their first 8 bits agree. A /0 overlaps everything.
bool Overlap(uint32_t a, int a_length, uint32_t b, int b_length) {
  int length = a_length < b_length ? a_length : b_length;
  uint32_t mask = length == 0 ? 0 : ~0u << (32 - length);
  return (a & mask) == (b & mask);
}

// Signal 0 delivers nothing and only tests for existence. Errors other than ESRCH, such as EPERM
// for another user's process, still mean that the process exists.
bool Alive(pid_t pid) { return kill(pid, 0) == 0 || errno != ESRCH; }

// Namespaces of test processes that died without cleaning up.
void RemoveAbandonedNamespaces() {
  DIR *folder = opendir("/run/netns");
  if (!folder) return;
  // The names are gathered first and deleted after closedir, so the folder does not change while
  // it is being read.
  std::vector<std::string> stale;
  while (dirent *entry = readdir(folder)) {
    std::string name = entry->d_name;
    if (name.rfind(kPrefix, 0) != 0) continue;
    // atoi stops at the dash, so "efinet-1234-2" yields 1234. A name without a number yields 0 and
    // is left alone.
    pid_t owner = static_cast<pid_t>(std::atoi(name.c_str() + std::strlen(kPrefix)));
    if (owner > 0 && owner != getpid() && !Alive(owner)) stale.push_back(name);
  }
  closedir(folder);
  for (const std::string &name : stale) RunProgram({"ip", "netns", "del", name});
}

}  // namespace

// Output goes to a file instead of a pipe, so a child that prints a lot cannot block on a full
// pipe while this function waits. Returns the exit code, or -1 when the program did not start or
// was ended by a signal.
int RunProgram(const std::vector<std::string> &argv, std::string *output) {
  TempFolder folder;
  std::string file = folder.path() + "/output";
  int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  pid_t pid = SpawnTo(argv, fd);
  if (fd >= 0) close(fd);
  if (pid < 0) {
    if (output) *output = "cannot start " + argv[0];
    return -1;
  }
  int status = 0;
  // A signal to the test process can interrupt waitpid; only then is the wait repeated.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (output) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    *output = text.str();
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Returns the first missing requirement as text, or "". The ip program is tried last, and a
// missing ip gives -1 from RunProgram, which lands in the same answer as a failing one.
std::string WhyNoRootPeers() {
  if (geteuid() != 0) return "needs root (network namespaces and TAP devices); running as uid " + std::to_string(geteuid());
  if (access("/dev/net/tun", R_OK | W_OK) != 0) return "needs /dev/net/tun";
  std::string output;
  if (RunProgram({"ip", "-V"}, &output) != 0) return "needs ip (iproute2)";
  return "";
}

// Describes the first root-namespace address or route that overlaps cidr. Failing to parse the
// range or to list the addresses or routes is reported as a reason too, so an unknown state never
// passes as a free range.
std::string RangeCollision(const std::string &cidr) {
  uint32_t range = 0;
  int range_length = 0;
  if (!ParseCidr(cidr, &range, &range_length)) return "bad range " + cidr;
  std::string addresses, routes;
  if (RunProgram({"ip", "-4", "-o", "addr", "show"}, &addresses) != 0) return "cannot list the root namespace's addresses";
  if (RunProgram({"ip", "-4", "route", "show", "table", "all"}, &routes) != 0)
    return "cannot list the root namespace's routes";
  std::istringstream address_lines(addresses);
  for (std::string line; std::getline(address_lines, line);) {
    std::istringstream words(line);
    for (std::string word; words >> word;) {
      // With -o each address takes one line, and the word after "inet" is the address with its
      // prefix length.
      if (word != "inet") continue;
      std::string value;
      words >> value;
      uint32_t network = 0;
      int length = 0;
      if (ParseCidr(value, &network, &length) && Overlap(network, length, range, range_length))
        return "the root namespace has address " + value + " in " + cidr;
    }
  }
  std::istringstream route_lines(routes);
  for (std::string line; std::getline(route_lines, line);) {
    std::istringstream words(line);
    std::string destination;
    words >> destination;
    // Some routes are listed with their type in front, as in "broadcast <address> dev ...". The
    // second read steps over that word to the destination.
    if (destination == "local" || destination == "broadcast" || destination == "unicast") words >> destination;
    // The default route leads out of the machine, which no test traffic takes.
    if (destination == "default" || destination.empty()) continue;
    uint32_t network = 0;
    int length = 0;
    if (ParseCidr(destination, &network, &length) && Overlap(network, length, range, range_length))
      return "the root namespace has a route to " + destination + " in " + cidr + ": " + line;
  }
  return "";
}

// RangeCollision runs ip, so the ranges are looked at only after WhyNoRootPeers has found ip
// working.
std::string WhyNotRunnable() {
  std::string why = WhyNoRootPeers();
  if (why.empty()) why = RangeCollision("198.51.100.0/24");
  if (why.empty()) why = RangeCollision("203.0.113.0/24");
  return why;
}

std::unique_ptr<Process> Process::Start(const std::vector<std::string> &argv, const std::string &output_file,
                                        std::string *error) {
  int fd = output_file.empty() ? -1 : open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  pid_t pid = SpawnTo(argv, fd);
  if (fd >= 0) close(fd);
  if (pid < 0) {
    *error = "cannot start " + argv[0];
    return nullptr;
  }
  return std::unique_ptr<Process>(new Process(pid));
}

// Kills a child that is still owned, so neither a running process nor a zombie outlives the
// object.
Process::~Process() {
  if (!reaped_) Stop(SIGKILL);
}

// Polls without blocking. The call that first sees the exit also reaps the child and keeps its
// exit code for a later Stop.
bool Process::Running() {
  if (reaped_) return false;
  int status = 0;
  pid_t done = waitpid(pid_, &status, WNOHANG);
  if (done == pid_) {
    reaped_ = true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return false;
  }
  return true;
}

// Waits without a time limit, so the signal must be one that the child ends on. Returns the exit
// code, or -1 when a signal ended the child.
int Process::Stop(int signal) {
  // Once reaped, the pid may be given to another process, so it must not be signalled again.
  if (reaped_) return status_;
  kill(pid_, signal);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  reaped_ = true;
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return status_;
}

std::unique_ptr<Namespace> Namespace::Create(std::string *error) {
  RemoveAbandonedNamespaces();
  // Counts across the whole process, so that several namespaces can exist side by side under
  // different names.
  static int serial = 0;
  std::string name = kPrefix + std::to_string(getpid()) + "-" + std::to_string(++serial);
  std::string output;
  if (RunProgram({"ip", "netns", "add", name}, &output) != 0) {
    *error = "ip netns add " + name + ": " + output;
    return nullptr;
  }
  // From here on ns owns the namespace, and each early return below deletes it through the
  // destructor.
  std::unique_ptr<Namespace> ns(new Namespace(name));
  if (!ns->Ip({"link", "set", "lo", "up"}, error)) return nullptr;
  // With IPv6 off, the kernel sends no neighbour discovery or router solicitations of its own
  // here. The "default" setting covers devices added later, such as those from AddTap.
  if (RunProgram({"ip", "netns", "exec", name, "sysctl", "-qw", "net.ipv6.conf.all.disable_ipv6=1",
                  "net.ipv6.conf.default.disable_ipv6=1"},
                 &output) != 0) {
    *error = "sysctl in " + name + ": " + output;
    return nullptr;
  }
  return ns;
}

Namespace::~Namespace() { RunProgram({"ip", "netns", "del", name_}); }

// args holds only what follows "ip -n <name>", such as {"link", "set", "lo", "up"}. *error is
// touched only on failure and then repeats the command with its output.
bool Namespace::Ip(const std::vector<std::string> &args, std::string *error) {
  std::vector<std::string> argv = {"ip", "-n", name_};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string output;
  if (RunProgram(argv, &output) == 0) return true;
  *error = "ip -n " + name_;
  for (const std::string &arg : args) *error += " " + arg;
  *error += ": " + output;
  return false;
}

bool Namespace::AddTap(const std::string &device, std::string *error) {
  // Made from inside the namespace, so that it never exists in the root namespace.
  std::string output;
  if (RunProgram({"ip", "netns", "exec", name_, "ip", "tuntap", "add", "dev", device, "mode", "tap"}, &output) != 0) {
    *error = "ip tuntap add " + device + " in " + name_ + ": " + output;
    return false;
  }
  // A new TAP device starts out down and carries no frames until this succeeds.
  return Ip({"link", "set", device, "up"}, error);
}

// "ip netns exec" replaces itself with the given program, so the Process holds that program's own
// pid and Stop signals it directly.
std::unique_ptr<Process> Namespace::Spawn(const std::vector<std::string> &argv, const std::string &output_file,
                                          std::string *error) {
  std::vector<std::string> full = {"ip", "netns", "exec", name_};
  full.insert(full.end(), argv.begin(), argv.end());
  return Process::Start(full, output_file, error);
}

// Returns only after tcpdump reports that it listens, so frames sent afterwards are not missed.
// The wait is 500 rounds of 10 ms, about five seconds.
std::unique_ptr<Capture> Capture::Start(Namespace &ns, const std::string &device, const std::string &filter,
                                        std::string *error) {
  std::unique_ptr<Capture> capture(new Capture());
  char folder[] = "/tmp/efinet-capture-XXXXXX";
  if (!mkdtemp(folder)) {
    *error = "mkdtemp failed";
    return nullptr;
  }
  capture->folder_ = folder;
  std::string log = capture->folder_ + "/tcpdump.log";
  // -Z root: the file goes into our own folder, which only root may write; immediate
  // mode: every frame is taken as it comes, not when the kernel's block fills.
  std::vector<std::string> argv = {"tcpdump", "-Z", "root", "--immediate-mode", "-i", device, "-U", "-n", "-w",
                                   capture->folder_ + "/frames.pcap"};
  if (!filter.empty()) argv.push_back(filter);
  capture->tcpdump_ = ns.Spawn(argv, log, error);
  if (!capture->tcpdump_) return nullptr;
  // tcpdump says "listening on" once its socket is open.
  for (int i = 0; i < 500; ++i) {
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    if (text.str().find("listening on") != std::string::npos) return capture;
    // A tcpdump that has exited will never listen, so there is no point in waiting out the
    // remaining rounds.
    if (!capture->tcpdump_->Running()) {
      *error = "tcpdump: " + text.str();
      return nullptr;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  *error = "tcpdump did not start listening";
  return nullptr;
}

Capture::~Capture() {
  // tcpdump has to be gone before its folder is removed, since it still writes there.
  tcpdump_.reset();
  if (!folder_.empty()) std::filesystem::remove_all(folder_);
}

std::vector<Frame> Capture::Stop() {
  std::vector<Frame> frames;
  if (!tcpdump_) return frames;
  // SIGINT lets tcpdump finish its file in order, and Stop returns only after it has exited, so
  // the file is complete when read. A kill could lose frames.
  tcpdump_->Stop(SIGINT);
  std::ifstream in(folder_ + "/frames.pcap", std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The classic capture format, written little-endian by tcpdump on this machine.
  if (bytes.size() < 24 || bytes[0] != 0xD4 || bytes[1] != 0xC3) return frames;
  // The file header takes 24 bytes. Each record then has a 16-byte header, with the captured
  // length at offset 8, followed by the frame. Length bytes 3C 00 00 00 mean 60, so the next
  // record starts 76 bytes further on.
  size_t at = 24;
  while (at + 16 <= bytes.size()) {
    uint32_t length = bytes[at + 8] | bytes[at + 9] << 8 | bytes[at + 10] << 16 | uint32_t(bytes[at + 11]) << 24;
    at += 16;
    // A record cut off at the end of the file is dropped.
    if (at + length > bytes.size()) break;
    frames.emplace_back(bytes.begin() + at, bytes.begin() + at + length);
    at += length;
  }
  return frames;
}

// With --daemon the started command returns once the switch is in the background. RunProgram can
// therefore wait for it, and the switch itself is known only by its pid file.
std::unique_ptr<VdeSwitch> VdeSwitch::Start(Namespace &ns, const std::vector<std::string> &taps,
                                            const std::vector<std::string> &commands, std::string *error) {
  std::unique_ptr<VdeSwitch> vde(new VdeSwitch());
  const std::string &dir = vde->folder_.path();
  {
    // The enclosing braces close the stream, so the commands are in the file before vde_switch
    // reads it.
    std::ofstream rc(dir + "/switch.rc");
    for (const std::string &command : commands) rc << command << "\n";
  }
  std::vector<std::string> argv = {"vde_switch", "--daemon", "--pidfile", dir + "/vde.pid", "--sock", dir + "/ctl",
                                   "--mgmt", dir + "/mgmt", "--rcfile", dir + "/switch.rc"};
  for (const std::string &tap : taps) {
    argv.push_back("--tap");
    argv.push_back(tap);
  }
  std::vector<std::string> full = {"ip", "netns", "exec", ns.name()};
  full.insert(full.end(), argv.begin(), argv.end());
  std::string output;
  if (RunProgram(full, &output) != 0) {
    *error = "vde_switch: " + output;
    return nullptr;
  }
  // The pid file may appear after the command has returned, so it is polled for about five seconds
  // until it holds a positive number.
  for (int i = 0; i < 500 && vde->pid_ <= 0; ++i) {
    std::ifstream in(dir + "/vde.pid");
    in >> vde->pid_;
    if (vde->pid_ <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (vde->pid_ <= 0) {
    *error = "vde_switch wrote no pid file";
    return nullptr;
  }
  return vde;
}

// The daemon is not a child of this process, so waitpid cannot be used and its pid is polled
// instead. It gets about two seconds to end on SIGTERM before SIGKILL. folder_ is a member and is
// destroyed after this body, when the switch has been told to end.
VdeSwitch::~VdeSwitch() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  for (int i = 0; i < 200 && Alive(pid_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (Alive(pid_)) kill(pid_, SIGKILL);
}

// mkdtemp fills in the Xs in place, which needs a writable array. On failure path_ stays empty and
// the destructor removes nothing.
TempFolder::TempFolder() {
  char folder[] = "/tmp/efinet-XXXXXX";
  if (mkdtemp(folder)) path_ = folder;
}

TempFolder::~TempFolder() {
  if (!path_.empty()) std::filesystem::remove_all(path_);
}

}  // namespace netpeers
