// A TAP device opened from inside its network namespace.
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/network.h"

namespace host {

namespace {

class TapLink : public NetworkLink {
 public:
  explicit TapLink(int fd) : fd_(fd) {}
  ~TapLink() override { close(fd_); }
  bool Send(const uint8_t *frame, size_t length) override {
    ssize_t written;
    do written = write(fd_, frame, length);
    while (written < 0 && errno == EINTR);
    return written == static_cast<ssize_t>(length);
  }
  bool Receive(std::vector<uint8_t> *frame) override {
    frame->resize(65536);
    ssize_t got;
    do got = read(fd_, frame->data(), frame->size());
    while (got < 0 && errno == EINTR);
    if (got <= 0) return false;
    frame->resize(static_cast<size_t>(got));
    return true;
  }
  // The carrier follows the open descriptor.
  bool Carrier() const override { return true; }

 private:
  int fd_;
};

std::string Problem(const std::string &what) { return what + ": " + std::strerror(errno); }

// Opens /dev/net/tun and attaches it to an existing, persistent TAP named device in the
// namespace the thread is in.
int AttachTap(const std::string &device, std::string *error) {
  int fd = open("/dev/net/tun", O_RDWR | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    *error = Problem("/dev/net/tun");
    return -1;
  }
  ifreq request{};
  std::strncpy(request.ifr_name, device.c_str(), IFNAMSIZ - 1);
  request.ifr_flags = IFF_TAP | IFF_NO_PI;
  if (ioctl(fd, TUNSETIFF, &request) < 0) {
    *error = Problem("TAP " + device);
    close(fd);
    return -1;
  }
  // TUNSETIFF on a name that does not exist makes a new, non-persistent device.
  ifreq flags{};
  if (ioctl(fd, TUNGETIFF, &flags) < 0 || !(flags.ifr_flags & IFF_PERSIST)) {
    *error = "TAP " + device + " does not exist in the namespace";
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::unique_ptr<NetworkLink> OpenTapInNamespace(const std::string &netns, const std::string &device,
                                                std::string *error) {
  if (netns.empty() || netns.find('/') != std::string::npos || netns == "." || netns == "..") {
    *error = "bad network namespace name \"" + netns + "\"";
    return nullptr;
  }
  if (device.empty() || device.size() >= IFNAMSIZ) {
    *error = "bad TAP device name \"" + device + "\"";
    return nullptr;
  }
  int original = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
  if (original < 0) {
    *error = Problem("/proc/self/ns/net");
    return nullptr;
  }
  int target = open(("/run/netns/" + netns).c_str(), O_RDONLY | O_CLOEXEC);
  if (target < 0) {
    *error = Problem("network namespace " + netns);
    close(original);
    return nullptr;
  }
  int fd = -1;
  if (setns(target, CLONE_NEWNET) < 0) {
    *error = Problem("entering network namespace " + netns);
  } else {
    fd = AttachTap(device, error);
    if (setns(original, CLONE_NEWNET) < 0) {
      // Staying in the test namespace would put everything else of the process there.
      std::abort();
    }
  }
  close(target);
  close(original);
  if (fd < 0) return nullptr;
  return std::make_unique<TapLink>(fd);
}

}  // namespace host
