"""What of the machine the end-to-end tests must leave as they found it: ALSA's configuration
folders (no plugin's hook may join them), the sound servers' user units for every user and for
this one, the system's enabled units (a print scheduler's among them), the user's sound server
cookie and shell history, the accounts' files and their "-" backups (a test lends itself an
existing user rather than add one), the source tree's end-to-end folder (no __pycache__ may be
written into it), and the runtime folders a PulseAudio client makes in /tmp when it has no
XDG_RUNTIME_DIR (as a run started the way a board starts it has none, where the machine's ALSA
configuration has the pulse plugin's hook). (What else a test
leaves in /tmp is checked by run_isolated.py for each test, in the folder it gives the test for
temporary files, and on a fresh root, where nothing else runs, by scripts/fresh-debian-check.)

Usage: machine_state.py record FILE   (before the suite: writes the state into FILE)
       machine_state.py compare FILE  (after it: fails, naming each change, when the state
                                       differs from FILE's)
"""

import glob
import hashlib
import json
import os
import sys

# Folders compared whole: every file's contents (or link's target) under them.
WATCHED_FOLDERS = ["/etc/alsa", "/usr/share/alsa/alsa.conf.d", "/etc/systemd/user",
                   "~/.config/systemd/user", "/etc/systemd/system"]
ACCOUNT_FILES = ["/etc/passwd", "/etc/shadow", "/etc/group", "/etc/gshadow", "/etc/subuid",
                 "/etc/subgid"]
WATCHED_FILES = ["/etc/asound.conf", "~/.asoundrc", "~/.config/pulse/cookie", "~/.bash_history",
                 *ACCOUNT_FILES, *[path + "-" for path in ACCOUNT_FILES]]
# Compiled modules that a test run would write beside the tests' own.
SOURCE_CACHE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "__pycache__")
# Where a PulseAudio client without XDG_RUNTIME_DIR makes its runtime folder ("pulse-" and a random
# name), for a run started without TMPDIR.
CLIENT_RUNTIME_PARENT = "/tmp"


def describe(path):
    """What a file is: a link's target, a file's contents' digest, or None when absent."""
    if os.path.islink(path):
        return "-> " + os.readlink(path)
    try:
        with open(path, "rb") as f:
            return hashlib.sha256(f.read()).hexdigest()
    except FileNotFoundError:
        return None
    except OSError as error:
        return f"unreadable: {error.strerror}"


def state(home):
    found = {}
    for folder in WATCHED_FOLDERS:
        folder = folder.replace("~", home, 1)
        for root, dirs, files in os.walk(folder):
            for name in files + [d for d in dirs if os.path.islink(os.path.join(root, d))]:
                path = os.path.join(root, name)
                found[path] = describe(path)
    for path in WATCHED_FILES:
        path = path.replace("~", home, 1)
        found[path] = describe(path)
    for path in glob.glob(os.path.join(CLIENT_RUNTIME_PARENT, "pulse-*")):
        found[path] = "a client's runtime folder"
    if os.path.isdir(SOURCE_CACHE):
        found[SOURCE_CACHE] = "compiled modules in the source tree"
    return found


def changes(before, after):
    lines = []
    for path in sorted(set(before) | set(after)):
        if before.get(path) != after.get(path):
            was, now = before.get(path), after.get(path)
            what = "added" if was is None else "removed" if now is None else "changed"
            lines.append(f"{what}: {path}")
    return lines


def main(argv):
    if len(argv) != 2 or argv[0] not in ("record", "compare"):
        print(__doc__, file=sys.stderr)
        return 2
    home = os.path.expanduser("~")
    if argv[0] == "record":
        with open(argv[1], "w") as f:
            json.dump(state(home), f)
        return 0
    with open(argv[1]) as f:
        before = json.load(f)
    lines = changes(before, state(home))
    for line in lines:
        print(line)
    if lines:
        print("the tests changed the machine")
        return 1
    print("the machine is as the tests found it")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
