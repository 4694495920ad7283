// efihost on a terminal (a pseudo-terminal the test holds): the window's size changes
// followed as text modes, and the terminal's mouse reports reaching the editor through
// the console's Simple Pointer once the terminal said it knows the mouse modes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class TerminalSession {
 public:
  TerminalSession(const fs::path &machine, unsigned short columns, unsigned short rows) {
    struct winsize size {};
    size.ws_col = columns;
    size.ws_row = rows;
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      setenv("TERM", "xterm", 1);
      execl(EFIHOST_PATH, EFIHOST_PATH, "--machine", machine.c_str(), SHELL_PATH, "-nostartup", "-nomap",
            "-noversion", static_cast<char *>(nullptr));
      _exit(127);
    }
  }
  ~TerminalSession() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  bool Started() const { return pid_ > 0; }

  // Reads until the output since the last wait holds Text (or 20 s pass).
  bool WaitFor(const std::string &text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      size_t at = seen_.find(text, from_);
      if (at != std::string::npos) {
        from_ = at + text.size();
        return true;
      }
      struct pollfd p {master_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buffer[4096];
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) return false;
      seen_.append(buffer, static_cast<size_t>(n));
    }
    return false;
  }
  void Type(const std::string &bytes) {
    ssize_t ignored = write(master_, bytes.data(), bytes.size());
    (void)ignored;
    // Keys one read apart, as a person types them.
    usleep(20000);
  }
  void Resize(unsigned short columns, unsigned short rows) {
    struct winsize size {};
    size.ws_col = columns;
    size.ws_row = rows;
    ioctl(master_, TIOCSWINSZ, &size);
  }
  int Wait() {
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      WaitFor("\x01never");  // drain what comes
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
    }
    return -1;
  }
  const std::string &Output() const { return seen_; }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  std::string seen_;
  size_t from_ = 0;
};

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/efihost-terminal-XXXXXX";
    top_ = mkdtemp(pattern);
    fs::create_directories(top_ / "fs0");
    std::ofstream(top_ / "machine.txt") << "console 100x30\nvolume " << (top_ / "fs0").string() << "\n";
  }
  void TearDown() override { fs::remove_all(top_); }
  fs::path top_;
};

TEST_F(TerminalTest, FollowsTheWindowAndItsMouse) {
  std::ofstream(top_ / "fs0" / "t.txt", std::ios::binary) << "abc\ndef\n";
  TerminalSession terminal(top_ / "machine.txt", 100, 30);
  ASSERT_TRUE(terminal.Started());
  // The console asks whether the terminal knows the mouse modes; this one does.
  ASSERT_TRUE(terminal.WaitFor("\x1b[?1000$p")) << terminal.Output();
  terminal.Type("\x1b[?1000;2$y");
  ASSERT_TRUE(terminal.WaitFor("Shell> ")) << terminal.Output();
  terminal.Type("mode\r");
  EXPECT_TRUE(terminal.WaitFor("Col   100 Row    30  *")) << terminal.Output();

  terminal.Resize(120, 40);
  usleep(100000);
  terminal.Type("mode\r");
  EXPECT_TRUE(terminal.WaitFor("Col   120 Row    40  *")) << terminal.Output();

  terminal.Type("fs0:\r");
  terminal.Type("edit t.txt\r");
  ASSERT_TRUE(terminal.WaitFor("Lines Read")) << terminal.Output();
  // Where the mouse is, then a click two cells right and one down of there.
  terminal.Type("\x1b[<35;1;2M");
  terminal.Type("\x1b[<0;3;3M");
  terminal.Type("\x1b[<0;3;3m");
  terminal.Type("!");
  terminal.Type("\x13");
  terminal.Type("\r");
  ASSERT_TRUE(terminal.WaitFor("Wrote")) << terminal.Output();
  terminal.Type("\x11");
  terminal.Type("reset -s\r");
  EXPECT_EQ(terminal.Wait(), 102);
  std::ifstream in(top_ / "fs0" / "t.txt", std::ios::binary);
  std::stringstream saved;
  saved << in.rdbuf();
  EXPECT_EQ(saved.str(), "abc\nde!f\n");
  // Mouse reporting was asked for, and switched off again at the end.
  EXPECT_NE(terminal.Output().find("\x1b[?1003h"), std::string::npos);
  EXPECT_NE(terminal.Output().find("\x1b[?1003l"), std::string::npos);
}

}  // namespace
