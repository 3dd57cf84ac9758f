"""The real pellow binary in a real terminal: a tmux pane on a private server, read back with
capture-pane -e into a grid of cells with their colours, plus the run's exit status and the
terminal settings (stty -g) before it, to be compared with what the run leaves."""

import os
import re
import shlex
import shutil
import subprocess
import tempfile

from polling import poll_until
import process

SGR = re.compile(r"\x1b\[([0-9;:]*)m")


class Cell:
    __slots__ = ("char", "fg", "bg", "bold", "blink")

    def __init__(self, char=" ", fg=None, bg=None, bold=False, blink=False):
        self.char, self.fg, self.bg, self.bold, self.blink = char, fg, bg, bold, blink

    def __repr__(self):
        return f"Cell({self.char!r}, fg={self.fg}, bg={self.bg}, bold={self.bold})"


def _apply_sgr(params, state):
    codes = [int(p) if p else 0 for p in re.split("[;:]", params)] if params else [0]
    i = 0
    while i < len(codes):
        c = codes[i]
        if c == 0:
            state.update(fg=None, bg=None, bold=False, blink=False)
        elif c == 1:
            state["bold"] = True
        elif c == 22:
            state["bold"] = False
        elif c == 5:
            state["blink"] = True
        elif c == 25:
            state["blink"] = False
        elif 30 <= c <= 37:
            state["fg"] = ("ansi", c - 30)
        elif 90 <= c <= 97:
            state["fg"] = ("ansi", c - 90 + 8)
        elif c == 39:
            state["fg"] = None
        elif 40 <= c <= 47:
            state["bg"] = ("ansi", c - 40)
        elif 100 <= c <= 107:
            state["bg"] = ("ansi", c - 100 + 8)
        elif c == 49:
            state["bg"] = None
        elif c in (38, 48) and i + 1 < len(codes):
            key = "fg" if c == 38 else "bg"
            if codes[i + 1] == 2 and i + 4 < len(codes):
                state[key] = ("rgb", tuple(codes[i + 2:i + 5]))
                i += 4
            elif codes[i + 1] == 5 and i + 2 < len(codes):
                n = codes[i + 2]
                state[key] = ("ansi", n) if n < 16 else ("256", n)
                i += 2
        i += 1


def parse_capture(text, width):
    """Turns capture-pane -e output into rows of Cells (rows and columns from 0)."""
    rows = []
    # capture-pane carries the rendition over from one line to the next.
    state = dict(fg=None, bg=None, bold=False, blink=False)
    for line in text.split("\n"):
        row = []
        pos = 0
        for m in SGR.finditer(line):
            for ch in line[pos:m.start()]:
                row.append(Cell(ch, **state))
            _apply_sgr(m.group(1), state)
            pos = m.end()
        for ch in line[pos:]:
            row.append(Cell(ch, **state))
        row += [Cell() for _ in range(width - len(row))]
        rows.append(row[:width])
    return rows


class Pane:
    """One run of a command in a fresh tmux server with a pane of the given size. The server, its
    socket, the pane's home and what its shells would keep (HISTFILE) are the pane's own, all in
    its scratch folder, gone when the pane is closed."""

    def __init__(self, width=80, height=25):
        self.width, self.height = width, height
        self.scratch = tempfile.mkdtemp(prefix="pellow-e2e-")
        self.socket = os.path.join(self.scratch, "tmux")
        self.home = os.path.join(self.scratch, "home")
        os.mkdir(self.home)
        self.server_env = dict(os.environ, HOME=self.home, HISTFILE="/dev/null")
        self.server_env.pop("TMUX", None)
        self._tty = None

    def tmux(self, *args, check=True):
        return subprocess.run(["tmux", "-S", self.socket, "-f", "/dev/null", *args],
                              capture_output=True, text=True, check=check, env=self.server_env)

    def start(self, argv, cwd, env=None, stdout_file=None, then="", stdin_file=None):
        """Starts argv in the pane inside a shell that records stty before it, and the
        exit status, then runs the shell commands `then`. Keeps the pane open afterwards so that
        it can be read."""
        env_words = " ".join(f"{k}={shlex.quote(v)}" for k, v in (env or {}).items())
        run = " ".join(shlex.quote(a) for a in argv)
        if stdout_file:
            run += f" > {shlex.quote(stdout_file)}"
        if stdin_file:
            run += f" < {shlex.quote(stdin_file)}"
        s = shlex.quote(self.scratch)
        script = (f"cd {shlex.quote(cwd)} && stty -g > {s}/stty.before; "
                  f"env {env_words} {run}; echo $? > {s}/status.tmp; "
                  f"{then} mv {s}/status.tmp {s}/status; exec sleep 3600")
        self.tmux("new-session", "-d", "-x", str(self.width), "-y", str(self.height),
                  "-s", "run", "sh", "-c", script)
        # The pane's size must not follow a client: there is none, but keep it fixed anyway.
        self.tmux("set-option", "-t", "run", "window-size", "manual", check=False)

    def pid(self):
        """The pid of the program in the pane (the shell's child)."""
        shell = self.tmux("display", "-p", "-t", "run", "#{pane_pid}").stdout.strip()
        out = subprocess.run(["pgrep", "-P", shell], capture_output=True, text=True).stdout
        pids = [int(p) for p in out.split()]
        return pids[0] if pids else None

    def wait_for_pid(self, name="pellow", timeout=10):
        def started():
            pid = self.pid()
            return pid if pid is not None and process.comm(pid) == name else None

        pid = poll_until(started, timeout, 0.02)
        if pid is None:
            raise AssertionError(f"{name} did not start")
        return pid

    def send_keys(self, *keys):
        self.tmux("send-keys", "-t", "run", *keys)

    def wait_exit(self, timeout=60):
        """Waits for the run to end; returns its exit status."""
        path = os.path.join(self.scratch, "status")
        if not poll_until(lambda: os.path.exists(path), timeout, 0.05):
            raise AssertionError(f"the run did not end within {timeout} s")
        return int(self.read("status").strip())

    def read(self, name):
        with open(os.path.join(self.scratch, name), "rb") as f:
            return f.read()

    def tty(self):
        """The pane's terminal device (its name, looked up once)."""
        if self._tty is None:
            self._tty = self.tmux("display", "-p", "-t", "run", "#{pane_tty}").stdout.strip()
        return self._tty

    def tty_settings(self):
        """The terminal's settings now, as stty -g gives them."""
        return subprocess.run(["stty", "-g", "-F", self.tty()], capture_output=True).stdout

    def changes_left(self):
        """What the run has left changed in its terminal, now: [] when the settings are those the
        shell recorded before the run and the cursor is shown. After the run, or while it is
        stopped and the terminal is meant to be given back."""
        changes = []
        if self.tty_settings() != self.read("stty.before"):
            changes.append("terminal settings changed")
        if not self.cursor_visible():
            changes.append("cursor left hidden")
        return changes

    def cells(self):
        text = self.tmux("capture-pane", "-p", "-e", "-N", "-t", "run").stdout
        return parse_capture(text, self.width)

    def text_rows(self):
        text = self.tmux("capture-pane", "-p", "-t", "run").stdout
        return (text.split("\n") + [""] * self.height)[:self.height]

    def cursor(self):
        """(row, column), from 1."""
        out = self.tmux("display", "-p", "-t", "run", "#{cursor_y} #{cursor_x}").stdout.split()
        return int(out[0]) + 1, int(out[1]) + 1

    def cursor_visible(self):
        return self.tmux("display", "-p", "-t", "run", "#{cursor_flag}").stdout.strip() == "1"

    def resize(self, width, height):
        self.width, self.height = width, height
        self.tmux("resize-window", "-t", "run", "-x", str(width), "-y", str(height))

    def close(self):
        self.tmux("kill-server", check=False)

        # The pane's programs end on the hang-up the server's end gives them, and one may still
        # write into the scratch folder as it goes (a shell its history): remove it until it is
        # gone.
        def removed():
            shutil.rmtree(self.scratch, ignore_errors=True)
            return not os.path.exists(self.scratch)
        poll_until(removed, 5, 0.05)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
