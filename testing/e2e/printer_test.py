"""Printer echo (Ctrl-P) through a real print system: `lp` and a private CUPS scheduler whose
queue prints to a file (print_server.py). What reaches paper, job by job, and what a printer
that is missing or refuses does to the run and to the system log. The run is started in a
private mount namespace whose /dev keeps the real devices and has /dev/log lead to a socket of
the test's own, so that its log line is read here."""

import os
import shutil
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import board  # noqa: E402
from private_log import NOTICE_LINE, LogSocket, private_dev_works, unshare_prefix  # noqa
from pane import Pane  # noqa: E402
from polling import poll_until  # noqa: E402
import print_server  # noqa: E402
from sanitizer import SANITIZED  # noqa: E402
import sound  # noqa: E402
from timeline import FULL_STAGES, stage_s  # noqa: E402

PELLOW = os.environ["PELLOW_BINARY"]

# Inside the namespace: the real /dev kept at $1, a fresh /dev with the devices a run and lp open
# leading there and /dev/log leading to the socket $0, then pellow ($3) with PATH $2.
PRIVATE_DEV = ('mkdir -p "$1" && mount --rbind /dev "$1" && mount -t tmpfs pellow-dev /dev && '
               'for d in null zero random urandom tty pts ptmx; do ln -s "$1/$d" "/dev/$d"; done && '
               'ln -s "$0" /dev/log && export PATH="$2" && exec "$3"')


def stage(percentage, bar, scale):
    """The lines a stage writes, as they reach paper."""
    return b"".join(line + b"\r\n" for line in (b"    Pellow is ", percentage, b"Complete.", bar,
                                               scale))


STAGE_40 = stage(b"40%", b" |========           |", b" 0                  100")
STAGE_80 = stage(b"80%", b" |================   |", b" 0                  100")
STAGE_100 = stage(b"100% ", b" |====================|", b" 0                   100")
# When the first stage after 00% is drawn, from the first tone's start.
STAGE_20_S = stage_s(dict(FULL_STAGES)["20%"])
LAST_STAGE_S = stage_s(dict(FULL_STAGES)["100%"])


def unavailable():
    works, why = private_dev_works()
    return print_server.available() or (None if works else why)


@unittest.skipIf(unavailable(), unavailable())
class PrinterTest(unittest.TestCase):
    def start(self, pane, env, path=None):
        """Starts the full alert in `pane` with `env`; returns the socket its log line goes to."""
        folder = tempfile.mkdtemp(prefix="pellow-printer-")
        self.addCleanup(shutil.rmtree, folder, True)
        board.write_config(folder, board.FULL)
        log = LogSocket(os.path.join(folder, "log"))
        self.addCleanup(log.close)
        argv = unshare_prefix() + ["sh", "-c", PRIVATE_DEV, log.path,
                                   os.path.join(folder, "host-dev"),
                                   path or os.environ.get("PATH", "/usr/bin:/bin"), PELLOW]
        pane.start(argv, cwd=folder, env=dict(TERM="xterm", **sound.null_env(pane.scratch),
                                              **SANITIZED, **env))
        return log

    def wait_for_row(self, pane, row, text, timeout=20):
        at = poll_until(lambda: text in pane.text_rows()[row - 1] and time.monotonic(), timeout,
                        0.01)
        if not at:
            self.fail(f"{text!r} never appeared on row {row}: {pane.text_rows()}")
        return at

    def test_each_span_of_echo_is_one_titled_job_and_the_alert_keeps_its_time(self):
        with print_server.PrintServer() as server, Pane() as pane:
            log = self.start(pane, server.env)
            first_stage_at = self.wait_for_row(pane, 12, "00%")
            self.wait_for_row(pane, 12, "20%")
            pane.send_keys("C-p")  # on: the 40% stage is echoed
            self.wait_for_row(pane, 12, "40%")
            pane.send_keys("C-p")  # off
            # On and off again with nothing written between: no job.
            time.sleep(0.3)
            pane.send_keys("C-p")
            time.sleep(0.3)
            pane.send_keys("C-p")
            self.wait_for_row(pane, 12, "60%")
            pane.send_keys("C-p")  # on to the end of the run
            last_stage_at = self.wait_for_row(pane, 12, "100%")
            self.assertEqual(pane.wait_exit(10), 0)
            jobs = server.printed(2)
            self.assertEqual(jobs, [("pellow", STAGE_40), ("pellow", STAGE_80 + STAGE_100)])
            with open(server.paper, "rb") as paper:
                self.assertEqual(paper.read(), STAGE_80 + STAGE_100, "the last job's paper")
            self.assertEqual(len(server.lp_tool("lpstat", "-W", "all", "-o").stdout.splitlines()),
                             2, "a span with no text reached the printer")
            shown_s = last_stage_at - first_stage_at
            self.assertGreater(shown_s, LAST_STAGE_S - 0.3, "the alert was cut short")
            self.assertLess(shown_s, LAST_STAGE_S + 0.5, "the printer held the alert up")
            self.assertEqual(log.lines(), [])
            self.assertEqual(pane.changes_left(), [])

    def test_a_missing_or_refusing_printer_ends_the_alert_at_the_next_line(self):
        scratch = tempfile.mkdtemp(prefix="pellow-printer-")
        self.addCleanup(shutil.rmtree, scratch, True)
        no_lp = os.path.join(scratch, "bin")
        os.mkdir(no_lp)
        cases = {
            "no default destination": dict(default_queue=False),
            "scheduler not running": None,
            "queue refusing jobs": dict(reject=True),
            "lp not installed": dict(path=no_lp),
        }
        for name, case in cases.items():
            with self.subTest(name), Pane() as pane:
                server = None
                env = {"CUPS_SERVER": os.path.join(scratch, "no-scheduler.sock")}
                if case is not None:
                    server = print_server.PrintServer(case.get("default_queue", True))
                    self.addCleanup(server.close)
                    env = server.env
                    if case.get("reject"):
                        server.reject_jobs()
                path = (case or {}).get("path")
                if path:
                    reason = "lp: No such file or directory"
                else:
                    # What lp itself says about this printer.
                    said = print_server.lp_said(env)
                    self.assertTrue(said, "lp did not fail here")
                    reason = said
                log = self.start(pane, env, path)
                first_stage_at = self.wait_for_row(pane, 12, "00%")
                pane.send_keys("C-p")
                self.assertEqual(pane.wait_exit(20), 0)
                ended_s = time.monotonic() - first_stage_at
                self.assertGreater(ended_s, STAGE_20_S - 0.3, "the printer failed before a line")
                self.assertLess(ended_s, STAGE_20_S + 1.5, "the run went on past the line")
                rows = pane.text_rows()
                self.assertIn("00%", rows[11])
                self.assertNotIn("20%", rows[11])
                lines = log.lines()
                self.assertEqual(len(lines), 1, lines)
                self.assertEqual(NOTICE_LINE.fullmatch(lines[0]).group(2),
                                 "ending: Device I/O error (57); " + reason)
                self.assertEqual(pane.changes_left(), [])
                if server is not None:
                    self.assertEqual(server.printed(0, timeout=0), [])
                    server.close()


if __name__ == "__main__":
    unittest.main()
