"""The system log of one run, read by the test: the run goes into a private mount namespace whose
/dev is a fresh tmpfs holding the machine's /dev/null (ALSA's null device opens it) and a /dev/log
that leads to a datagram socket of the test's own, so that its lines are read here whatever log
daemon the machine has. The socket that stands in for the system log, the line syslog(3) sends
and the private mount namespace are the tests' one way of reading a run's log."""

import os
import re
import shutil
import socket
import subprocess
import threading
import time

from run_isolated import NO_SESSION_BUS

# A line as syslog(3) sends it: facility user, level notice, ident pellow with its pid.
NOTICE_LINE = re.compile(r"<13>[A-Z][a-z]{2} [ 0-9]\d \d\d:\d\d:\d\d pellow\[(\d+)\]: (.*)")
# $0 is the log socket; the rest is the command.
PRIVATE_DEV = ('touch "$0.null" && mount --bind /dev/null "$0.null" && '
               'mount -t tmpfs pellow-dev /dev && touch /dev/null && mount --bind "$0.null" /dev/null '
               '&& ln -s "$0" /dev/log && exec "$@"')


def unshare_prefix():
    """unshare with a private mount namespace; root maps itself, anyone else through a user
    namespace."""
    return ["unshare", "-m"] if os.geteuid() == 0 else ["unshare", "-r", "-m"]


def private_dev_works():
    if shutil.which("unshare") is None:
        return False, "unshare is not installed"
    probe = subprocess.run(unshare_prefix() + ["sh", "-c", "mount -t tmpfs pellow-dev /dev"],
                           capture_output=True, text=True)
    return probe.returncode == 0, probe.stderr.strip()


class LogSocket:
    """A datagram socket standing in for the system log at `path`; `listening=False` leaves the
    socket file behind with nobody reading it, as a log daemon that has died does."""

    def __init__(self, path, listening=True):
        self.path = path
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        self.sock.bind(path)
        if not listening:
            self.sock.close()

    def lines(self):
        self.sock.setblocking(False)
        received = []
        while True:
            try:
                received.append(self.sock.recv(4096).decode())
            except BlockingIOError:
                return received

    def close(self):
        self.sock.close()


class PrivateLog:
    """A log socket at `folder`/log; `argv(command)` runs the command with it as /dev/log."""

    def __init__(self, folder):
        self.socket = LogSocket(os.path.join(folder, "log"))

    def argv(self, command):
        return unshare_prefix() + ["sh", "-c", PRIVATE_DEV, self.socket.path, *command]

    def lines(self):
        """The messages logged so far, without their syslog header."""
        return [NOTICE_LINE.fullmatch(line).group(2) for line in self.socket.lines()]

    def close(self):
        self.socket.close()
        for path in (self.socket.path, self.socket.path + ".null"):
            if os.path.exists(path):
                os.remove(path)


def run_as_hook(scratch, folder, variables, binary, during=None, as_user=None, bus=False,
                stdout=subprocess.DEVNULL):
    """Runs `binary` in `folder` as a board's hook starts it (a session of its own, standard
    streams on /dev/null, an environment of `variables` alone), with its log kept in `scratch`;
    `during` runs beside it; `as_user` (uid, gid): as that user; `bus`: the run looks for a
    session bus as a hook's run does, else it is told that there is none, so that it never
    reaches the desktop of the user the tests run as; `stdout`: where standard output leads
    instead (a descriptor: a terminal the screen is drawn on, /dev/full, a pipe). Returns the
    exit status, the run's length in seconds and its log lines."""
    if not bus:
        variables = dict(variables, DBUS_SESSION_BUS_ADDRESS=NO_SESSION_BUS)
    log = PrivateLog(scratch)
    try:
        user = []
        if as_user:
            os.chmod(log.socket.path, 0o777)  # the user's run may send to it
            user = ["setpriv", f"--reuid={as_user[0]}", f"--regid={as_user[1]}", "--clear-groups"]
        argv = log.argv([*user, "setsid", "-w", "env", "-i",
                         *[f"{k}={v}" for k, v in variables.items()], binary])
        helper = threading.Thread(target=during) if during else None
        started_s = time.monotonic()
        run = subprocess.Popen(argv, cwd=folder, stdin=subprocess.DEVNULL, stdout=stdout,
                               stderr=subprocess.DEVNULL, start_new_session=True)
        if helper:
            helper.start()
        status = run.wait(60)
        run_s = time.monotonic() - started_s
        if helper:
            helper.join()
        return status, run_s, log.lines()
    finally:
        log.close()
