// Peers on a real wire for tests: everything lives in network namespaces the test makes
// (TAPs are created inside them, never in the root namespace), every process is ended by
// its id, and every namespace is deleted when its object goes, also when a test fails.
// Namespaces left by a test process that died are deleted by the next one.
//
//   if (auto why = netpeers::WhyNoRootPeers(); !why.empty()) GTEST_SKIP() << why;
//   auto ns = netpeers::Namespace::Create(&error);
//   ns->Ip({"tuntap", "add", "dev", "nptap0", "mode", "tap"}, &error);
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace netpeers {

// Empty when this process may make namespaces and TAPs (root, ip, /dev/net/tun);
// otherwise the reason, for a visible skip.
std::string WhyNoRootPeers();
// Empty when the root namespace has no address or route (other than the default route)
// overlapping the IPv4 range ("198.51.100.0/24"); otherwise what collides.
std::string RangeCollision(const std::string &cidr);
// Both of the above for the test ranges; empty when the tests may run.
std::string WhyNotRunnable();

// A program run to its end; its exit status (-1 when it could not start).
int RunProgram(const std::vector<std::string> &argv, std::string *output = nullptr);

// A program running in the background, ended by its id when the object goes.
class Process {
 public:
  static std::unique_ptr<Process> Start(const std::vector<std::string> &argv, const std::string &output_file,
                                        std::string *error);
  ~Process();
  pid_t pid() const { return pid_; }
  // Whether it is still running.
  bool Running();
  // Sends the signal and waits for the end; the exit status (-1 when killed).
  int Stop(int signal);

 private:
  explicit Process(pid_t pid) : pid_(pid) {}
  pid_t pid_;
  bool reaped_ = false;
  int status_ = -1;
};

class Namespace {
 public:
  // A fresh namespace with lo up and IPv6 off (no unsolicited frames).
  static std::unique_ptr<Namespace> Create(std::string *error);
  ~Namespace();
  const std::string &name() const { return name_; }
  // `ip ARGS...` inside the namespace; false with the output in *error.
  bool Ip(const std::vector<std::string> &args, std::string *error);
  // A persistent TAP made inside the namespace, brought up.
  bool AddTap(const std::string &device, std::string *error);
  // Starts argv inside the namespace (ip netns exec).
  std::unique_ptr<Process> Spawn(const std::vector<std::string> &argv, const std::string &output_file,
                                 std::string *error);

 private:
  explicit Namespace(std::string name) : name_(std::move(name)) {}
  std::string name_;
};

// One Ethernet frame of a capture.
using Frame = std::vector<unsigned char>;

// tcpdump in a namespace, writing a capture file; Stop() ends it and reads the frames.
class Capture {
 public:
  static std::unique_ptr<Capture> Start(Namespace &ns, const std::string &device, const std::string &filter,
                                        std::string *error);
  ~Capture();
  std::vector<Frame> Stop();

 private:
  Capture() = default;
  std::unique_ptr<Process> tcpdump_;
  std::string folder_;
};

// A folder of its own under /tmp, removed with everything in it.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::string &path() const { return path_; }

 private:
  std::string path_;
};

// vde_switch inside a namespace on TAPs there (ports 1, 2, ... in the order given),
// set up by management commands ("vlan/create 5"); ended by its id when the object goes.
class VdeSwitch {
 public:
  static std::unique_ptr<VdeSwitch> Start(Namespace &ns, const std::vector<std::string> &taps,
                                          const std::vector<std::string> &commands, std::string *error);
  ~VdeSwitch();

 private:
  VdeSwitch() = default;
  TempFolder folder_;
  pid_t pid_ = -1;
};

}  // namespace netpeers
