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
from pane import Pane  # noqa: E402
from polling import poll_until  # noqa: E402
from sanitizer import SANITIZED  # noqa: E402
import sound  # noqa: E402
from timeline import (CHIME_HZ, FULL_ALERT_HZ, FULL_STAGES, SHORT_ALERT_HZ, TONE_S,  # noqa: E402
                      stage_s)

PELLOW = os.environ["PELLOW_BINARY"]



class HeardTonesTest(unittest.TestCase):
    def play(self, config):
        with tempfile.TemporaryDirectory() as folder, Pane() as pane:
            board.write_config(folder, config)
            capture = os.path.join(pane.scratch, "capture.raw")
            env = dict(TERM="xterm", **sound.capture_env(pane.scratch, capture), **SANITIZED)
            pane.start([PELLOW], cwd=folder, env=env)
            self.assertEqual(pane.wait_exit(60), 0)
            return sound.read_samples(capture)

    def check_alert(self, samples, expected_full):
        tones = sound.tones_in(samples)
        full = sound.whole_tones(tones)
        self.assertEqual(len(full), len(expected_full), [round(t["frequency_hz"] or 0) for t in tones])
        for i, (tone, hz) in enumerate(zip(full, expected_full)):
            self.assertAlmostEqual(tone["frequency_hz"], hz, delta=0.05, msg=f"tone {i + 1}")
            # From the first to the last rising crossing that is purely this tone's: the length
            # less up to two cycles at the start (one of them mixed) and one at the end.
            length_s = tone["last_s"] - tone["first_s"]
            # The last stage comes a period before the next tone begins and the run ends at once,
            # so the cut falls within the last tone's final milliseconds.
            shortest_s = TONE_S - 3.05 / hz - (0.02 if i == len(full) - 1 else 0)
            self.assertGreater(length_s, shortest_s, f"tone {i + 1}")
            self.assertLess(length_s, TONE_S + 0.2 / hz, f"tone {i + 1}")
        # Back to back, each exactly its length: the tones begin every 330 periods, so any gap or
        # any error in a length would add up over the run.
        for i in range(1, len(full)):
            gap_s = full[i]["first_s"] - full[i - 1]["last_s"]
            self.assertLess(gap_s, 3.05 / CHIME_HZ[2], f"gap before tone {i + 1}")
        span_s = full[-1]["first_s"] - full[0]["first_s"]
        self.assertAlmostEqual(span_s, (len(full) - 1) * TONE_S, delta=0.004)
        first_sound_s = full[0]["first_s"]
        stretches = [s for s in sound.silent_stretches_s(samples)
                     if first_sound_s < s[0] < full[-1]["last_s"]]
        self.assertEqual(stretches, [], "silence between the tones")
        # After the last full tone only a blip of the next one, never a full tone.
        tail_s = len(samples) / sound.RATE_HZ - full[-1]["last_s"]
        self.assertLess(tail_s, 0.1, "more than a blip after the last full tone")
        self.assertLess(sound.level_dbfs(samples), -6)
        self.assertGreater(sound.level_dbfs(samples), -14)

    def test_full_alert_sounds_28_tones_then_a_blip(self):
        samples = self.play(b"0\r\n24\r\nF\r\n")
        self.check_alert(samples, FULL_ALERT_HZ)

    def test_short_alert_sounds_1000_750_550_1000_then_a_blip(self):
        samples = self.play(b"0,24,S\r\n")
        self.check_alert(samples, SHORT_ALERT_HZ)

    def test_audio_disabled_sounds_nothing(self):
        samples = self.play(b"25,30,S\r\n")  # a span that no hour reaches
        self.assertEqual(max((abs(v) for v in samples), default=0), 0)


class StageTimesTest(unittest.TestCase):
    def test_stages_appear_in_step_with_the_tones(self):
        with tempfile.TemporaryDirectory() as folder, Pane() as pane:
            board.write_config(folder, b"0\r\n24\r\nF\r\n")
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
            board.write_config(folder, b"0\r\n24\r\nF\r\n")
            capture = os.path.join(pane.scratch, "capture.raw")
            pane.start([PELLOW], cwd=folder,
                       env=dict(TERM="xterm", **sound.capture_env(pane.scratch, capture), **SANITIZED))
            pid = pane.wait_for_pid()
            time.sleep(3.0)
            os.kill(pid, signal.SIGTERM)
            killed_at = time.monotonic()
            self.assertEqual(pane.wait_exit(10), 0)
            self.assertLess(time.monotonic() - killed_at, 2.0)
            self.assertTrue(pane.stty_unchanged())
            self.assertTrue(pane.cursor_visible())
            rows = pane.text_rows()
            self.assertNotIn("*Break*", "".join(rows))
            self.assertNotIn("100%", rows[11])
            samples = sound.read_samples(capture)
        heard_s = len(samples) / sound.RATE_HZ
        self.assertGreater(heard_s, 2.5)
        self.assertLess(heard_s, 5.0, "the sound went on after the signal")


if __name__ == "__main__":
    unittest.main()
