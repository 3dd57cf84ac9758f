"""Signals sent to the real program in a tmux pane at each phase of a run: start-up, the read of
pellow.cfg, a chime, a hold and the prompt after a break. Whatever the signal, the terminal's
settings (stty -g) are as before, the cursor is shown, the sound has stopped and the exit status
is 0; a stop (SIGTSTP) gives the terminal back while stopped, and the run goes on after SIGCONT.
A crash signal gives the terminal back too, then takes its default action."""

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
import process  # noqa: E402
from board import SHORT  # noqa: E402
from driven_run import Run  # noqa: E402
from sanitizer import SANITIZED  # noqa: E402
import slow_config  # noqa: E402
from timeline import SHORT_ALERT_S  # noqa: E402

PELLOW = os.environ["PELLOW_BINARY"]
SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGPIPE,
           signal.SIGTSTP)
# How much later than the signal (or the break) the sound may still be heard: the device's
# queue and the test's polling.
CUT_MARGIN_S = 0.4


def expected_outcome(phase, signal_number):
    """quiet: the run ends at once, without "*Break*". break: "*Break*" and the prompt. on: the
    run goes on as if nothing had come (a hold still holds, the prompt still waits). released:
    the hold ends and the run goes on to its end."""
    if signal_number in (signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT):
        return "quiet"
    if signal_number == signal.SIGINT:
        return {"hold": "released", "prompt": "on"}.get(phase, "break")
    return "on"  # SIGPIPE is ignored; after SIGTSTP and SIGCONT the run simply goes on


class PhaseSignals:
    """Every signal at each of `phases`; one test class for a few phases, so that they run side by
    side."""

    phases = ()

    @classmethod
    def setUpClass(cls):
        if "configuration read" in cls.phases:
            cls.read_bytes = slow_config.calibrated_size(PELLOW, env=SANITIZED)

    def test_every_signal_at_every_phase_gives_everything_back(self):
        for phase in self.phases:
            for signal_number in SIGNALS:
                with self.subTest(phase=phase, signal=signal.Signals(signal_number).name):
                    self.check(phase, signal_number)

    def check(self, phase, signal_number):
        outcome = expected_outcome(phase, signal_number)
        with tempfile.TemporaryDirectory() as folder, Pane() as pane:
            config = SHORT
            if phase == "configuration read":
                slow_config.write(os.path.join(folder, "pellow.cfg"), SHORT, self.read_bytes)
                config = None
            run = Run(self, pane, folder, PELLOW, config)
            run.reach(phase, signal_number)
            os.kill(run.pid, signal_number)
            signalled_at = time.monotonic()
            if phase == "configuration read":
                self.assertIsNotNone(process.open_position(run.pid, run.config_path),
                                     "the read was over before the signal came")
            if outcome in ("quiet", "break") and run.cut_at is None:
                run.cut_at = signalled_at
            if signal_number == signal.SIGTSTP:
                self.check_stopped(run)
                os.kill(run.pid, signal.SIGCONT)
            self.finish(run, phase, outcome, signalled_at)
            self.assertEqual(pane.changes_left(), [])
            self.check_sound(run)
            self.assertEqual(os.listdir(folder), ["pellow.cfg"], "files left behind")

    def check_stopped(self, run):
        self.assertTrue(process.wait_for_state(run.pid, "T"), "SIGTSTP did not stop the run")
        time.sleep(0.2)
        self.assertEqual(run.pane.changes_left(), [], "the terminal was not given back while stopped")

    def finish(self, run, phase, outcome, signalled_at):
        pane = run.pane
        if outcome == "quiet":
            self.assertEqual(pane.wait_exit(10), 0)
            self.assertLess(time.monotonic() - signalled_at, 3.0, "the end was not at once")
            if phase != "prompt":
                self.assertNotIn("*Break*", "".join(pane.text_rows()))
            return
        if outcome == "break":
            run.wait_for_text("Hit any key to return to system")
            self.assertIn("*Break*", "".join(pane.text_rows()))
            time.sleep(0.5)
            pane.send_keys("x")
            self.assertEqual(pane.wait_exit(10), 0)
            return
        if outcome == "on" and phase in ("hold", "prompt"):
            self.assertTrue(run.still_waiting(), f"the {phase} ended on the signal")
            pane.send_keys("q")
        self.assertEqual(pane.wait_exit(20), 0)
        if phase != "prompt":
            self.assertIn("100%", pane.text_rows()[11], "the run did not go on to its end")

    def check_sound(self, run):
        heard_s = run.heard_s()
        if run.cut_at is None:
            # The alert played to its end, and a stop did not make it sound twice.
            self.assertLess(heard_s, SHORT_ALERT_S + CUT_MARGIN_S)
            return
        started_at = run.first_stage_at if run.first_stage_at is not None else run.cut_at
        self.assertLess(heard_s, run.cut_at - started_at + CUT_MARGIN_S,
                        "the sound went on after the signal")


class StartSignalTest(PhaseSignals, unittest.TestCase):
    phases = ("start-up", "configuration read")


class ChimeSignalTest(PhaseSignals, unittest.TestCase):
    phases = ("chime",)


class HoldSignalTest(PhaseSignals, unittest.TestCase):
    phases = ("hold",)


class PromptSignalTest(PhaseSignals, unittest.TestCase):
    phases = ("prompt",)


class ResumeTest(unittest.TestCase):
    def test_a_continued_run_paints_its_screen_again(self):
        """While the run is stopped the shell owns the terminal and may clear it; after SIGCONT
        the whole screen comes back, the banner drawn before the stop included."""
        with tempfile.TemporaryDirectory() as folder, Pane() as pane:
            board.write_config(folder, SHORT)
            pane.start([PELLOW], cwd=folder, env=dict(TERM="xterm", **SANITIZED))
            pid = pane.wait_for_pid()
            poll_until(lambda: "00%" in pane.text_rows()[11], 10, 0.02)
            os.kill(pid, signal.SIGTSTP)
            self.assertTrue(process.wait_for_state(pid, "T"), "SIGTSTP did not stop the run")
            with open(pane.tty(), "w") as terminal:
                terminal.write("\x1b[0m\x1b[2J\x1b[H$ fg\r\n")
            time.sleep(0.2)
            self.assertEqual(pane.text_rows()[1].strip(), "", "the test did not clear the pane")
            os.kill(pid, signal.SIGCONT)
            self.assertEqual(pane.wait_exit(20), 0)
            rows = pane.text_rows()
            self.assertTrue(rows[1].strip().startswith("PellowmarchCallChimer"), rows)
            self.assertIn("100% Complete.", rows[11])
            self.assertNotIn("$ fg", "".join(rows))
            self.assertEqual(pane.changes_left(), [])


class CrashSignalTest(unittest.TestCase):
    def test_a_crash_gives_the_terminal_back_then_takes_the_default_action(self):
        for signal_number in (signal.SIGSEGV, signal.SIGABRT, signal.SIGBUS, signal.SIGFPE):
            with self.subTest(signal=signal.Signals(signal_number).name), \
                    tempfile.TemporaryDirectory() as folder, Pane() as pane:
                run = Run(self, pane, folder, PELLOW, limits="ulimit -c 0;")
                run.reach("chime", signal_number)
                os.kill(run.pid, signal_number)
                # The shell reports a death by signal N as 128 + N.
                self.assertEqual(pane.wait_exit(10), 128 + signal_number)
                self.assertEqual(pane.changes_left(), [])
                self.assertFalse(process.alive(run.pid))
                self.assertEqual(os.listdir(folder), ["pellow.cfg"], "files left behind")


if __name__ == "__main__":
    unittest.main()
