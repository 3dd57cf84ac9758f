"""Runs as board software starts its log-off command: with standard input and output on
/dev/null and no controlling terminal at all (setsid), or on an 80x24 pty. The program draws
where it can (nowhere, or on the pty), keeps its timing and its sound, and exits 0. The sound is
captured through ALSA's file plugin: the short alert's four tones, back to back, about 2.3 s."""

import os
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import board  # noqa: E402
from board import SHORT  # noqa: E402
from pty_run import PtyRun  # noqa: E402
from sanitizer import SANITIZED  # noqa: E402
import sound  # noqa: E402
from timeline import SHORT_ALERT_HZ, SHORT_ALERT_S, tones_s  # noqa: E402

PELLOW = os.environ["PELLOW_BINARY"]


class DetachedRunTest(unittest.TestCase):
    def assert_short_alert_heard(self, capture, run_s):
        self.assertGreater(run_s, SHORT_ALERT_S - 0.1, "the run did not keep its timing")
        self.assertLess(run_s, SHORT_ALERT_S + 1.0, "the run did not keep its timing")
        tones = sound.heard_whole(sound.read_samples(capture))
        heard_hz = [round(t["frequency_hz"]) for t in tones]
        self.assertEqual(heard_hz, [round(hz) for hz in SHORT_ALERT_HZ])
        self.assertAlmostEqual(tones[-1]["first_s"] - tones[0]["first_s"], tones_s(3),
                               delta=0.004)

    def test_no_terminal_at_all(self):
        with tempfile.TemporaryDirectory() as folder, tempfile.TemporaryDirectory() as scratch:
            board.write_config(folder, SHORT)
            capture = os.path.join(scratch, "capture.raw")
            env = dict(os.environ, TERM="xterm", **sound.capture_env(scratch, capture),
                       **SANITIZED)
            started_s = time.monotonic()
            # A new session with no controlling terminal: /dev/tty cannot be opened either.
            result = subprocess.run([PELLOW], cwd=folder, env=env, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                    start_new_session=True, timeout=30)
            run_s = time.monotonic() - started_s
            self.assertEqual(result.returncode, 0)
            self.assertEqual(result.stderr, b"")
            self.assert_short_alert_heard(capture, run_s)
            self.assertEqual(os.listdir(folder), ["pellow.cfg"])

    def test_80_by_24_pty(self):
        with tempfile.TemporaryDirectory() as folder, tempfile.TemporaryDirectory() as scratch:
            started_s = time.monotonic()
            run = PtyRun(PELLOW, scratch, folder, SHORT, columns=80, rows=24)
            try:
                screen = run.read_all()
                self.assertEqual(run.child.wait(10), 0)
            finally:
                run.close()
            run_s = time.monotonic() - started_s
            self.assertIn(b"PellowmarchCallChimer", screen)
            self.assertIn(b"100%", screen)
            self.assert_short_alert_heard(run.capture, run_s)


if __name__ == "__main__":
    unittest.main()
