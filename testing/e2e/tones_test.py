"""What the sysop hears and sees while the alert sounds: the real program's samples through
ALSA's file plugin (no sound card), the stages' times on the real terminal, and a SIGTERM in the
middle of a chime."""

import os
import signal
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import board  # noqa: E402
from board import FULL, SHORT  # noqa: E402
import heard_alert  # noqa: E402
from pane import Pane  # noqa: E402
from polling import poll_until  # noqa: E402
from sanitizer import SANITIZED  # noqa: E402
import sound  # noqa: E402
from timeline import FULL_ALERT_HZ, FULL_STAGES, SHORT_ALERT_HZ, stage_s  # noqa: E402

PELLOW = os.environ["PELLOW_BINARY"]


class HeardTonesTest(unittest.TestCase):
    maxDiff = None  # every problem heard, in full
    def play(self, config):
        with tempfile.TemporaryDirectory() as folder, Pane() as pane:
            board.write_config(folder, config)
            capture = os.path.join(pane.scratch, "capture.raw")
            env = dict(TERM="xterm", **sound.capture_env(pane.scratch, capture), **SANITIZED)
            pane.start([PELLOW], cwd=folder, env=env)
            self.assertEqual(pane.wait_exit(60), 0)
            return sound.read_samples(capture)

    def test_full_alert_sounds_28_tones_then_a_blip(self):
        samples = self.play(FULL)
        self.assertEqual(heard_alert.problems(samples, FULL_ALERT_HZ,
                                              heard_alert.EXACT_END_WITHIN_S), [])

    def test_short_alert_sounds_1000_750_550_1000_then_a_blip(self):
        samples = self.play(SHORT)
        self.assertEqual(heard_alert.problems(samples, SHORT_ALERT_HZ,
                                              heard_alert.EXACT_END_WITHIN_S), [])

    def test_audio_disabled_sounds_nothing(self):
        samples = self.play(b"25,30,S\r\n")  # a span that no hour reaches
        self.assertEqual(max((abs(v) for v in samples), default=0), 0)


class StageTimesTest(unittest.TestCase):
    def test_stages_appear_in_step_with_the_tones(self):
        with tempfile.TemporaryDirectory() as folder, Pane() as pane:
            board.write_config(folder, FULL)
            pane.start([PELLOW], cwd=folder, env=dict(TERM="xterm", **sound.null_env(pane.scratch),
                                                      **SANITIZED))
            seen = {}

            def all_seen():
                row = pane.text_rows()[11]
                now = time.monotonic()
                for label, _ in FULL_STAGES:
                    if label in row and label not in seen:
                        seen[label] = now
                return len(seen) == len(FULL_STAGES)

            poll_until(all_seen, 40, 0.01)
            self.assertEqual(pane.wait_exit(30), 0)
        self.assertEqual(len(seen), len(FULL_STAGES), seen)
        for label, tones in FULL_STAGES[1:]:
            after_s = seen[label] - seen["00%"]
            # The tone service's timeline: the stage comes one period before its tone begins.
            target_s = stage_s(tones)
            self.assertGreater(after_s, target_s - 0.15, label)
            self.assertLess(after_s, target_s + 1.0, label)


class InterruptedTest(unittest.TestCase):
    def test_sigterm_during_a_chime_silences_it_and_gives_the_terminal_back(self):
        with tempfile.TemporaryDirectory() as folder, Pane() as pane:
            board.write_config(folder, FULL)
            capture = os.path.join(pane.scratch, "capture.raw")
            pane.start([PELLOW], cwd=folder,
                       env=dict(TERM="xterm", **sound.capture_env(pane.scratch, capture), **SANITIZED))
            pid = pane.wait_for_pid()
            time.sleep(3.0)
            os.kill(pid, signal.SIGTERM)
            killed_at = time.monotonic()
            self.assertEqual(pane.wait_exit(10), 0)
            self.assertLess(time.monotonic() - killed_at, 2.0)
            self.assertEqual(pane.changes_left(), [])
            rows = pane.text_rows()
            self.assertNotIn("*Break*", "".join(rows))
            self.assertNotIn("100%", rows[11])
            samples = sound.read_samples(capture)
        heard_s = len(samples) / sound.RATE_HZ
        self.assertGreater(heard_s, 2.5)
        self.assertLess(heard_s, 5.0, "the sound went on after the signal")


if __name__ == "__main__":
    unittest.main()
