"""The real program on a pty of the test's own, without tmux: for what tmux cannot do, such as
hanging the terminal up, or giving it a size of the test's choice."""

import fcntl
import os
import pty
import select
import signal
import struct
import subprocess
import termios
import time

import board
from polling import poll_until
from sanitizer import SANITIZED
import sound


class PtyRun:
    """A run on a pty of the test's own, `columns` by `rows`: the program is its session leader
    with the pty as its controlling terminal (as a login is), so that closing the pty's master
    hangs it up. The sound goes to ALSA's file plugin, or to the device of `alsa_env`; `log`, a
    private_log.PrivateLog, keeps the run's log lines (its namespace's programs exec the run in
    the same process, so the run is still the session leader)."""

    def __init__(self, binary, scratch, folder, config, columns=80, rows=25,
                 block_hangup_signal=False, alsa_env=None, log=None):
        board.write_config(folder, config)
        self.capture = os.path.join(scratch, "capture.raw")
        env = dict(os.environ, TERM="xterm",
                   **(alsa_env or sound.capture_env(scratch, self.capture)), **SANITIZED)
        self.master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))

        def child_setup():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)
            if block_hangup_signal:
                # Only the terminal itself can then tell that it is gone.
                signal.pthread_sigmask(signal.SIG_BLOCK, [signal.SIGHUP])

        argv = log.argv([binary]) if log else [binary]
        self.child = subprocess.Popen(argv, cwd=folder, env=env, stdin=slave, stdout=slave,
                                      stderr=slave, preexec_fn=child_setup)
        os.close(slave)
        self.screen = b""

    def read_all(self, timeout=30):
        """Everything the run draws until it ends."""
        def ended():
            ready, _, _ = select.select([self.master], [], [], 0.05)
            if not ready:
                return self.child.poll() is not None
            try:
                data = os.read(self.master, 65536)
            except OSError:  # EIO: the program has ended and closed the pty
                return True
            self.screen += data
            return not data

        poll_until(ended, timeout, 0)  # the select is the wait
        return self.screen

    def read_until(self, text, timeout=10):
        def arrived():
            if text in self.screen:
                return True
            ready, _, _ = select.select([self.master], [], [], 0.05)
            if ready:
                self.screen += os.read(self.master, 65536)
            return text in self.screen

        if not poll_until(arrived, timeout, 0):
            raise AssertionError(f"{text!r} never came: {self.screen[-400:]!r}")

    def type(self, keys):
        os.write(self.master, keys)

    def user_break(self, stage, wait_s):
        """A Ctrl-C `wait_s` after `stage` (b"20%") is shown, then a key for the prompt, and the
        run to its end; returns when the stage was seen and when the break came (monotonic)."""
        self.read_until(stage, timeout=15)
        seen_at = time.monotonic()
        time.sleep(wait_s)
        broke_at = time.monotonic()
        os.kill(self.child.pid, signal.SIGINT)
        self.read_until(b"Hit any key", timeout=10)
        time.sleep(0.5)  # a key typed at once is taken as typed ahead
        self.type(b"y")
        self.read_all()
        return seen_at, broke_at

    def hang_up(self):
        os.close(self.master)
        self.master = None

    def close(self):
        if self.master is not None:
            os.close(self.master)
        if self.child.poll() is None:
            self.child.kill()
            self.child.wait()
