"""The program as a sysop meets it at start-up: banner, credit line, the quiet end without a
configuration, redirected output, the terminal given back, and a sound thread that cannot
start."""

import os
import pwd
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from borrowed_user import LENT_USER  # noqa: E402
from pane import Pane  # noqa: E402
from private_log import private_dev_works, run_as_hook  # noqa: E402
from sanitizer import SANITIZED  # noqa: E402
import sound  # noqa: E402

PELLOW = os.environ["PELLOW_BINARY"]
BANNER = "PellowmarchCallChimer   (v 1.1)    08-21-93"
WHITE_16 = ("ansi", 15)
WHITE_24 = ("rgb", (255, 255, 255))
PRIVATE_DEV_WORKS, PRIVATE_DEV_WHY = private_dev_works()


def row_text(cells, row, column, length):
    return "".join(c.char for c in cells[row - 1][column - 1:column - 1 + length])


class NoConfigurationTest(unittest.TestCase):
    def run_without_config(self, env):
        with tempfile.TemporaryDirectory() as empty, Pane() as pane:
            pane.start([PELLOW], cwd=empty, env=env)
            self.assertEqual(pane.wait_exit(), 0)
            self.assertEqual(pane.changes_left(), [])
            return pane.cells(), pane.text_rows(), pane.cursor()

    def test_banner_and_credit_line_then_a_quiet_end(self):
        for env, white in (({"TERM": "xterm-256color"}, WHITE_16),
                           ({"TERM": "xterm-256color", "COLORTERM": "truecolor"}, WHITE_24)):
            with self.subTest(env=env):
                cells, rows, cursor = self.run_without_config(env)
                self.assertEqual(rows[1], " " * 19 + BANNER)
                self.assertEqual(len(rows[3].strip()), 39)
                self.assertTrue(rows[3].startswith(" " * 21) and rows[3][21] != " ")
                for r, row in enumerate(rows):
                    if r not in (1, 3):
                        self.assertEqual(row.strip(), "", f"row {r + 1} is not blank")
                for column in range(20, 63):
                    self.assertEqual(cells[1][column - 1].fg, white, f"banner column {column}")
                self.assertEqual(cells[3][21].fg, white)
                self.assertEqual(cursor, (5, 1))

    def test_redirected_output_receives_the_lines_with_cr_lf(self):
        with tempfile.TemporaryDirectory() as empty, Pane() as pane:
            out = os.path.join(pane.scratch, "out.txt")
            pane.start([PELLOW], cwd=empty, env={"TERM": "xterm"}, stdout_file=out)
            self.assertEqual(pane.wait_exit(), 0)
            data = pane.read("out.txt")
            lines = data.split(b"\r\n")
            self.assertEqual(lines[0], BANNER.encode())
            self.assertEqual(len(lines[1]), 39)
            self.assertEqual(lines[2:], [b""], data)
            self.assertEqual(pane.changes_left(), [])


@unittest.skipIf(os.geteuid() != 0, "needs root to run as a user whose processes a limit counts")
@unittest.skipUnless(PRIVATE_DEV_WORKS, f"no private /dev for the log: {PRIVATE_DEV_WHY}")
class SoundThreadTest(unittest.TestCase):
    def test_a_sound_thread_that_cannot_start_ends_the_run_with_its_log_line(self):
        """As a user left no process to start (RLIMIT_NPROC of 1, the run itself), the sound
        thread does not start: the run ends at once, exit status 0, and says why."""
        user = pwd.getpwnam(LENT_USER)
        with tempfile.TemporaryDirectory() as scratch, tempfile.TemporaryDirectory() as folder:
            os.chmod(scratch, 0o755)
            os.chmod(folder, 0o755)
            with open(os.path.join(folder, "pellow.cfg"), "wb") as f:
                f.write(b"0,24,S\r\n")
            limited = os.path.join(scratch, "limited")
            with open(limited, "w") as f:
                f.write(f"#!/bin/sh\nexec /usr/bin/prlimit --nproc=1 -- {PELLOW}\n")
            os.chmod(limited, 0o755)
            variables = dict(SANITIZED, PELLOW_SOUND="alsa")
            variables.update(sound.null_env(scratch))
            status, run_s, lines = run_as_hook(scratch, folder, variables, limited,
                                               as_user=(user.pw_uid, user.pw_gid))
            self.assertEqual(status, 0)
            self.assertLess(run_s, 5.0, "the run did not end at once")
            self.assertEqual(lines, ["sound thread: Device I/O error (57); Resource temporarily "
                                     "unavailable"])


if __name__ == "__main__":
    unittest.main()
