"""The real program under libfaketime with the monotonic clock frozen too (a packager testing the
hours with a plain faketime stamp): every wait is bounded in real time, a SIGTERM ends the run at
once whatever the run is waiting for, and with nothing sent the run ends by itself once its waits
have run 30 s with the clock standing still, its log line saying so. The terminal is left as
found. The signals pellow
handles are blocked on every thread but the notifier's."""

import os
import signal
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from driven_run import Run  # noqa: E402
from frozen_clock import FAKETIME_LIB, frozen_clocks_env  # noqa: E402
from pane import Pane  # noqa: E402
from polling import poll_until  # noqa: E402
from private_log import private_dev_works, run_as_hook  # noqa: E402
import process  # noqa: E402
from sanitizer import SANITIZED  # noqa: E402
import sound  # noqa: E402

PELLOW = os.environ["PELLOW_BINARY"]
STAMP = "2027-01-04 10:00:00"
# The run's own bound on a clock that stands still, and what a loaded machine may add to it.
STILL_CLOCK_S = 30
MARGIN_S = 15
PRIVATE_DEV_WORKS, PRIVATE_DEV_WHY = private_dev_works()
STILL_CLOCK_LINE = (r"[a-z ]+: Device I/O error \(57\); the monotonic clock stood still through 30 s "
                    r"of waits \(a tool that holds it, as faketime does without "
                    r"FAKETIME_DONT_FAKE_MONOTONIC=1\)")
HANDLED = {signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGTSTP,
           signal.SIGWINCH}


def frozen_run(test, pane, folder):
    env = sound.capture_env(pane.scratch, os.path.join(pane.scratch, "capture.raw"))
    env.update(frozen_clocks_env(STAMP))
    return Run(test, pane, folder, PELLOW, alsa_env=env)


def thread_ids(pid):
    try:
        return sorted(int(t) for t in os.listdir(f"/proc/{pid}/task"))
    except OSError:
        return []


@unittest.skipIf(FAKETIME_LIB is None, "libfaketime is not installed")
class FrozenClockSignalTest(unittest.TestCase):
    def test_sigterm_ends_the_run_at_once_whatever_it_waits_for(self):
        # The start waits for the device, the stages for their time: each phase, a few times, as
        # the hang came in some runs and not in others.
        for phase in ("start-up", "chime"):
            for attempt in range(3):
                with self.subTest(phase=phase, attempt=attempt), \
                        tempfile.TemporaryDirectory() as folder, Pane() as pane:
                    run = frozen_run(self, pane, folder)
                    run.reach(phase, signal.SIGTERM)
                    os.kill(run.pid, signal.SIGTERM)
                    signalled_at = time.monotonic()
                    self.assertEqual(pane.wait_exit(20), 0)
                    self.assertLess(time.monotonic() - signalled_at, 3.0, "the end was not at once")
                    self.assertFalse(process.alive(run.pid), "the process outlived its run")
                    self.assertEqual(pane.changes_left(), [])

    def test_the_handled_signals_are_blocked_on_every_thread_but_the_notifiers(self):
        with tempfile.TemporaryDirectory() as folder, Pane() as pane:
            run = frozen_run(self, pane, folder)
            run.reach("chime", signal.SIGTERM)
            tasks = thread_ids(run.pid)
            self.assertGreater(len(tasks), 1, "no sound thread")
            for tid in tasks:
                blocked = process.signal_mask(f"{run.pid}/task/{tid}", "SigBlk")
                if tid == run.pid:
                    self.assertEqual(blocked & HANDLED, set(), "the notifier's thread blocks them")
                else:
                    self.assertEqual(HANDLED - blocked, set(), f"thread {tid} takes signals")
            os.kill(run.pid, signal.SIGTERM)
            self.assertEqual(pane.wait_exit(20), 0)


@unittest.skipIf(FAKETIME_LIB is None, "libfaketime is not installed")
class FrozenClockBoundTest(unittest.TestCase):
    def test_with_nothing_sent_the_run_ends_by_itself(self):
        with tempfile.TemporaryDirectory() as folder, Pane() as pane:
            started_at = time.monotonic()
            run = frozen_run(self, pane, folder)
            self.assertEqual(pane.wait_exit(STILL_CLOCK_S + MARGIN_S), 0,
                             "the run waited for a clock that never moves")
            took_s = time.monotonic() - started_at
            self.assertGreater(took_s, STILL_CLOCK_S * 0.9, "it ended before its bound")
            self.assertTrue(poll_until(lambda: not process.alive(run.pid), 5, 0.05))
            self.assertEqual(pane.changes_left(), [])


@unittest.skipIf(FAKETIME_LIB is None, "libfaketime is not installed")
@unittest.skipUnless(PRIVATE_DEV_WORKS, f"no private /dev for the log: {PRIVATE_DEV_WHY}")
class FrozenClockLogTest(unittest.TestCase):
    def test_a_detached_run_ends_by_itself_and_logs_why(self):
        with tempfile.TemporaryDirectory() as scratch, tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "pellow.cfg"), "wb") as f:
                f.write(b"0,24,S\r\n")
            variables = dict(SANITIZED, PATH=os.environ.get("PATH", "/usr/bin:/bin"))
            variables.update(sound.null_env(scratch))
            variables.update(frozen_clocks_env(STAMP))
            status, run_s, lines = run_as_hook(scratch, folder, variables, PELLOW)
            self.assertEqual(status, 0)
            self.assertGreater(run_s, STILL_CLOCK_S * 0.9, "it ended before its bound")
            self.assertLess(run_s, STILL_CLOCK_S + MARGIN_S)
            self.assertEqual(len(lines), 1, lines)
            self.assertRegex(lines[0], STILL_CLOCK_LINE)


if __name__ == "__main__":
    unittest.main()
