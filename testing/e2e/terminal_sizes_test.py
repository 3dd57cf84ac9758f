"""Terminals of every size and kind, as a sysop has them: narrow panes, short panes, a pane resized
during the run, the keyboard when standard input is redirected, Ctrl-Z, and the colours terminfo
gives for TERM. The final screen at any size is the 80 by 25 screen as far as the terminal
reaches, seen through the view that shows the cursor's row."""

import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import board  # noqa: E402
from pane import Pane  # noqa: E402
import process  # noqa: E402
import sound  # noqa: E402
from board import FULL, SHORT  # noqa: E402
from polling import poll_until  # noqa: E402
from sanitizer import SANITIZED  # noqa: E402
import timeline  # noqa: E402

PELLOW = os.environ["PELLOW_BINARY"]
FINAL_CURSOR_ROW = 15  # the position below the bar at the end of an alert


def start(pane, folder, config, env=None, **kwargs):
    board.write_config(folder, config)
    full_env = dict(TERM="xterm", **SANITIZED)
    full_env.update(env if env is not None else sound.null_env(pane.scratch))
    pane.start([PELLOW], cwd=folder, env=full_env, **kwargs)


def wait_for(pane, text, timeout=15):
    if not poll_until(lambda: any(text in row for row in pane.text_rows()), timeout, 0.02):
        raise AssertionError(f"{text!r} never appeared: {pane.text_rows()}")


def child_named(parent, name, timeout=10):
    def found():
        children = subprocess.run(["pgrep", "-P", str(parent)], capture_output=True,
                                  text=True).stdout.split()
        return next((int(c) for c in children if process.comm(int(c)) == name), None)
    pid = poll_until(found, timeout, 0.02)
    if pid is None:
        raise AssertionError(f"{name} did not start")
    return pid


def looks(cells):
    """Each row as (character, foreground, background, bold) per cell."""
    return [[(c.char, c.fg, c.bg, c.bold) for c in row] for row in cells]


def seen_through(reference, width, height):
    """The 80 by 25 reference screen as a terminal of width by height shows it at the end: its
    columns as far as the terminal reaches, its rows from the top of the view that holds the
    cursor's row, blank cells beyond the screen."""
    top = max(1, FINAL_CURSOR_ROW - height + 1) if height < len(reference) else 1
    blank = (" ", None, None, False)
    rows = []
    for row in range(top - 1, top - 1 + height):
        cells = reference[row][:width] if row < len(reference) else []
        rows.append(cells + [blank] * (width - len(cells)))
    return rows


def same_except_default_blanks(test, shown, expected, what):
    """Compares two screens cell by cell; a blank shows the same in any colour of its
    background's default, since tmux reports cells a terminal erased with its default colours."""
    for r, (shown_row, expected_row) in enumerate(zip(shown, expected)):
        for c, (a, b) in enumerate(zip(shown_row, expected_row)):
            if a[0] == " " and b[0] == " " and {a[2], b[2]} <= {None, ("ansi", 0)}:
                continue
            test.assertEqual(a, b, f"{what}: row {r + 1} column {c + 1}")


class ReferenceScreen:
    """The final screen of a short alert at 80 by 25: what every other size shows a part of."""
    cells = None

    @classmethod
    def get(cls):
        if cls.cells is None:
            with tempfile.TemporaryDirectory() as folder, Pane() as pane:
                start(pane, folder, SHORT)
                assert pane.wait_exit(30) == 0
                cls.cells = looks(pane.cells())
        return cls.cells


class NarrowTerminalTest(unittest.TestCase):
    def test_the_full_alert_sounds_and_ends_on_its_final_screen_as_far_as_the_terminal_reaches(self):
        widths = (79, 62, 41)
        runs = []
        try:
            for width in widths:  # side by side: each alert takes 16 s
                folder = tempfile.TemporaryDirectory()
                pane = Pane(width, 25)
                capture = os.path.join(pane.scratch, "capture.raw")
                runs.append((width, folder, pane, capture))
                start(pane, folder.name, FULL, env=sound.capture_env(pane.scratch, capture))
            reference = ReferenceScreen.get()
            for width, folder, pane, capture in runs:
                with self.subTest(columns=width):
                    self.assertEqual(pane.wait_exit(60), 0)
                    full = sound.heard_whole(sound.read_samples(capture))
                    # All 28, in order; the run's end cuts the next tone to a blip, which a
                    # loaded machine may let grow past the count's threshold.
                    heard_hz = [round(t["frequency_hz"]) for t in full]
                    expected_hz = [round(hz) for hz in timeline.FULL_ALERT_HZ]
                    self.assertEqual(heard_hz[:len(expected_hz)], expected_hz, "tones heard")
                    self.assertLessEqual(len(heard_hz), len(expected_hz) + 1, "tones heard")
                    same_except_default_blanks(self, looks(pane.cells()),
                                               seen_through(reference, width, 25), f"{width}")
                    if width == 62:
                        self.assertEqual(pane.text_rows()[11].rstrip(),
                                         " " * 25 + "    Pellow is 100% Complete.")
                    self.assertEqual(pane.cursor(), (FINAL_CURSOR_ROW, 1))
                    self.assertEqual(pane.changes_left(), [])
        finally:
            for _, folder, pane, _ in runs:
                pane.close()
                folder.cleanup()

    def test_at_40_columns_the_screen_is_a_40_column_one(self):
        """Its positions stop at column 40: the first stage's "Complete." at column 45 fails the
        run before the first chime, and the banner, too long for the rest of row 2, starts on row
        3."""
        with tempfile.TemporaryDirectory() as folder, Pane(40, 25) as pane:
            capture = os.path.join(pane.scratch, "capture.raw")
            start(pane, folder, FULL, env=sound.capture_env(pane.scratch, capture))
            self.assertEqual(pane.wait_exit(30), 0)
            rows = pane.text_rows()
            self.assertEqual(rows[1], "")
            self.assertTrue(rows[2].startswith("PellowmarchCallChimer"), rows)
            self.assertTrue(rows[11].startswith(" " * 25 + "    Pellow is"), rows)
            self.assertNotIn("Complete.", "".join(rows))
            samples = sound.read_samples(capture) if os.path.exists(capture) else []
            self.assertEqual(max((abs(v) for v in samples), default=0), 0, "a tone sounded")


class ShortTerminalTest(unittest.TestCase):
    def test_the_view_follows_the_bar_and_the_cursor(self):
        for height in (10, 14):
            with self.subTest(rows=height), tempfile.TemporaryDirectory() as folder, \
                    Pane(80, height) as pane:
                start(pane, folder, SHORT)
                self.assertEqual(pane.wait_exit(30), 0)
                same_except_default_blanks(self, looks(pane.cells()),
                                           seen_through(ReferenceScreen.get(), 80, height),
                                           f"80x{height}")
                self.assertEqual(pane.cursor(), (height, 1))
                self.assertIn("100% Complete.", pane.text_rows()[height - 4])


class ResizeTest(unittest.TestCase):
    def test_a_resize_during_the_run_leaves_the_screen_at_the_new_size(self):
        for width, height in ((60, 12), (100, 30), (50, 25)):
            with self.subTest(size=f"{width}x{height}"), tempfile.TemporaryDirectory() as folder, \
                    Pane() as pane:
                start(pane, folder, SHORT)
                wait_for(pane, "00%")
                pane.resize(width, height)
                self.assertEqual(pane.wait_exit(30), 0)
                same_except_default_blanks(self, looks(pane.cells()),
                                           seen_through(ReferenceScreen.get(), width, height),
                                           f"{width}x{height}")
                self.assertEqual(pane.cursor(), (min(height, FINAL_CURSOR_ROW), 1))


class RedirectedInputTest(unittest.TestCase):
    def test_the_keyboard_is_the_screens_terminal(self):
        """pellow </dev/null in a pane: keys are read from the terminal the screen is on, never
        echoed, Ctrl-S holds until a key, Ctrl-C breaks without a ^C, and the modes come back."""
        with tempfile.TemporaryDirectory() as folder, Pane() as pane:
            start(pane, folder, FULL, stdin_file="/dev/null")
            wait_for(pane, "00%")
            pane.send_keys("#&@")  # none of them on the screen
            pane.send_keys("C-s")
            time.sleep(timeline.stage_s(4) + 1.2)  # past the 20% stage, had it not held
            rows = pane.text_rows()
            self.assertIn("00%", rows[11], "the hold did not hold")
            pane.send_keys("~")
            wait_for(pane, "20%")
            pane.send_keys("!", "C-c")
            wait_for(pane, "*Break*")
            self.assertEqual(pane.wait_exit(10), 0)
            shown = "".join(pane.text_rows())
            self.assertNotIn("^C", shown)
            for typed in "#&@~!":
                self.assertNotIn(typed, shown, "a typed key was echoed")
            self.assertEqual(pane.changes_left(), [])


class SuspendTest(unittest.TestCase):
    def test_ctrl_z_stops_the_run_and_fg_continues_it_whole(self):
        with tempfile.TemporaryDirectory() as folder, Pane() as pane:
            board.write_config(folder, SHORT)
            # A shell with job control in the pane, as the sysop has.
            env = dict(TERM="xterm", PS1="$ ", **sound.null_env(pane.scratch), **SANITIZED)
            pane.start(["bash", "--norc", "--noprofile", "-i"], cwd=folder, env=env)
            pane.send_keys(PELLOW, "Enter")
            pid = child_named(pane.wait_for_pid("bash"), "pellow")
            wait_for(pane, "00%")
            pane.send_keys("C-z")
            self.assertTrue(process.wait_for_state(pid, "T"), "Ctrl-Z did not stop the run")
            wait_for(pane, "Stopped")
            time.sleep(1.0)
            self.assertEqual(process.state(pid), "T")
            pane.send_keys("fg", "Enter")
            wait_for(pane, "100%", timeout=30)
            poll_until(lambda: not process.alive(pid), 10, 0.05)
            rows = pane.text_rows()
            self.assertTrue(rows[1].strip().startswith("PellowmarchCallChimer"), rows)
            self.assertIn("The last caller has logged off.", rows[8])
            self.assertIn("100% Complete.", rows[11])
            self.assertNotIn("Stopped", "".join(rows[:14]), "the shell's lines are left")
            pane.send_keys("exit", "Enter")
            self.assertEqual(pane.wait_exit(10), 0)
            self.assertEqual(pane.changes_left(), [])


class NoJobControlTest(unittest.TestCase):
    def test_without_a_job_control_shell_ctrl_z_is_a_key_left_for_the_next_program(self):
        """Under sh -c, which started the pane's session, nothing could continue a stopped run:
        Ctrl-Z neither stops it nor is lost."""
        with tempfile.TemporaryDirectory() as folder, Pane() as pane:
            typed = os.path.join(pane.scratch, "typed")
            start(pane, folder, SHORT,
                  then=f"dd bs=1 count=1 of={typed} 2>/dev/null;")
            pid = pane.wait_for_pid()
            wait_for(pane, "00%")
            pane.send_keys("C-z")
            self.assertFalse(process.wait_for_state(pid, "T", timeout=1), "the run was stopped")
            wait_for(pane, "100%")
            # The pane's shell records the status once dd has written what it read.
            self.assertEqual(pane.wait_exit(10), 0)
            with open(typed, "rb") as f:
                self.assertEqual(f.read(), b"\x1a")


def sgr_parameters(raw):
    """Every parameter of every SGR sequence in `raw`."""
    found = set()
    for params in re.findall(rb"\x1b\[([0-9;]*)m", raw):
        found |= {int(p) if p else 0 for p in params.split(b";")}
    return found


class TerminfoTest(unittest.TestCase):
    """What terminfo says of TERM decides the colours: the bytes sent (recorded by script(1)
    between the pane and the program) and the cells the pane shows."""

    def run_as(self, term):
        with tempfile.TemporaryDirectory() as folder, Pane() as pane:
            board.write_config(folder, SHORT)
            typescript = os.path.join(pane.scratch, "typescript")
            env = dict(TERM=term, **sound.null_env(pane.scratch), **SANITIZED)
            pane.start(["script", "-qfc", PELLOW, typescript], cwd=folder, env=env)
            self.assertEqual(pane.wait_exit(30), 0)
            self.assertEqual(pane.changes_left(), [])
            with open(typescript, "rb") as f:
                raw = f.read()
            cells = pane.cells()
            self.assertEqual("".join(c.char for c in cells[11][29:53]), "Pellow is 100% Complete.")
            # Light grey (colour 7) "Pellow is", yellow "100%", light red bar, light cyan scale.
            return raw, cells[11][29], cells[11][39], cells[12][31], cells[13][31]

    def test_the_terminals_colours_come_from_terminfo(self):
        bright = set(range(90, 98)) | set(range(100, 108))
        colours = set(range(30, 38)) | set(range(40, 48)) | {38, 48}
        with self.subTest(TERM="vt100"):
            raw, grey, yellow, red, cyan = self.run_as("vt100")
            self.assertEqual(sgr_parameters(raw) & (bright | colours), set(), "a colour was sent")
            for cell in (grey, yellow, red, cyan):
                self.assertEqual((cell.fg, cell.bg), (None, None))
            self.assertEqual([c.bold for c in (grey, yellow, red, cyan)],
                             [False, True, True, True])
        with self.subTest(TERM="linux"):
            raw, grey, yellow, red, cyan = self.run_as("linux")
            self.assertEqual(sgr_parameters(raw) & bright, set(), "a bright colour was sent")
            self.assertEqual([(c.fg, c.bold) for c in (grey, yellow, red, cyan)],
                             [(("ansi", 7), False), (("ansi", 3), True), (("ansi", 1), True),
                              (("ansi", 6), True)])
        with self.subTest(TERM="xterm-256color"):
            raw, grey, yellow, red, cyan = self.run_as("xterm-256color")
            self.assertEqual([(c.fg, c.bold) for c in (grey, yellow, red, cyan)],
                             [(("ansi", 7), False), (("ansi", 11), False), (("ansi", 9), False),
                              (("ansi", 14), False)])


if __name__ == "__main__":
    unittest.main()
