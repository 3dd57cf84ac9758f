"""The full alert through private PipeWire (its own stream, and ALSA's pipewire plugin) and
PulseAudio servers while every core is busy (stress-ng, one worker per core): every tone is still
heard whole, back to back and in step, with no gap and no jump. The one silence allowed is a cycle
that the server itself reports pellow's stream missed ("client too slow" in PipeWire's log), one
block long: no client setting rules that out for audio threads without real-time scheduling. The
sound after it comes that much later, so the recording is judged without it. bench/load_check
plays 20 such alerts in a row and counts them."""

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
from timeline import FULL_ALERT_HZ  # noqa: E402

PELLOW = os.environ["PELLOW_BINARY"]
PATH = "/usr/local/bin:/usr/bin:/bin"
@unittest.skipIf(shutil.which("stress-ng") is None, "stress-ng is not installed")
class LoadedTest(unittest.TestCase):
    maxDiff = None

    def heard_under_load(self, Server, recording, variables=None):
        """The recording of a full alert played with every core busy, and the server's log;
        `variables`: the run's environment beyond PATH and HOME."""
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
                                    *[f"{k}={v}" for k, v in
                                      dict(SANITIZED, **(variables or {})).items()], "setsid",
                                    "--wait", PELLOW], cwd=folder, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   timeout=60, check=True)
                finally:
                    stress.terminate()
                    stress.wait()
                    # Where the machine's ALSA configuration looks for a running PulseAudio (its
                    # pulse plugin's hook), the run's client made a runtime folder in /tmp.
                    pulseaudio_server.remove_client_runtime(home)
                samples = recorder.stop()
                with open(server.log, errors="replace") as f:
                    log = f.read()
        return samples, log

    def check_through_pipewire(self, variables):
        # A recorder that missed a cycle lost what the sink played then, as the server's log
        # says: that recording cannot judge the run, and the alert is played once more. A
        # second one that misses is said beside the problems.
        for _ in range(2):
            samples, log = self.heard_under_load(pipewire_server.PipeWireServer, "heard.wav",
                                                 variables)
            missed = pipewire_server.missed_cycles(log)
            if not missed["recorder"]:
                break
        heard = heard_alert.without_missed_cycles(samples, missed["pellow"])
        self.assertEqual(heard_alert.problems(heard, FULL_ALERT_HZ), [], f"missed cycles: {missed}")

    @unittest.skipIf(pipewire_server.available(), pipewire_server.available())
    def test_through_pipewire_every_tone_is_whole(self):
        self.check_through_pipewire({})

    @unittest.skipIf(pipewire_server.available(), pipewire_server.available())
    def test_through_pipewire_by_alsa_every_tone_is_whole(self):
        """Through ALSA's pipewire plugin, as PELLOW_SOUND=alsa has it."""
        self.check_through_pipewire({"PELLOW_SOUND": "alsa"})

    @unittest.skipIf(pulseaudio_server.available(), pulseaudio_server.available())
    def test_through_pulseaudio_every_tone_is_whole(self):
        samples, _ = self.heard_under_load(pulseaudio_server.PulseAudioServer, "heard.raw")
        self.assertEqual(heard_alert.problems(samples, FULL_ALERT_HZ), [])


if __name__ == "__main__":
    unittest.main()
