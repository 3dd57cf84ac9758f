"""The full alert through private PipeWire and PulseAudio servers while every core is busy
(stress-ng, one worker per core): every tone is still heard whole, back to back and in step, with
no gap and no jump. The one silence allowed is a cycle the server itself reports missed ("client
too slow" in PipeWire's log), one block long: no client setting rules that out for audio threads
without real-time scheduling. bench/load_check plays 20 such alerts in a row and counts them."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import board  # noqa: E402
import heard_alert  # noqa: E402
import pipewire_server  # noqa: E402
import pulseaudio_server  # noqa: E402
from sanitizer import SANITIZED  # noqa: E402
import sound  # noqa: E402
from timeline import FULL_ALERT_HZ  # noqa: E402

PELLOW = os.environ["PELLOW_BINARY"]
PATH = "/usr/local/bin:/usr/bin:/bin"
# The block pellow asks a sound server for, and a millisecond for where it falls.
MISSED_CYCLE_S = 1024 / sound.RATE_HZ + 0.001


def without_missed_cycles(problems, samples, missed):
    """The problems less the silences of the cycles the server reported missed: at most
    `missed` of them, each one block long at most."""
    if missed == 0:
        return problems
    silences = [s for s in sound.silent_stretches_s(samples) if s[1] > 0.001]
    if len(silences) <= missed and all(length <= MISSED_CYCLE_S for _, length in silences):
        return [p for p in problems if not p.startswith(("silence inside", "a gap before"))]
    return problems


@unittest.skipIf(shutil.which("stress-ng") is None, "stress-ng is not installed")
class LoadedTest(unittest.TestCase):
    maxDiff = None

    def heard_under_load(self, Server, recording):
        with tempfile.TemporaryDirectory() as scratch:
            folder = os.path.join(scratch, "board")
            os.mkdir(folder)
            board.write_config(folder, board.FULL)
            home = os.path.join(scratch, "home")
            os.mkdir(home)
            with Server(scratch) as server:
                with open(os.path.join(home, ".asoundrc"), "w") as f:
                    f.write(server.alsa_config())
                recorder = server.record(os.path.join(scratch, recording))
                stress = subprocess.Popen(["stress-ng", "--cpu", str(os.cpu_count() or 1),
                                           "--quiet"], stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL)
                try:
                    subprocess.run(["env", "-i", f"PATH={PATH}", f"HOME={home}",
                                    *[f"{k}={v}" for k, v in SANITIZED.items()], "setsid",
                                    "--wait", PELLOW], cwd=folder, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   timeout=60, check=True)
                finally:
                    stress.terminate()
                    stress.wait()
                samples = recorder.stop()
                with open(server.log, errors="replace") as f:
                    missed = f.read().count("too slow")
        return samples, missed

    @unittest.skipIf(pipewire_server.available(), pipewire_server.available())
    def test_through_pipewire_every_tone_is_whole(self):
        samples, missed = self.heard_under_load(pipewire_server.PipeWireServer, "heard.wav")
        problems = heard_alert.problems(samples, FULL_ALERT_HZ)
        self.assertEqual(without_missed_cycles(problems, samples, missed), [])

    @unittest.skipIf(pulseaudio_server.available(), pulseaudio_server.available())
    def test_through_pulseaudio_every_tone_is_whole(self):
        samples, _ = self.heard_under_load(pulseaudio_server.PulseAudioServer, "heard.raw")
        self.assertEqual(heard_alert.problems(samples, FULL_ALERT_HZ), [])


if __name__ == "__main__":
    unittest.main()
