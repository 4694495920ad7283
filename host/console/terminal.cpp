#include "terminal.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace host::console {
namespace {

// How long a lone ESC waits for the rest of a sequence.
constexpr uint64_t kEscapeWaitMs = 50;

// What restoring needs, kept where signal handlers can reach it.
struct termios gSavedTermios;
volatile sig_atomic_t gRawActive = 0;
volatile sig_atomic_t gResized = 0;
bool gOpen = false;
bool gHandlersInstalled = false;

constexpr int kFatalSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGPIPE};

// Only async-signal-safe calls: it runs from signal handlers too.
void Restore() {
  if (!gRawActive) return;
  gRawActive = 0;
  static const char kReset[] = "\x1b[?1003l\x1b[?1006l\x1b[?1000l\x1b[0m\x1b[?25h\x1b[?7h\r\n";
  ssize_t ignored = write(STDOUT_FILENO, kReset, sizeof kReset - 1);
  (void)ignored;
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &gSavedTermios);
}

void OnFatalSignal(int signal_number) {
  Restore();
  // The handler was installed with SA_RESETHAND: raising again ends the process the
  // way the signal would have.
  raise(signal_number);
}

void OnWindowChange(int) { gResized = 1; }

void InstallHandlers() {
  if (gHandlersInstalled) return;
  gHandlersInstalled = true;
  struct sigaction resize {};
  resize.sa_handler = OnWindowChange;
  sigemptyset(&resize.sa_mask);
  resize.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &resize, nullptr);
  std::atexit(Restore);
  for (int s : kFatalSignals) {
    struct sigaction action {};
    action.sa_handler = OnFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigaction(s, &action, nullptr);
  }
}

uint64_t MonotonicMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

void WriteAll(const std::string &bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

std::unique_ptr<Terminal> Terminal::Open(std::string *error) {
  if (gOpen) {
    *error = "the terminal is already in use by another console";
    return nullptr;
  }
  std::unique_ptr<Terminal> terminal(new Terminal);
  gOpen = true;
  struct winsize size {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    terminal->columns_ = size.ws_col;
    terminal->rows_ = size.ws_row;
  }
  // Input that is no terminal (a pipe, a file) is read as it is.
  if (tcgetattr(STDIN_FILENO, &gSavedTermios) == 0) {
    InstallHandlers();
    struct termios raw = gSavedTermios;
    cfmakeraw(&raw);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) == 0) gRawActive = 1;
  }
  // No automatic wrap: the renderer places every cell itself.
  WriteAll("\x1b[?7l");
  // Mouse reports of every movement, in the SGR form; then the question whether the
  // terminal knows them (its answer comes in with the keys).
  if (gRawActive && isatty(STDOUT_FILENO)) WriteAll("\x1b[?1000h\x1b[?1003h\x1b[?1006h\x1b[?1000$p");
  return terminal;
}

Terminal::~Terminal() {
  Restore();
  gOpen = false;
}

void Terminal::Show(const Screen &screen) { WriteAll(renderer_.Update(screen)); }

bool Terminal::TakeResize() {
  if (!gResized) return false;
  gResized = 0;
  struct winsize size {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return false;
  columns_ = size.ws_col;
  rows_ = size.ws_row;
  // The terminal rearranged what it showed: every cell is drawn again.
  renderer_ = TerminalRenderer();
  return true;
}

std::vector<MouseReport> Terminal::TakeMouse() {
  std::vector<MouseReport> moves = decoder_.TakeMouseReports();
  for (MouseReport &report : moves) {
    const MouseReport at = report;
    // The first report only tells where the mouse is.
    report.column = mouse_seen_ ? at.column - last_mouse_.column : 0;
    report.row = mouse_seen_ ? at.row - last_mouse_.row : 0;
    last_mouse_ = at;
    mouse_seen_ = true;
  }
  return moves;
}

void Terminal::ReadKeys(std::vector<EFI_KEY_DATA> *keys) {
  const uint64_t now = MonotonicMs();
  while (!input_ended_) {
    struct pollfd p {STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0 || (p.revents & (POLLIN | POLLHUP)) == 0) break;
    uint8_t buffer[256];
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      input_ended_ = n == 0;  // after POLLIN, nothing to read means the end of input
      break;
    }
    decoder_.Feed(buffer, static_cast<size_t>(n), keys);
    last_byte_ms_ = now;
  }
  if (decoder_.Waiting() && now - last_byte_ms_ >= kEscapeWaitMs) decoder_.Timeout(keys);
}

}  // namespace host::console
