// The pseudo-terminal line: the firmware holds the master side; the terminal side is
// kept open here too, so the line stays up while no terminal program is attached, and
// carries the attributes.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "serial_line.h"

namespace host::serial {
namespace {

// B0 is the answer for a rate not in the list, and Apply turns it into a failure before it can
// reach the terminal, where B0 would mean hang up. A rate added to the port's kBaudRates needs a
// case here too, or SetAttributes ends in EFI_DEVICE_ERROR for it.
speed_t SpeedOf(uint64_t baud_rate) {
  switch (baud_rate) {
    case 50: return B50;
    case 75: return B75;
    case 110: return B110;
    case 134: return B134;
    case 150: return B150;
    case 200: return B200;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B0;
  }
}

class PtyLine : public SerialLine {
 public:
  // Takes over both descriptors; the destructor closes them.
  PtyLine(int master, int terminal) : master_(master), terminal_(terminal) {}
  ~PtyLine() override {
    close(terminal_);
    close(master_);
  }
  size_t Send(const uint8_t *bytes, size_t count) override {
    // The master does not block, so a full queue makes write return -1. That becomes 0, "nothing
    // taken now", as any other error does, and the port's Write tries again until its timeout.
    ssize_t sent = write(master_, bytes, count);
    return sent > 0 ? static_cast<size_t>(sent) : 0;
  }
  size_t Receive(uint8_t *bytes, size_t count) override {
    if (count == 0) return 0;
    ssize_t got = read(master_, bytes, count);
    return got > 0 ? static_cast<size_t>(got) : 0;
  }
  bool HasInput() const override {
    int waiting = 0;
    return ioctl(master_, FIONREAD, &waiting) == 0 && waiting > 0;
  }
  // What the firmware reads is what the terminal side has written, so the input is dropped by
  // flushing that side's output.
  void DropInput() override { tcflush(terminal_, TCOFLUSH); }
  bool Apply(const SERIAL_IO_MODE &mode) override {
    termios settings{};
    // Starting from the current settings keeps the raw mode that MakePtyLine set.
    if (tcgetattr(terminal_, &settings) != 0) return false;
    speed_t speed = SpeedOf(mode.BaudRate);
    if (speed == B0 || cfsetispeed(&settings, speed) != 0 || cfsetospeed(&settings, speed) != 0) return false;
    // Old framing bits must go first, since the new ones are only OR-ed in; otherwise going from
    // even parity to none would leave PARENB set.
    settings.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    // The index holds only for 5 to 8 data bits, which SetAttributes checks before it calls Apply;
    // 8 gives index 3, CS8.
    settings.c_cflag |= sizes[mode.DataBits - 5];
    switch (mode.Parity) {
      case EvenParity: settings.c_cflag |= PARENB; break;
      case OddParity: settings.c_cflag |= PARENB | PARODD; break;
      // CMSPAR makes the parity bit a constant: with PARODD it is mark, without it space.
      case MarkParity: settings.c_cflag |= PARENB | PARODD | CMSPAR; break;
      case SpaceParity: settings.c_cflag |= PARENB | CMSPAR; break;
      default: break;
    }
    // A UART sends 1.5 stop bits where 2 are asked with 5 data bits.
    if (mode.StopBits != OneStopBit) settings.c_cflag |= CSTOPB;
    return tcsetattr(terminal_, TCSANOW, &settings) == 0;
  }

 private:
  int master_;
  int terminal_;
};

}  // namespace

std::unique_ptr<SerialLine> MakePtyLine(std::string *name, std::string *error) {
  // O_NONBLOCK lets reads and writes return at once, which the port's timeout loops depend on.
  // O_NOCTTY keeps the line from becoming the process's controlling terminal.
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    *error = std::string("no pseudo-terminal: ") + std::strerror(errno);
    if (master >= 0) close(master);
    return nullptr;
  }
  char path[128];
  if (ptsname_r(master, path, sizeof(path)) != 0) {
    *error = std::string("no pseudo-terminal name: ") + std::strerror(errno);
    // Closed only after the message is built, because close may change errno.
    close(master);
    return nullptr;
  }
  int terminal = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  termios raw{};
  if (terminal < 0 || tcgetattr(terminal, &raw) != 0) {
    *error = std::string("cannot open ") + path + ": " + std::strerror(errno);
    if (terminal >= 0) close(terminal);
    close(master);
    return nullptr;
  }
  // Without raw mode the terminal side would echo the firmware's output back to it as input and
  // translate line ends.
  cfmakeraw(&raw);
  tcsetattr(terminal, TCSANOW, &raw);
  *name = path;
  return std::make_unique<PtyLine>(master, terminal);
}

}  // namespace host::serial
