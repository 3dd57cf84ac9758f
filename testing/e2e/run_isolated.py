"""Runs one end-to-end test script as the suite runs it: with a home, a configuration folder, a
runtime folder and a folder for temporary files of its own, all in one scratch folder that is
removed afterwards. Whatever the test or a program it starts keeps there (a sound server's
cookie, a shell's history, a tmux socket) is never the user's own, and the scripts run side by
side without meeting.

A test must remove what it made: a script that passes but leaves anything in its folder for
temporary files fails, naming what it left.

Usage: run_isolated.py SCRIPT [ARGUMENT...]; exits with the script's status."""

import os
import shutil
import subprocess
import sys
import tempfile

# How a session says that it has no bus.
NO_SESSION_BUS = "disabled:"


def isolated_env(scratch):
    """The environment of a test whose own folders are in `scratch`."""
    folders = {"HOME": "home", "XDG_CONFIG_HOME": "home/.config", "XDG_RUNTIME_DIR": "runtime",
               "TMPDIR": "tmp"}
    # No compiled modules written beside the tests, in the source tree.
    env = dict(os.environ, HISTFILE="/dev/null", PYTHONDONTWRITEBYTECODE="1")
    for variable, name in folders.items():
        path = os.path.join(scratch, name)
        os.makedirs(path, exist_ok=True)
        env[variable] = path
    os.chmod(env["XDG_RUNTIME_DIR"], 0o700)
    # The folders a test makes for a user of its own are reached through these.
    os.chmod(scratch, 0o755)
    os.chmod(env["TMPDIR"], 0o755)
    for variable in ("TMUX", "TMUX_TMPDIR", "PULSE_SERVER", "PULSE_COOKIE", "PULSE_RUNTIME_PATH",
                     "PIPEWIRE_REMOTE", "DISPLAY", "WAYLAND_DISPLAY", "ALSA_CONFIG_PATH"):
        env.pop(variable, None)
    # No session bus: a run under test never sends a notice to the user's desktop. A test of the
    # notice names a bus of its own.
    env["DBUS_SESSION_BUS_ADDRESS"] = NO_SESSION_BUS
    return env


def main(argv):
    scratch = tempfile.mkdtemp(prefix="pellow-e2e-run-")
    try:
        env = isolated_env(scratch)
        status = subprocess.run([sys.executable, *argv], env=env).returncode
        left = sorted(os.listdir(env["TMPDIR"]))
        if status == 0 and left:
            print(f"the test left behind: {', '.join(left)}")
            return 1
        return status
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
