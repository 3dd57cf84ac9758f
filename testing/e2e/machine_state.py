"""What of the machine the end-to-end tests must leave as they found it: ALSA's configuration
folders (no plugin's hook may join them), the sound servers' user units for every user and for
this one, the user's sound server cookie and shell history, and the folders in /tmp that a tmux
server, a sound server's client or a test's scratch folder would leave there.

Usage: machine_state.py record FILE   (before the suite: writes the state into FILE)
       machine_state.py compare FILE  (after it: fails, naming each change, when the state
                                       differs from FILE's)
"""

import fnmatch
import hashlib
import json
import os
import sys

# Folders compared whole: every file's contents (or link's target) under them.
WATCHED_FOLDERS = ["/etc/alsa", "/usr/share/alsa/alsa.conf.d", "/etc/systemd/user",
                   "~/.config/systemd/user"]
WATCHED_FILES = ["/etc/asound.conf", "~/.asoundrc", "~/.config/pulse/cookie", "~/.bash_history"]
# Names in /tmp (and in this user's tmux folder there) that only a test leaves behind.
TMP_PATTERNS = ["pellow-*", "pulse-*", f"tmux-{os.getuid()}/pellow-*"]
# Scratch folders that exist only while their test runs and that their test removes whatever
# happens: a unit test's (one may be there while the last end-to-end test ends beside it), and
# run_isolated.py's for each end-to-end test (another suite on the machine may be running).
SELF_REMOVING = ["pellow-test-*", "pellow-e2e-run-*"]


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
    for pattern in TMP_PATTERNS:
        folder, name_pattern = os.path.split(os.path.join("/tmp", pattern))
        try:
            names = os.listdir(folder)
        except OSError:
            names = []
        for name in fnmatch.filter(names, name_pattern):
            if not any(fnmatch.fnmatch(name, p) for p in SELF_REMOVING):
                found[os.path.join(folder, name)] = "present"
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
