#include "system/terminal_modes_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <stddef.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "testing/child_process.h"
#include "testing/pseudo_terminal.h"

namespace pellow {
namespace {

// Runs `check` in a child process that has the pseudo-terminal as its controlling terminal, in
// its foreground process group, with standard input on `stdin_path`; the child's exit status
// is what `check` returns (0 for success), so that the test process's own terminal and
// standard input are never touched.
int InSessionOf(const testing::PseudoTerminal& terminal, const char* stdin_path,
                const std::function<int()>& check) {
  return testing::RunInChild([&] {
    setsid();
    const int controlling = open(terminal.path().c_str(), O_RDWR);  // the first open takes it
    if (controlling < 0 || ioctl(controlling, TIOCSCTTY, 0) != 0) return 90;
    const int input = open(stdin_path, O_RDONLY);
    if (input < 0 || dup2(input, STDIN_FILENO) < 0) return 91;
    return check();
  });
}

int AccessOf(int fd) {
  return fcntl(fd, F_GETFL) & O_ACCMODE;
}

TEST(ForegroundKeyboardTest, StandardInputOrElseTheScreensTerminalInTheForeground) {
  testing::PseudoTerminal terminal;
  ASSERT_FALSE(terminal.path().empty());
  const char* tty = terminal.path().c_str();
  struct Case {
    const char* name;
    const char* stdin_path;
    std::function<int()> check;  // 0: as expected
  };
  const std::vector<Case> cases = {
      {"standard input is the terminal", tty,
       [] { return ForegroundKeyboard(-1).fd() == STDIN_FILENO ? 0 : 1; }},
      {"standard input redirected: the screen's terminal, read through its descriptor", "/dev/null",
       [tty] {
         const int screen = open(tty, O_RDWR);
         return ForegroundKeyboard(screen).fd() == screen ? 0 : 1;
       }},
      {"standard input redirected, the screen's terminal open for writing only: opened anew",
       "/dev/null",
       [tty] {
         const int screen = open(tty, O_WRONLY);
         const KeyboardTerminal keyboard = ForegroundKeyboard(screen);
         if (keyboard.fd() < 0 || keyboard.fd() == screen) return 1;
         return isatty(keyboard.fd()) && AccessOf(keyboard.fd()) == O_RDONLY ? 0 : 2;
       }},
      {"standard input redirected and no screen: none", "/dev/null",
       [] { return ForegroundKeyboard(-1).fd() == -1 ? 0 : 1; }},
      {"standard input redirected, the screen a file: none", "/dev/null",
       [] {
         const int screen = open("/dev/null", O_RDWR);
         return ForegroundKeyboard(screen).fd() == -1 ? 0 : 1;
       }},
      {"in the background: neither standard input nor the screen", tty,
       [tty] {
         if (setpgid(0, 0) != 0) return 2;  // a process group of its own, not the foreground
         const int screen = open(tty, O_RDWR);
         return ForegroundKeyboard(screen).fd() == -1 ? 0 : 1;
       }},
  };
  for (const Case& c : cases) {
    // In the background case the child must not be the session's leader to change its group.
    const std::function<int()> check = [&c] { return testing::RunInChild(c.check); };
    EXPECT_EQ(InSessionOf(terminal, c.stdin_path, check), 0) << c.name;
  }
}

// The modes of a pseudo-terminal before the run, during it and after it, as TerminalModes sets
// them in a child process that began a new session (`as_job` false: no shell's job) or that is a
// job of its own in it, as a job-control shell starts one.
struct ModesTaken {
  struct termios before, run, after;
  bool active;
};

bool TakeModes(const testing::PseudoTerminal& terminal, bool as_job, ModesTaken& taken) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  const int started = testing::RunInChild([&] {
    setsid();
    if (as_job && fork() != 0) return 0;  // the grandchild: not the session's first process
    if (as_job) setpgid(0, 0);
    ModesTaken seen = {};
    const int fd = open(terminal.path().c_str(), O_RDWR | O_NOCTTY);
    tcgetattr(fd, &seen.before);
    {
      TerminalModes modes(fd);
      seen.active = modes.active();
      tcgetattr(fd, &seen.run);
    }
    tcgetattr(fd, &seen.after);
    return write(fds[1], &seen, sizeof seen) == sizeof seen ? 0 : 1;
  });
  close(fds[1]);  // the read below ends when the one that takes the modes has written or gone
  const bool read_all = started == 0 && read(fds[0], &taken, sizeof taken) == sizeof taken;
  close(fds[0]);
  return read_all;
}

TEST(TerminalModesTest, KeysArriveAsBytesButASuspendKeyStopsAJobAndTheModesComeBack) {
  testing::PseudoTerminal terminal;
  ASSERT_FALSE(terminal.path().empty());
  for (const bool as_job : {true, false}) {
    const char* name = as_job ? "a shell's job" : "the session's first process group";
    ModesTaken taken;
    ASSERT_TRUE(TakeModes(terminal, as_job, taken)) << name;
    EXPECT_TRUE(taken.active) << name;
    const struct termios& run = taken.run;
    EXPECT_EQ(run.c_lflag & (ECHO | ICANON | IEXTEN), 0u) << name;
    EXPECT_EQ(run.c_iflag & (IXON | IXOFF), 0u) << name << ": Ctrl-S would be the terminal's";
    EXPECT_EQ(run.c_cc[VMIN], 1) << name;
    if (as_job) {
      // Signals from the keyboard for the suspend key alone.
      EXPECT_NE(run.c_lflag & ISIG, 0u) << name << ": the suspend key would be a byte";
      EXPECT_EQ(run.c_cc[VSUSP], taken.before.c_cc[VSUSP]) << name;
      EXPECT_EQ(run.c_cc[VINTR], _POSIX_VDISABLE) << name << ": Ctrl-C would be a SIGINT";
      EXPECT_EQ(run.c_cc[VQUIT], _POSIX_VDISABLE) << name << ": Ctrl-\\ would be a SIGQUIT";
    } else {
      EXPECT_EQ(run.c_lflag & ISIG, 0u) << name << ": a stop nothing would continue";
    }
    EXPECT_EQ(taken.after.c_lflag, taken.before.c_lflag) << name;
    EXPECT_EQ(taken.after.c_iflag, taken.before.c_iflag) << name;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(taken.after.c_cc), NCCS),
              std::string(reinterpret_cast<const char*>(taken.before.c_cc), NCCS))
        << name;
  }

  const int file = open("/dev/null", O_RDONLY);
  EXPECT_FALSE(TerminalModes(file).active());
  close(file);
}

// Has the kernel refuse TIOCSTI to this process from now on, as a system with
// dev.tty.legacy_tiocsti=0 does to an unprivileged one; false when it cannot be set.
bool RefuseTypingBack() {
  struct sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_ioctl, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[1])),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, TIOCSTI, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EIO),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  struct sock_fprog program = {static_cast<unsigned short>(std::size(filter)), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// What TerminalModes::TypeBack leaves in the input of the pseudo-terminal, in a child whose
// controlling terminal it is, with `stty` applied to the terminal's modes before the run takes
// them over; "refused" when TypeBack says the system refused.
std::string TypedBack(const testing::PseudoTerminal& terminal, const char* stty,
                      const std::string& keys, bool refused) {
  int fds[2];
  if (pipe(fds) != 0) return "no pipe";
  const int status = InSessionOf(terminal, terminal.path().c_str(), [&] {
    if (stty != nullptr && system((std::string("stty ") + stty).c_str()) != 0) return 2;
    if (refused && !RefuseTypingBack()) return 3;
    std::string seen;
    {
      TerminalModes modes(STDIN_FILENO);
      if (!modes.TypeBack(keys)) seen = "refused";
      struct pollfd waiting = {STDIN_FILENO, POLLIN, 0};
      char bytes[256];
      while (poll(&waiting, 1, 0) > 0) {
        const ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
        if (got <= 0) break;
        seen.append(bytes, static_cast<size_t>(got));
      }
    }
    return write(fds[1], seen.data(), seen.size()) == static_cast<ssize_t>(seen.size()) ? 0 : 1;
  });
  close(fds[1]);
  std::string seen;
  char bytes[256];
  for (ssize_t got; (got = read(fds[0], bytes, sizeof bytes)) > 0;) seen.append(bytes, got);
  close(fds[0]);
  return status == 0 ? seen : "child failed: " + std::to_string(status);
}

TEST(TerminalModesTest, KeysTypedBackLeaveOutWhatWouldEndOrSignalTheNextReader) {
  testing::PseudoTerminal terminal;
  ASSERT_FALSE(terminal.path().empty());
  const struct {
    const char* name;
    const char* stty;
    std::string keys;
    std::string typed_back;
  } cases[] = {
      // Ctrl-D, Ctrl-C and Ctrl-\ are the terminal's end of file, interrupt and quit; the
      // suspend key Ctrl-Z, Enter, Backspace and Ctrl-U are typed-ahead text like the letters.
      {"the usual keys", nullptr, "ls\x04 -l\x03\x1c\x1a\x7f\x15\n", "ls -l\x1a\x7f\x15\n"},
      // The terminal's own keys, whatever they are: here end of file on Ctrl-X, none on Ctrl-D.
      {"other keys", "eof ^X intr undef",
       "a\x04"
       "b\x18"
       "c\x03",
       "a\x04"
       "bc\x03"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TypedBack(terminal, c.stty, c.keys, false), c.typed_back) << c.name;
  }
  // Where the system refuses, nothing at all is typed back and the caller is told.
  EXPECT_EQ(TypedBack(terminal, nullptr, "ls\n", true), "refused");
}

}  // namespace
}  // namespace pellow
