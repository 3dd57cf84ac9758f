"""The run as /proc shows it from outside: its pid (written by a wrapper just before the exec),
its state, its signal dispositions, its CPU time, the files it holds open and how far it has
read them. Linux only, as the program is."""

import os

from polling import poll_until

# Writes the shell's pid into the file $1, then becomes the program $0 (same pid).
PID_WRAPPER = 'echo $$ > "$1"; exec "$0"'


def wrapped(binary, pid_file, limits="", redirect=""):
    """argv that runs `binary` with its pid written to `pid_file`; `limits` are shell commands
    run first (e.g. "ulimit -c 0;"), `redirect` the program's redirections (e.g. ">&-")."""
    return ["sh", "-c", f"{limits}{PID_WRAPPER} {redirect}", binary, pid_file]


def comm(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return ""


def wait_for_exec(pid_file, name="pellow", timeout=10):
    """The pid from `pid_file`, once that process runs `name`, or once it has already ended (a
    run that fails at once may be over before it is seen; its exit status tells the rest)."""
    def started():
        try:
            with open(pid_file) as f:
                pid = int(f.read().strip() or 0)
        except (OSError, ValueError):
            pid = 0
        return pid if pid and (comm(pid) == name or not os.path.exists(f"/proc/{pid}")) else 0

    pid = poll_until(started, timeout, 0.0005)
    if not pid:
        raise AssertionError(f"{name} did not start")
    return pid


def pellow_in(folder):
    """The pids of pellow processes whose current directory is `folder`."""
    pids = []
    for entry in os.listdir("/proc"):
        try:
            if (entry.isdigit() and os.readlink(f"/proc/{entry}/cwd") == folder
                    and comm(entry) == "pellow"):
                pids.append(int(entry))
        except OSError:
            pass
    return pids


def alive(pid):
    """True while the process exists and is not a zombie."""
    return state(pid) not in ("", "Z", "X")


def state(pid):
    """The one-letter state (R, S, T, Z ...), "" when the process is gone."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except (OSError, IndexError):
        return ""


def wait_for_state(pid, wanted, timeout=5):
    return bool(poll_until(lambda: state(pid) == wanted, timeout, 0.01))


def cpu_s(pid):
    """User and system CPU time so far, in seconds."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def signal_mask(pid, field):
    """The set of signal numbers in a /proc status mask: SigCgt (caught), SigIgn, SigBlk."""
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith(field + ":"):
                    bits = int(line.split()[1], 16)
                    return {n for n in range(1, 65) if bits >> (n - 1) & 1}
    except OSError:
        pass
    return set()


def wait_for_disposition(pid, signal_number, field="SigCgt", timeout=10):
    """Busy-waits, as tightly as Python can, until the signal is in the process's mask `field`
    (SigCgt: it has a handler; SigIgn: it is ignored): the earliest moment at which sending it
    tests the program rather than the default action."""
    if not poll_until(lambda: signal_number in signal_mask(pid, field), timeout, 0):
        raise AssertionError(f"signal {signal_number} never taken over")


def open_position(pid, path, deleted_too=False):
    """How far the process has read the open file `path`; None when it does not hold it open.
    With `deleted_too`, also the file that was `path` before it was removed or renamed over."""
    names = (path, path + " (deleted)") if deleted_too else (path,)
    fd_dir = f"/proc/{pid}/fd"
    try:
        fds = os.listdir(fd_dir)
    except OSError:
        return None
    for fd in fds:
        try:
            if os.readlink(os.path.join(fd_dir, fd)) not in names:
                continue
            with open(f"/proc/{pid}/fdinfo/{fd}") as f:
                for line in f:
                    if line.startswith("pos:"):
                        return int(line.split()[1])
        except OSError:
            continue
    return None


def wait_for_read_to_begin(pid, path, timeout=10):
    position = poll_until(lambda: open_position(pid, path), timeout, 0.002)
    if not position:
        raise AssertionError(f"{path} was never read")
    return position
