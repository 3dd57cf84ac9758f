"""What the sysop hears through a real sound server, as desktops have one: the real program
through a private, headless PipeWire server (pipewire_server.py) and through the private
PulseAudio server of pulseaudio_server.py, their sinks' monitors recorded,
started in a terminal (tmux) and as a board's hook starts it (setsid, standard streams on
/dev/null, env -i with only PATH and HOME, the device named in ~/.asoundrc). Each time every tone
is heard whole, the first one included, back to back at the tone clock's pitches, and the sound ends
where the timeline's last stage is drawn. A hook of the desktop user with no XDG_RUNTIME_DIR
reaches that user's server in /run/user/<uid>."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import board  # noqa: E402
import borrowed_user  # noqa: E402
from borrowed_user import BorrowedUser  # noqa: E402
from board import FULL, SHORT  # noqa: E402
import heard_alert  # noqa: E402
from pane import Pane  # noqa: E402
import pipewire_server  # noqa: E402
import pulseaudio_server  # noqa: E402
from sanitizer import SANITIZED  # noqa: E402
import sound  # noqa: E402
from pty_run import PtyRun  # noqa: E402
from run_isolated import NO_SESSION_BUS  # noqa: E402
from timeline import FULL_ALERT_HZ, SHORT_ALERT_HZ, stage_s  # noqa: E402

PELLOW = os.environ["PELLOW_BINARY"]
# How late the test itself may see a stage and send a break, on a loaded machine.
BREAK_MARGIN_S = 0.015
PATH = "/usr/local/bin:/usr/bin:/bin"


def hook_argv(home, binary=PELLOW):
    """As a board's hook starts the program: a bare environment (but for the sanitizers, and no
    session bus to send a notice to), a new session."""
    return ["env", "-i", f"PATH={PATH}", f"HOME={home}",
            f"DBUS_SESSION_BUS_ADDRESS={NO_SESSION_BUS}",
            *[f"{k}={v}" for k, v in SANITIZED.items()], "setsid", "--wait", binary]


def run_as_hook(argv, folder, as_user=None):
    return subprocess.run(argv, cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL, timeout=60, preexec_fn=as_user).returncode


class ThroughServer:
    """The tests that each server kind passes alike: `Server` is its class, `recording` the name
    of the file its recorder writes."""

    maxDiff = None  # every problem heard, in full

    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="pellow-pw-")
        self.addCleanup(shutil.rmtree, self.scratch, True)

    def heard(self, config, started_as, **server_options):
        """Plays the alert of `config` through a fresh server, in a fresh folder (WirePlumber
        restores what it saw of earlier streams); returns what was recorded."""
        scratch = tempfile.mkdtemp(dir=self.scratch)
        folder = os.path.join(scratch, "board")
        os.makedirs(folder)
        board.write_config(folder, config)
        with self.Server(scratch, **server_options) as server:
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
                pulseaudio_server.remove_client_runtime(home)
            return recorder.stop()

    def test_a_user_break_leaves_at_most_one_block(self):
        """A break cannot recall the block the server has taken, but drops all the program has
        queued: what is heard after it is at most one block of the server's and 2 ms. The break
        is laid on the timeline from the short alert's 50% stage, as the pty shows it, and falls
        at four points of its third and fourth tones, the second just before a tone ends;
        BREAK_MARGIN_S is the test's own reading of the pty and sending of the signal on a
        loaded machine."""
        for wait_s in (1.0, 1.13, 1.27, 1.4):
            with self.subTest(after_20_percent_s=wait_s):
                scratch = tempfile.mkdtemp(dir=self.scratch)
                folder = os.path.join(scratch, "board")
                os.makedirs(folder)
                with self.Server(scratch) as server:
                    recorder = server.record(os.path.join(scratch, self.recording))
                    run = PtyRun(PELLOW, scratch, folder, SHORT, alsa_env=server.alsa_env())
                    try:
                        seen_at, broke_at = run.user_break(b"50%", wait_s)
                    finally:
                        run.close()
                    samples = recorder.stop()
                onset_s = sound.first_onset_s(sound.heard_whole(samples), SHORT_ALERT_HZ[0])
                self.assertIsNotNone(onset_s, "nothing heard whole before the break")
                break_s = stage_s(1) + broke_at - seen_at
                after_s = sound.sound_end_s(samples) - onset_s - break_s
                self.assertLess(after_s, self.block_frames / sound.RATE_HZ + 0.002 +
                                BREAK_MARGIN_S,
                                f"heard {after_s * 1000:.1f} ms after the break")

    def test_every_tone_is_heard_whole_and_in_step(self):
        # The short alert started both ways; the full one, whose 28 tones show any drift between
        # the program and the server, once.
        for name, config, expected_hz, started_as in (("short", SHORT, SHORT_ALERT_HZ, "tmux"),
                                                      ("short", SHORT, SHORT_ALERT_HZ, "hook"),
                                                      ("full", FULL, FULL_ALERT_HZ, "hook")):
            with self.subTest(alert=name, started_as=started_as):
                samples = self.heard(config, started_as)
                self.assertEqual(heard_alert.problems(samples, expected_hz), [])


@unittest.skipIf(pipewire_server.available(), pipewire_server.available())
class ThroughPipeWireTest(ThroughServer, unittest.TestCase):
    Server = pipewire_server.PipeWireServer
    block_frames = 2048  # PipeWire's own stream's
    recording = "heard.wav"

    def test_the_sound_ends_with_its_blip_at_a_smaller_block_too(self):
        """The end is written into the sound, so the server's block does not move it: the same
        at 512 frames, a desktop's usual block, as at the larger one that pellow asks for. The short
        alert's end is the full one's."""
        samples = self.heard(SHORT, "hook", max_block_frames=512)
        self.assertEqual(heard_alert.problems(samples, SHORT_ALERT_HZ), [])

    @unittest.skipIf(borrowed_user.unavailable(), borrowed_user.unavailable())
    def test_a_hook_without_xdg_runtime_dir_reaches_the_users_own_server(self):
        user = BorrowedUser(self.scratch)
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
        self.assertEqual(heard_alert.problems(samples, SHORT_ALERT_HZ), [])


@unittest.skipIf(pulseaudio_server.available(), pulseaudio_server.available())
class ThroughPulseAudioTest(ThroughServer, unittest.TestCase):
    Server = pulseaudio_server.PulseAudioServer
    block_frames = 1024  # ALSA's plugin's
    recording = "heard.raw"


if __name__ == "__main__":
    unittest.main()
