"""What the sysop hears through a real sound server, as desktops have one: the real program
through a private, headless PipeWire server (pipewire_server.py) and through the private
PulseAudio server of sound_server.py, their sinks' monitors recorded,
started in a terminal (tmux) and as a board's hook starts it (setsid, standard streams on
/dev/null, env -i with only PATH and HOME, the device named in ~/.asoundrc). Each time every tone
is heard whole, the first one included, back to back at the timer's pitches, and the sound ends
where the timeline's last stage is drawn. A hook of the desktop user with no XDG_RUNTIME_DIR
reaches that user's server in /run/user/<uid>."""

import os
import pwd
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import board  # noqa: E402
from board import FULL, SHORT  # noqa: E402
from pane import Pane  # noqa: E402
import pipewire_server  # noqa: E402
import sound_server  # noqa: E402
from sanitizer import SANITIZED  # noqa: E402
import sound  # noqa: E402
from timeline import (FULL_ALERT_HZ, PERIOD_S, SHORT_ALERT_HZ, TONE_S, stage_s,  # noqa: E402
                      tones_s)

PELLOW = os.environ["PELLOW_BINARY"]
PATH = "/usr/local/bin:/usr/bin:/bin"
# How closely the heard sound keeps to the timeline.
IN_STEP_S = 0.005
# What a server may still play past the cut at the last stage: the block it has in flight, and
# the next one where the cut comes as the graph takes it. While the player plays alone,
# PipeWire's graph runs in blocks of 512 frames (the power of two within the player's period of
# 720); where in its block the cut falls depends on when the run began.
AFTER_CUT_S = 2 * 512 / sound.RATE_HZ


def heard_problems(samples, expected_hz):
    """What is wrong with the recorded alert, as a list of lines (empty when nothing is)."""
    tones = sound.tones_in(samples)
    full = sound.whole_tones(tones)
    if len(full) != len(expected_hz):
        return [f"{len(full)} tones heard in full, not {len(expected_hz)}: "
                f"{[(round(t['frequency_hz'] or 0), t['cycles']) for t in tones]}"]
    problems = []
    for i, (tone, hz) in enumerate(zip(full, expected_hz)):
        if abs(tone["frequency_hz"] - hz) > 0.05:
            problems.append(f"tone {i + 1} at {tone['frequency_hz']:.3f} Hz, not {hz:.3f}")
        # Its first to its last purely own rising crossing: the length less up to two cycles at
        # the start and one at the end. The last tone is cut with the last stage, a period
        # before it ends on the timeline, and may be heard short by as much as the sound lags.
        length_s = tone["last_s"] - tone["first_s"]
        shortest_s = TONE_S - 3.05 / hz - (PERIOD_S + IN_STEP_S if i == len(full) - 1 else 0)
        if not shortest_s < length_s < TONE_S + 0.2 / hz:
            problems.append(f"tone {i + 1} heard {length_s * 1000:.1f} ms")
    for i in range(1, len(full)):
        if full[i]["first_s"] - full[i - 1]["last_s"] > 3.05 / min(expected_hz):
            problems.append(f"a gap before tone {i + 1}")
    inside = [s for s in sound.silent_stretches_s(samples)
              if full[0]["first_s"] < s[0] < full[-1]["last_s"]]
    if inside:
        problems.append(f"silence inside the sound: {inside}")
    # The last tone ends with the run, a period after the last stage; the cut there stops the
    # sound within what the server already holds.
    onset_s = sound.first_onset_s(full, expected_hz[0])
    last_end_s = full[-1]["last_s"] + 1 / expected_hz[-1] - onset_s
    if abs(last_end_s - tones_s(len(expected_hz))) > IN_STEP_S + PERIOD_S:
        problems.append(f"the last tone ends {(last_end_s - tones_s(len(expected_hz))) * 1000:+.1f}"
                        " ms from its end on the timeline")
    after_s = sound.sound_end_s(samples) - onset_s - stage_s(len(expected_hz))
    if not -IN_STEP_S < after_s < AFTER_CUT_S + IN_STEP_S:
        problems.append(f"the sound ends {after_s * 1000:+.1f} ms from the last stage")
    return problems



def hook_argv(home, binary=PELLOW):
    """As a board's hook starts the program: a bare environment, a new session."""
    return ["env", "-i", f"PATH={PATH}", f"HOME={home}",
            *[f"{k}={v}" for k, v in SANITIZED.items()], "setsid", "--wait", binary]


def run_as_hook(argv, folder, as_user=None):
    return subprocess.run(argv, cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL, timeout=60, preexec_fn=as_user).returncode


class ThroughServer:
    """The tests that each server kind passes alike: `Server` is its class, `recording` the name
    of the file its recorder writes."""

    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="pellow-pw-")
        self.addCleanup(shutil.rmtree, self.scratch, True)

    def heard(self, config, started_as):
        """Plays the alert of `config` through a fresh server, in a fresh folder (WirePlumber
        restores what it saw of earlier streams); returns what was recorded."""
        scratch = tempfile.mkdtemp(dir=self.scratch)
        folder = os.path.join(scratch, "board")
        os.makedirs(folder)
        board.write_config(folder, config)
        with self.Server(scratch) as server:
            recorder = server.record(os.path.join(scratch, self.recording))
            if started_as == "tmux":
                with Pane() as pane:
                    pane.start([PELLOW], cwd=folder,
                               env=dict(TERM="xterm", **server.alsa_env(), **SANITIZED))
                    self.assertEqual(pane.wait_exit(60), 0)
            else:
                home = os.path.join(scratch, "home")
                os.makedirs(home)
                with open(os.path.join(home, ".asoundrc"), "w") as f:
                    f.write(server.alsa_config())
                self.assertEqual(run_as_hook(hook_argv(home), folder), 0)
            return recorder.stop()

    def test_every_tone_is_heard_whole_and_in_step(self):
        for name, config, expected_hz in (("short", SHORT, SHORT_ALERT_HZ),
                                          ("full", FULL, FULL_ALERT_HZ)):
            for started_as in ("tmux", "hook"):
                with self.subTest(alert=name, started_as=started_as):
                    self.assertEqual(heard_problems(self.heard(config, started_as), expected_hz),
                                     [])



@unittest.skipIf(pipewire_server.available(), pipewire_server.available())
class ThroughPipeWireTest(ThroughServer, unittest.TestCase):
    Server = pipewire_server.PipeWireServer
    recording = "heard.wav"

    @unittest.skipUnless(os.geteuid() == 0 and shutil.which("useradd"),
                         "needs root (and useradd) to create a user with a /run/user folder")
    def test_a_hook_without_xdg_runtime_dir_reaches_the_users_own_server(self):
        user = TestUser(self.scratch)
        self.addCleanup(user.remove)
        folder = os.path.join(user.home, "board")
        os.makedirs(folder)
        board.write_config(folder, SHORT)
        os.chown(folder, user.uid, user.gid)
        with pipewire_server.PipeWireServer(user.home, runtime_dir=user.runtime_dir,
                                            user=(user.uid, user.gid)) as server:
            # The user's own setup: the plugin finds the server in $XDG_RUNTIME_DIR.
            with open(os.path.join(user.home, ".asoundrc"), "w") as f:
                f.write(server.alsa_config(named_server=False))
            recorder = server.record(os.path.join(user.home, "heard.wav"))
            # A copy the user may run, wherever the build lies.
            binary = os.path.join(user.home, "pellow")
            shutil.copy(PELLOW, binary)
            os.chmod(binary, 0o755)
            self.assertEqual(run_as_hook(hook_argv(user.home, binary), folder,
                                         server.as_user_fn()), 0)
            samples = recorder.stop()
        self.assertEqual(heard_problems(samples, SHORT_ALERT_HZ), [])


@unittest.skipIf(sound_server.available(), sound_server.available())
class ThroughPulseAudioTest(ThroughServer, unittest.TestCase):
    Server = sound_server.SoundServer
    recording = "heard.raw"


class TestUser:
    """A user made for one test, with a home in `scratch` and the /run/user folder that
    systemd-logind makes at a login (mode 0700, the user's own); removed with both."""

    def __init__(self, scratch):
        self.name = f"pellowt{os.getpid() % 100000}"
        self.home = os.path.join(scratch, "user-home")
        subprocess.run(["useradd", "--no-create-home", "--home-dir", self.home, "--shell",
                        "/usr/sbin/nologin", "--user-group", self.name], check=True,
                       capture_output=True)
        entry = pwd.getpwnam(self.name)
        self.uid, self.gid = entry.pw_uid, entry.pw_gid
        os.chmod(scratch, 0o755)  # the user reaches its home through it
        os.makedirs(self.home)
        os.chown(self.home, self.uid, self.gid)
        self.runtime_dir = f"/run/user/{self.uid}"
        os.makedirs("/run/user", exist_ok=True)
        os.mkdir(self.runtime_dir, 0o700)
        os.chown(self.runtime_dir, self.uid, self.gid)

    def remove(self):
        shutil.rmtree(self.runtime_dir, ignore_errors=True)
        subprocess.run(["userdel", self.name], capture_output=True)


if __name__ == "__main__":
    unittest.main()
