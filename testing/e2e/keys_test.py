"""The keys a sysop presses during a run: Ctrl-C and its prompt, Ctrl-S (hold), and the keys left
for the program that runs next, or lost where the system refuses to type them back. Ctrl-P
(printer echo) has printer_test.py."""

import os
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import board  # noqa: E402
import refused_typing_back  # noqa: E402
from board import FULL, SHORT  # noqa: E402
from pane import Pane  # noqa: E402
from polling import poll_until  # noqa: E402
from sanitizer import SANITIZED  # noqa: E402
import sound  # noqa: E402

PELLOW = os.environ["PELLOW_BINARY"]


class KeysTest(unittest.TestCase):
    def start(self, pane, folder, config=FULL, env=None, wrapper=(), **kwargs):
        board.write_config(folder, config)
        full_env = dict(TERM="xterm", **sound.null_env(pane.scratch), **SANITIZED)
        full_env.update(env or {})
        pane.start([*wrapper, PELLOW], cwd=folder, env=full_env, **kwargs)
        pane.wait_for_pid()

    def wait_for_row(self, pane, row, text, timeout=10):
        if not poll_until(lambda: text in pane.text_rows()[row - 1], timeout, 0.02):
            self.fail(f"{text!r} never appeared on row {row}: {pane.text_rows()}")

    def test_break_during_a_chime_prompts_and_waits_for_a_real_key(self):
        with tempfile.TemporaryDirectory() as folder, Pane() as pane:
            self.start(pane, folder)
            self.wait_for_row(pane, 12, "00%")
            time.sleep(1.0)
            pane.send_keys("C-c")
            self.wait_for_row(pane, 16, "Hit any key to return to system")
            rows = pane.text_rows()
            self.assertEqual(rows[14], "*Break*")
            self.assertEqual(rows[15], "Hit any key to return to system")
            self.assertIn("00%", rows[11], "the run went on after the break")
            time.sleep(0.6)  # past the prompt's pause
            pane.send_keys("C-c")
            pane.send_keys("C-s")
            time.sleep(0.5)
            self.assertFalse(os.path.exists(os.path.join(pane.scratch, "status")),
                             "Ctrl-C or Ctrl-S answered the prompt")
            pane.send_keys("x")
            self.assertEqual(pane.wait_exit(10), 0)
            self.assertEqual(pane.cursor(), (17, 1))
            self.assertEqual(pane.changes_left(), [])

    def test_break_with_redirected_output_asks_nothing(self):
        with tempfile.TemporaryDirectory() as folder, Pane() as pane:
            out = os.path.join(pane.scratch, "out.txt")
            self.start(pane, folder, stdout_file=out)
            time.sleep(1.0)
            pane.send_keys("C-c")
            self.assertEqual(pane.wait_exit(5), 0)
            self.assertTrue(pane.read("out.txt").endswith(b"*Break*"), pane.read("out.txt"))
            self.assertNotIn("Hit any key", "".join(pane.text_rows()))
            self.assertEqual(pane.changes_left(), [])

    def test_hold_stops_the_display_until_the_next_key(self):
        with tempfile.TemporaryDirectory() as folder, Pane() as pane:
            self.start(pane, folder, config=SHORT)
            self.wait_for_row(pane, 12, "00%")
            pane.send_keys("C-s")
            time.sleep(4.0)  # the short alert would have ended after 2.3 s
            self.assertNotIn("100%", pane.text_rows()[11], "the hold did not hold")
            self.assertFalse(os.path.exists(os.path.join(pane.scratch, "status")))
            pane.send_keys("q")
            self.assertEqual(pane.wait_exit(10), 0)
            self.assertIn("100%", pane.text_rows()[11])
            self.assertEqual(pane.changes_left(), [])

    def test_keys_typed_during_a_run_are_left_for_the_next_program(self):
        # The terminal's end-of-file and quit keys are not typed back: the shell that reads next
        # would end (a logout) or quit.
        with tempfile.TemporaryDirectory() as folder, Pane() as pane:
            typed = os.path.join(pane.scratch, "typed.txt")
            self.start(pane, folder, config=SHORT,
                       then=f"IFS= read -r line; printf '%s' \"$line\" > '{typed}';")
            self.wait_for_row(pane, 12, "00%")
            pane.send_keys("hel", "C-d", "lo", "C-\\", "Enter")
            self.assertEqual(pane.wait_exit(15), 0)
            with open(typed, "rb") as f:
                self.assertEqual(f.read(), b"hello")

    @unittest.skipIf(refused_typing_back.unavailable(), refused_typing_back.unavailable())
    def test_where_the_system_refuses_typing_back_the_keys_are_lost_and_the_run_ends_as_usual(
            self):
        with tempfile.TemporaryDirectory() as folder, Pane() as pane:
            typed = os.path.join(pane.scratch, "typed.txt")
            self.start(pane, folder, config=SHORT,
                       wrapper=(sys.executable, refused_typing_back.__file__),
                       then=f"IFS= read -t 2 -r line; printf '%s' \"$line\" > '{typed}';")
            self.wait_for_row(pane, 12, "00%")
            pane.send_keys("hello", "Enter")
            self.assertEqual(pane.wait_exit(15), 0)
            self.assertIn("100%", pane.text_rows()[11])
            with open(typed, "rb") as f:
                self.assertEqual(f.read(), b"", "a key was typed back")
            self.assertEqual(pane.changes_left(), [])


if __name__ == "__main__":
    unittest.main()
