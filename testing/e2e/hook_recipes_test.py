"""The README's wrappers for a board's log-off hook, run end to end as the README writes them: only
the folder, the program's place on PATH and the sysop's terminal device are the test's own. The
board is a shell in a tmux pane whose terminal is its controlling terminal; the sysop's terminal is
a second pane."""

import os
import re
import shutil
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import board  # noqa: E402
from board_line import BoardListener  # noqa: E402
from pane import Pane  # noqa: E402
import sound  # noqa: E402
from board import SHORT  # noqa: E402
from polling import poll_until  # noqa: E402
from process import pellow_in  # noqa: E402
from sanitizer import SANITIZED  # noqa: E402
import timeline  # noqa: E402

PELLOW = os.environ["PELLOW_BINARY"]
README = os.path.join(os.path.dirname(__file__), "..", "..", "README.md")
BOARD_SCREEN = "BOARD SCREEN: the last call has ended"


def readme_wrappers():
    """The shell scripts of the README that a hook names, in the README's order."""
    with open(README, encoding="utf-8") as f:
        blocks = re.findall(r"```sh\n(.*?)```", f.read(), re.S)
    return [b for b in blocks if b.startswith("#!/bin/sh\n") and "pellow-logoff" in b]


class HookRecipesTest(unittest.TestCase):
    def setUp(self):
        self.wrappers = readme_wrappers()
        self.assertEqual(len(self.wrappers), 3, "the README's hook wrappers")

    def run_hook(self, wrapper, sysop_tty=None, runner="", callers=None, variables=None):
        """Runs `wrapper` as the board runs its hook, from a shell on the board's terminal, while
        keys are typed there, through the command words `runner` when given; returns (seconds the
        hook held the board, the board's pane, the capture, the folder), the panes still open."""
        self.folder = os.path.realpath(tempfile.mkdtemp(prefix="pellow-hook-"))
        self.addCleanup(shutil.rmtree, self.folder, True)
        board_terminal = Pane()
        self.addCleanup(board_terminal.close)
        board.write_config(self.folder, SHORT)
        bin_dir = os.path.join(board_terminal.scratch, "bin")
        os.mkdir(bin_dir)
        os.symlink(PELLOW, os.path.join(bin_dir, "pellow"))
        script = wrapper.replace("/home/sysop/pellow", self.folder)
        if sysop_tty is not None:
            script = script.replace("/dev/tty1", sysop_tty)
        if callers is not None:
            script = script.replace("tcp:23,2222", callers)
        hook = os.path.join(board_terminal.scratch, "pellow-logoff")
        with open(hook, "w") as f:
            f.write(script)
        os.chmod(hook, 0o755)
        capture = os.path.join(board_terminal.scratch, "capture.raw")
        done = os.path.join(board_terminal.scratch, "hook.done")
        typed = os.path.join(board_terminal.scratch, "typed")
        env = dict(PATH=bin_dir + ":/usr/bin:/bin",
                   **sound.capture_env(board_terminal.scratch, capture),
                   **SANITIZED, **(variables or {}))
        board_terminal.start(["sh", "-c", f"printf '%s\\n' '{BOARD_SCREEN}'; {runner} {hook}; "
                              f": > {done}; "
                              f"IFS= read -r line; printf %s \"$line\" > {typed}"],
                             cwd="/", env=env)
        started = time.monotonic()
        time.sleep(0.3)
        board_terminal.send_keys("caller", "Enter")  # typed on the board's terminal during the hook
        poll_until(lambda: os.path.exists(done), 30, 0.02)
        held_s = time.monotonic() - started
        self.assertTrue(os.path.exists(done), "the hook never ended")
        self.assertEqual(board_terminal.wait_exit(10), 0)
        with open(typed) as f:
            self.assertEqual(f.read(), "caller", "the run read the board's terminal")
        return held_s, board_terminal, capture

    def assert_whole_alert_heard(self, capture):
        poll_until(lambda: not pellow_in(self.folder), 20, 0.05)
        tones = sound.heard_whole(sound.read_samples(capture))
        self.assertEqual(len(tones), len(timeline.SHORT_ALERT_HZ), "the short alert's tones")

    def test_the_hook_wrapper_sounds_and_leaves_the_boards_terminal_alone(self):
        held_s, board_terminal, capture = self.run_hook(self.wrappers[0])
        self.assertEqual(board_terminal.text_rows()[0], BOARD_SCREEN,
                         "the board's terminal was cleared")
        self.assertEqual(board_terminal.changes_left(), [])
        self.assertGreater(held_s, timeline.SHORT_ALERT_S, "the board was not held for the alert")
        self.assert_whole_alert_heard(capture)

    def test_setsid_f_lets_the_board_go_on_at_once(self):
        wrapper = self.wrappers[0].replace("setsid -w", "setsid -f")
        self.assertNotEqual(wrapper, self.wrappers[0])
        held_s, board_terminal, capture = self.run_hook(wrapper)
        self.assertTrue(pellow_in(self.folder), "the run was over when the hook ended")
        self.assertEqual(board_terminal.text_rows()[0], BOARD_SCREEN)
        self.assert_whole_alert_heard(capture)

    def test_the_screen_wrapper_draws_on_the_sysops_terminal(self):
        with Pane() as sysop:
            sysop.start(["sleep", "3600"], cwd="/")
            held_s, board_terminal, capture = self.run_hook(self.wrappers[1], sysop_tty=sysop.tty())
            self.assertEqual(board_terminal.text_rows()[0], BOARD_SCREEN)
            self.assert_whole_alert_heard(capture)
            rows = sysop.text_rows()
            self.assertTrue(rows[1].strip().startswith("PellowmarchCallChimer"), rows)
            self.assertEqual(rows[11].rstrip(), " " * 25 + "    Pellow is 100% Complete.")
            self.assertEqual(sysop.changes_left(), [])

    def test_the_screen_wrapper_sounds_when_the_sysops_terminal_is_not_the_users_to_write(self):
        # The board's user may not write to the sysop's terminal: a root hook without the
        # capability that overrides a file's mode, as any other user is.
        runner = "setpriv --bounding-set=-dac_override,-dac_read_search" \
            if os.geteuid() == 0 else ""
        if runner and shutil.which("setpriv") is None:
            self.skipTest("setpriv is not installed")
        with Pane() as sysop:
            sysop.start(["sleep", "3600"], cwd="/")
            os.chmod(sysop.tty(), 0o400)
            held_s, board_terminal, capture = self.run_hook(self.wrappers[1], sysop_tty=sysop.tty(),
                                                            runner=runner)
            self.assertEqual(board_terminal.text_rows()[0], BOARD_SCREEN)
            self.assert_whole_alert_heard(capture)
            self.assertEqual("".join(sysop.text_rows()).strip(), "", "drawn on the terminal")

    def test_the_many_nodes_wrapper_alerts_once_the_last_caller_has_hung_up(self):
        """The board's hook returns at once; the run waits (here up to 10 s) for the caller still
        connected, who hangs up 3 s later, and then alerts."""
        with BoardListener() as listener:
            caller = listener.call()
            hang_up = threading.Timer(3.0, caller.close)
            hang_up.start()
            self.addCleanup(hang_up.cancel)
            held_s, board_terminal, capture = self.run_hook(
                self.wrappers[2], callers=f"tcp:{listener.port}",
                variables=dict(PELLOW_CALLERS_WAIT="10"))
            self.assertLess(held_s, 2.5, "the board was held")
            self.assertTrue(pellow_in(self.folder), "the run did not wait")
            self.assertFalse(os.path.exists(capture), "the alert began with a caller still on")
            self.assertEqual(board_terminal.text_rows()[0], BOARD_SCREEN)
            hang_up.join()
            self.assert_whole_alert_heard(capture)


if __name__ == "__main__":
    unittest.main()
