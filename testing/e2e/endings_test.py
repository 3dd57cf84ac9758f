"""The endings as the sysop sees them: a bad configuration leaves only the banner, the
audio-disabled screen and an alert's final screen with their colours, in 16-colour and in
24-bit rendering, and the decision at the edge of the span under a frozen wall clock."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import board  # noqa: E402
from board import SHORT  # noqa: E402
from frozen_clock import FAKETIME_LIB, frozen_clock_env  # noqa: E402
from pane import Pane  # noqa: E402
import sound  # noqa: E402

PELLOW = os.environ["PELLOW_BINARY"]

PC_16 = {7: ("ansi", 7), 10: ("ansi", 10), 11: ("ansi", 14), 12: ("ansi", 9), 14: ("ansi", 11),
         15: ("ansi", 15)}
PC_24 = {7: ("rgb", (0xAA, 0xAA, 0xAA)), 10: ("rgb", (0x55, 0xFF, 0x55)),
         11: ("rgb", (0x55, 0xFF, 0xFF)), 12: ("rgb", (0xFF, 0x55, 0x55)),
         14: ("rgb", (0xFF, 0xFF, 0x55)), 15: ("rgb", (0xFF, 0xFF, 0xFF))}

HEADER = (10, 9, 26, "The last caller has logged off.")
DISABLED = [HEADER,
            (11, 12, 21, "The audio feature of Pellow is disabled!"),
            (11, 13, 20, " " * 41),
            (12, 14, 25, "       Pellow is Exiting!      ")]
ALERT_FINAL = [HEADER,
               (7, 12, 26, "    Pellow is "),
               (14, 12, 40, "100% "),
               (7, 12, 45, "Complete."),
               (12, 13, 30, " |====================|"),
               (11, 14, 30, " 0                   100")]


class EndingsTest(unittest.TestCase):
    def run_pellow(self, config_bytes, env, timeout=60):
        with tempfile.TemporaryDirectory() as folder, Pane() as pane:
            if config_bytes is not None:
                board.write_config(folder, config_bytes)
            full_env = {"TERM": "xterm-256color"}
            # ALSA's null device: no sound card is needed and nothing is heard.
            full_env.update(sound.null_env(pane.scratch))
            full_env.update(env)
            pane.start([PELLOW], cwd=folder, env=full_env)
            status = pane.wait_exit(timeout)
            self.assertEqual(status, 0)
            self.assertEqual(pane.changes_left(), [])
            return pane.cells(), pane.text_rows(), pane.cursor()

    def assert_writes(self, cells, writes, palette):
        for colour, row, column, text in writes:
            shown = "".join(c.char for c in cells[row - 1][column - 1:column - 1 + len(text)])
            self.assertEqual(shown, text, f"row {row} column {column}")
            for i, cell in enumerate(cells[row - 1][column - 1:column - 1 + len(text)]):
                if cell.char != " ":
                    self.assertEqual(cell.fg, palette[colour], f"row {row} column {column + i}")

    def test_short_or_malformed_configuration_leaves_only_the_banner(self):
        for name, data in (("two values", b"8\r\n22\r\n"), ("empty", b""),
                           ("overflow", b"99999999999\r\n22\r\nS\r\n"),
                           ("type mismatch", b"7.5%\r\n22\r\nS\r\n"),
                           ("LF only", b"8\n22\nS\n")):
            with self.subTest(name):
                cells, rows, cursor = self.run_pellow(data, {})
                self.assertTrue(rows[1].strip().startswith("Pellowmarch"))
                self.assertEqual([r for r, t in enumerate(rows) if t.strip()], [1, 3], rows)
                self.assertEqual(cursor, (5, 1))

    def test_audio_disabled_screen(self):
        # 8 to 8: only 08:00:00.00 is inside, so a run at any other moment is outside.
        for env, palette in (({}, PC_16), ({"COLORTERM": "truecolor"}, PC_24)):
            with self.subTest(env=env):
                cells, rows, cursor = self.run_pellow(b"8\r\n8\r\nF\r\n",
                                                      dict(frozen_clock_env("2026-12-22 09:00:00"),
                                                           **env))
                self.assert_writes(cells, DISABLED, palette)
                self.assertEqual(cursor, (15, 1))

    def test_alert_final_screen(self):
        for env, palette in (({}, PC_16), ({"COLORTERM": "24bit"}, PC_24)):
            with self.subTest(env=env):
                cells, rows, cursor = self.run_pellow(SHORT, env)
                self.assert_writes(cells, ALERT_FINAL, palette)
                self.assertEqual(rows[11].rstrip(), " " * 25 + "    Pellow is 100% Complete.")
                self.assertEqual(cursor, (15, 1))

    @unittest.skipIf(FAKETIME_LIB is None, "libfaketime is not installed")
    def test_the_end_hour_is_inside_to_the_hundredth(self):
        for stamp, alert in (("2026-12-22 22:00:00", True), ("2026-12-22 22:00:00.01", False),
                             ("2026-12-22 07:59:59.99", False), ("2026-12-22 08:00:00", True)):
            with self.subTest(stamp):
                cells, rows, cursor = self.run_pellow(b"8,22,S\r\n", frozen_clock_env(stamp))
                shown = rows[11].strip()
                if alert:
                    self.assertTrue(shown.startswith("Pellow is 100%"), rows)
                else:
                    self.assertEqual(shown, "The audio feature of Pellow is disabled!", rows)


if __name__ == "__main__":
    unittest.main()
