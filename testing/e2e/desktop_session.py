"""A private desktop session for the notice tests: a session bus of its own (dbus-daemon on a
socket `bus` in a scratch folder, which is the session's runtime directory), a notification daemon
on it (dunst, drawing on a private Xvfb screen), and a bus monitor that keeps every Notify call
made on it. Nothing of the machine's own takes part: no user's bus, no display, no file outside
the scratch folder (the X server listens on an abstract socket only)."""

import json
import os
import shutil
import signal
import subprocess
import tempfile

from polling import poll_until

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""
# Low urgency shown for 77 s, a figure no other urgency has: the history tells the urgency.
DUNST_CONFIG = "[global]\n[urgency_low]\ntimeout = 77\n"
LOW_URGENCY_TIMEOUT_US = 77_000_000


def missing():
    """What this machine lacks for a desktop session, or None."""
    for tool in ("dbus-daemon", "dbus-monitor", "dunst", "dunstctl", "Xvfb"):
        if shutil.which(tool) is None:
            return f"{tool} is not installed"
    return None


class DesktopSession:
    def __init__(self, runtime_dir=None, user=None):
        """The session's runtime directory is `runtime_dir` (one of its own when None), emptied
        afterwards but left in place; `user` (uid, gid) runs its bus and daemon, as a login
        session of that user does."""
        self.own_dir = runtime_dir is None
        self.runtime_dir = runtime_dir or tempfile.mkdtemp(prefix="pellow-desktop-")
        self.user = user
        self.socket = os.path.join(self.runtime_dir, "bus")
        self.address = f"unix:path={self.socket}"
        self.processes = []
        self.seen_ids = set()
        try:
            self._start()
        except BaseException:
            self.close()
            raise

    def _as_user(self):
        if self.user:
            os.setgroups([])
            os.setgid(self.user[1])
            os.setuid(self.user[0])

    def _spawn(self, argv, env=None, **kwargs):
        kwargs.setdefault("stdout", subprocess.DEVNULL)
        if self.user:
            kwargs["preexec_fn"] = self._as_user
        process = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, **kwargs)
        self.processes.append(process)
        return process

    def _start(self):
        config = os.path.join(self.runtime_dir, "bus.conf")
        with open(config, "w") as f:
            f.write(BUS_CONFIG.format(socket=self.socket))
        for path in (config,):
            if self.user:
                os.chown(path, *self.user)
        self.bus = self._spawn(["dbus-daemon", f"--config-file={config}", "--nofork",
                                "--nopidfile"])
        if not poll_until(lambda: os.path.exists(self.socket), 10, 0.02):
            raise RuntimeError("the session bus did not start")
        display_r, display_w = os.pipe()
        self._spawn(["Xvfb", "-displayfd", str(display_w), "-nolisten", "tcp", "-nolisten",
                     "unix"], pass_fds=(display_w,))
        os.close(display_w)
        with os.fdopen(display_r) as f:
            display = f.readline().strip()
        if not display:
            raise RuntimeError("the X server did not start")
        dunstrc = os.path.join(self.runtime_dir, "dunstrc")
        with open(dunstrc, "w") as f:
            f.write(DUNST_CONFIG)
        if self.user:
            os.chown(dunstrc, *self.user)
        env = self.client_env(DISPLAY=f":{display}")
        self.daemon = self._spawn(["dunst", "-config", dunstrc], env=env)
        # The monitor's first lines tell that it is listening.
        self.monitor_path = os.path.join(self.runtime_dir, "monitor.txt")
        with open(self.monitor_path, "wb") as out:
            self._spawn(["dbus-monitor", "--address", self.address,
                         "interface='org.freedesktop.Notifications',member='Notify'"],
                        stdout=out)
        if not poll_until(lambda: self.dunstctl("is-paused") is not None
                          and os.path.getsize(self.monitor_path) > 0, 10, 0.05):
            raise RuntimeError("the notification daemon or the monitor did not start")

    def client_env(self, **extra):
        """The environment of a client of this session, with HOME in the scratch folder."""
        return dict(PATH=os.environ["PATH"], HOME=self.runtime_dir, XDG_RUNTIME_DIR=self.runtime_dir,
                    XDG_CONFIG_HOME=self.runtime_dir, DBUS_SESSION_BUS_ADDRESS=self.address,
                    **extra)

    def dunstctl(self, *args):
        """What dunstctl printed, or None when it failed."""
        result = subprocess.run(["dunstctl", *args], env=self.client_env(), capture_output=True,
                                text=True, timeout=10,
                                preexec_fn=self._as_user if self.user else None)
        return result.stdout if result.returncode == 0 else None

    def newly_shown(self):
        """The notices the daemon showed since the last call, oldest first, each a dict of its
        fields: closes those on the screen first, so that the history holds them all."""
        self.dunstctl("close-all")
        history = poll_until(lambda: self.dunstctl("history"), 5, 0.05)
        notices = [{key: value["data"] for key, value in notice.items()}
                   for notice in json.loads(history)["data"][0]]
        new = sorted((n for n in notices if n["id"] not in self.seen_ids), key=lambda n: n["id"])
        self.seen_ids.update(n["id"] for n in new)
        return new

    def notify_calls(self):
        """The Notify calls seen on the bus, each the monitor's lines of its arguments."""
        with open(self.monitor_path, errors="replace") as f:
            text = f.read()
        return [call.split("\n", 1)[1] for call in text.split("method call ")[1:]
                if "member=Notify" in call.split("\n", 1)[0]]

    def freeze_daemon(self):
        os.kill(self.daemon.pid, signal.SIGSTOP)

    def freeze_bus(self):
        os.kill(self.bus.pid, signal.SIGSTOP)

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.send_signal(signal.SIGCONT)
                process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        if self.own_dir:
            shutil.rmtree(self.runtime_dir, ignore_errors=True)
        else:
            for entry in os.listdir(self.runtime_dir):
                path = os.path.join(self.runtime_dir, entry)
                shutil.rmtree(path, True) if os.path.isdir(path) else os.remove(path)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
