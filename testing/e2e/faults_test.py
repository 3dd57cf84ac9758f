"""Failing parts around the real program: no sound device, a sound device or server that fails,
stalls or freezes in the middle of a run, standard output closed or on a full disk, the terminal
hung up in the middle of a run, pellow.cfg changing while it is read. The run never hangs and
never spins, keeps its timing when only the sound fails, leaves the terminal as it found it,
exits 0, and leaves nothing behind."""

import os
import pty
import select
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import board  # noqa: E402
from pane import Pane  # noqa: E402
from board import FULL, SHORT  # noqa: E402
from driven_run import Run  # noqa: E402
from polling import poll_until  # noqa: E402
from private_log import PrivateLog, private_dev_works, run_as_hook  # noqa: E402
from pty_run import PtyRun  # noqa: E402
import process  # noqa: E402
from sanitizer import SANITIZED  # noqa: E402
import slow_config  # noqa: E402
import sound  # noqa: E402
import pulseaudio_server  # noqa: E402
import timeline  # noqa: E402

PELLOW = os.environ["PELLOW_BINARY"]
# The short alert's last stage comes a period before its fourth tone ends.
LAST_STAGE_S = timeline.stage_s(4)
# How long the end of a run may wait for a sound device that no longer answers.
SOUND_SHUTDOWN_LIMIT_S = 2.0
ALERT_ROWS = {2, 4, 9, 12, 13, 14}  # banner, credit line, header, progress block
PRIVATE_DEV_WORKS, PRIVATE_DEV_WHY = private_dev_works()
HUNG_UP_LINE = ("ending: Device I/O error (57); the terminal hung up (its window was closed or "
                "its line dropped)")


class FifoReader:
    """Reads what the sound device writes into a FIFO for `read_s`, then closes it (the device's
    writes fail from then on) or, with `stall`, stops reading and keeps it open (they block)."""

    def __init__(self, path, read_s, stall=False):
        self.path, self.read_s, self.stall = path, read_s, stall
        self.bytes_read = 0
        self.fd = None
        self.done = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        self.fd = os.open(self.path, os.O_RDONLY)  # waits for the device to open it

        def closed():
            ready, _, _ = select.select([self.fd], [], [], 0.05)
            if ready:
                data = os.read(self.fd, 65536)
                if not data:
                    return True
                self.bytes_read += len(data)
            return False

        poll_until(closed, self.read_s, 0)  # the select is the wait
        if not self.stall:
            os.close(self.fd)
            self.fd = None
        self.done.set()

    def close(self):
        if self.fd is None and not self.done.is_set():
            # The device never opened the FIFO: let the blocked open return.
            try:
                os.close(os.open(self.path, os.O_WRONLY | os.O_NONBLOCK))
            except OSError:
                pass
        self.thread.join(5)
        if self.fd is not None:
            os.close(self.fd)


class SoundFaultTest(unittest.TestCase):
    """Only the sound fails: the run keeps its timing and its screen, and ends as usual."""

    def run_alert(self, pane, folder, alsa_env, during=None):
        """Runs the short alert; `during` is called once its first stage is on the screen.
        Returns the seconds from the first stage to the last and from the last to the exit."""
        run = Run(self, pane, folder, PELLOW, alsa_env=alsa_env)
        first_s = run.wait_for_text("00%", row=12)
        if during:
            during()
        last_s = run.wait_for_text("100%", row=12, timeout=10)
        self.assertEqual(pane.wait_exit(10), 0)
        ended_s = time.monotonic()
        self.assertFalse(process.alive(run.pid))
        self.assertEqual(pane.changes_left(), [])
        rows = pane.text_rows()
        stray = [(n + 1, r) for n, r in enumerate(rows) if r.strip() and n + 1 not in ALERT_ROWS]
        self.assertEqual(stray, [], "something besides the alert reached the screen")
        self.assertEqual(os.listdir(folder), ["pellow.cfg"], "files left behind")
        return last_s - first_s, ended_s - last_s

    def assert_timing_kept(self, stages_s, end_s, may_wait_for_sound=False):
        self.assertGreater(stages_s, LAST_STAGE_S - 0.15)
        self.assertLess(stages_s, LAST_STAGE_S + 1.0)
        # A device that stopped answering may hold the end up to the shutdown limit, no longer.
        limit_s = SOUND_SHUTDOWN_LIMIT_S + 1.0 if may_wait_for_sound else 1.0
        self.assertLess(end_s, limit_s, "the end waited on the sound")

    def test_no_sound_device(self):
        cases = {
            "no default device at all": "",
            "a card that is not there": "pcm.!default { type hw card 31 }\n",
            "a device that fails every write": 'pcm.!default { type file slave.pcm "null" '
                                               'file "/dev/full" format raw }\n',
            "a sound server that is not running": pulseaudio_server.device_config(
                "unix:/nonexistent/pulse-socket"),
        }
        for name, conf in cases.items():
            with self.subTest(name), tempfile.TemporaryDirectory() as folder, Pane() as pane:
                stages_s, end_s = self.run_alert(
                    pane, folder, sound.config_env(pane.scratch, "asound-fault.conf", conf))
                self.assert_timing_kept(stages_s, end_s)

    def test_sound_device_failing_stalling_or_never_opening(self):
        cases = {  # name: (seconds the FIFO is read, stall afterwards); None: never opened
            "writes fail mid-run (reader gone)": (0.8, False),
            "writes block mid-run (reader stalls)": (0.8, True),
            "the device's open never returns": None,
        }
        for name, reading in cases.items():
            with self.subTest(name), tempfile.TemporaryDirectory() as folder, Pane() as pane:
                fifo = os.path.join(pane.scratch, "device.fifo")
                os.mkfifo(fifo)
                reader = FifoReader(fifo, *reading) if reading else None
                try:
                    # The file plugin writes every sample into the FIFO.
                    stages_s, end_s = self.run_alert(pane, folder,
                                                     sound.capture_env(pane.scratch, fifo))
                finally:
                    if reader:
                        reader.close()
                self.assert_timing_kept(stages_s, end_s, may_wait_for_sound=True)
                if reader:
                    self.assertGreater(reader.bytes_read, 0.3 * 2 * sound.RATE_HZ,
                                       "the device did not work before it failed")

    def test_sound_server_killed_or_frozen_mid_run(self):
        reason = pulseaudio_server.available()
        if reason:
            self.skipTest(reason)
        for name in ("killed", "frozen"):
            with self.subTest(name), tempfile.TemporaryDirectory() as folder, Pane() as pane, \
                    pulseaudio_server.PulseAudioServer(pane.scratch) as server:
                def fail():
                    time.sleep(0.6)
                    server.kill() if name == "killed" else server.freeze()
                stages_s, end_s = self.run_alert(pane, folder, server.alsa_env(), during=fail)
                self.assertGreaterEqual(server.streams_created(), 1, "the server was not used")
                self.assert_timing_kept(stages_s, end_s, may_wait_for_sound=True)


class StandardOutputTest(unittest.TestCase):
    def test_closed_or_full_standard_output_ends_the_run_quietly(self):
        # Every line is written to standard output, so the first one fails (error 57): the run
        # ends at once, with no sound, whatever else was closed with it.
        for redirect in (">&-", ">/dev/full", "<&- >&-", "<&- >&- 2>&-"):
            with self.subTest(redirect), tempfile.TemporaryDirectory() as folder, Pane() as pane:
                run = Run(self, pane, folder, PELLOW, redirect=redirect)
                started_s = time.monotonic()
                self.assertEqual(pane.wait_exit(10), 0)
                self.assertLess(time.monotonic() - started_s, 1.5, "the run did not end at once")
                self.assertNotIn("The last caller", "".join(pane.text_rows()))
                self.assertEqual(run.heard_s(), 0, "the alert sounded")
                self.assertEqual(pane.changes_left(), [])
                self.assertEqual(os.listdir(folder), ["pellow.cfg"], "files left behind")

    @unittest.skipUnless(PRIVATE_DEV_WORKS, f"no private /dev for the log: {PRIVATE_DEV_WHY}")
    def test_the_log_line_and_the_check_name_why_standard_output_failed(self):
        # One diagnosis for both: the run's log line and what --check says on standard error.
        cases = {
            "a full disk": (lambda: os.open("/dev/full", os.O_WRONLY),
                            "standard output: No space left on device"),
            "a pipe whose reader has gone": (self.pipe_without_reader,
                                             "the reader of standard output has gone (the pipe "
                                             "leads nowhere)"),
        }
        for name, (open_output, words) in cases.items():
            with self.subTest(name), tempfile.TemporaryDirectory() as scratch, \
                    tempfile.TemporaryDirectory() as folder:
                board.write_config(folder, SHORT)
                output = open_output()
                try:
                    status, _, lines = run_as_hook(scratch, folder, sound.null_env(scratch),
                                                   PELLOW, stdout=output)
                    check = subprocess.run([PELLOW, "--check"], cwd=folder, stdout=output,
                                           stderr=subprocess.PIPE, text=True, timeout=30,
                                           env=dict(SANITIZED, **sound.null_env(scratch)))
                finally:
                    os.close(output)
                self.assertEqual((status, lines), (0, [f"screen: Device I/O error (57); {words}"]))
                self.assertEqual((check.returncode, check.stderr),
                                 (1, f"pellow --check: the report could not be written: {words}\n"))

    @unittest.skipUnless(PRIVATE_DEV_WORKS, f"no private /dev for the log: {PRIVATE_DEV_WHY}")
    def test_a_reader_that_goes_away_mid_run_ends_it_at_the_next_line(self):
        with tempfile.TemporaryDirectory() as scratch, tempfile.TemporaryDirectory() as folder:
            board.write_config(folder, SHORT)
            capture = os.path.join(scratch, "capture.raw")
            reader, writer = os.pipe()

            def read_then_leave():
                os.close(writer)
                taken = b""
                deadline_s = time.monotonic() + 15
                while b"00%\r\n" not in taken and time.monotonic() < deadline_s:
                    if select.select([reader], [], [], 0.05)[0]:
                        taken += os.read(reader, 65536)
                os.close(reader)

            status, _, lines = run_as_hook(scratch, folder, sound.capture_env(scratch, capture),
                                           PELLOW, during=read_then_leave, stdout=writer)
            self.assertEqual((status, lines), (0, ["ending: Device I/O error (57); the reader of "
                                                   "standard output has gone (the pipe leads "
                                                   "nowhere)"]))
            # The next stage's line (50%) fails: the short alert's last tone never sounds.
            heard = sound.heard_whole(sound.read_samples(capture))
            self.assertLess(len(heard), len(timeline.SHORT_ALERT_HZ), "the chimes went on")

    @staticmethod
    def pipe_without_reader():
        reader, writer = os.pipe()
        os.close(reader)
        return writer


@unittest.skipUnless(PRIVATE_DEV_WORKS, f"no private /dev for the log: {PRIVATE_DEV_WHY}")
class HangUpTest(unittest.TestCase):
    def test_terminal_hung_up_mid_run_ends_the_run(self):
        for phase in ("chime", "hold", "prompt"):
            for blocked in (False, True):
                name = f"{phase}, SIGHUP {'blocked' if blocked else 'delivered'}"
                with self.subTest(name), tempfile.TemporaryDirectory() as scratch, \
                        tempfile.TemporaryDirectory() as folder:
                    log = PrivateLog(scratch)
                    run = PtyRun(PELLOW, scratch, folder, FULL,
                                 block_hangup_signal=blocked, log=log)
                    try:
                        self.hang_up_at(run, phase)
                        self.assertEqual(log.lines(), [HUNG_UP_LINE])
                    finally:
                        run.close()
                        log.close()
                    self.assertEqual(os.listdir(folder), ["pellow.cfg"], "files left behind")

    def test_screen_of_a_hook_closed_mid_run_ends_it_with_a_line(self):
        # The hook wrapper that draws on a terminal it is not the session of: setsid, standard
        # output on the terminal. No SIGHUP comes; the terminal itself says that it hung up.
        with tempfile.TemporaryDirectory() as scratch, tempfile.TemporaryDirectory() as folder:
            board.write_config(folder, FULL)
            capture = os.path.join(scratch, "capture.raw")
            master, slave = pty.openpty()
            seen = {}

            def close_the_window():
                os.close(slave)
                drawn = b""
                deadline_s = time.monotonic() + 15
                while b"00%" not in drawn and time.monotonic() < deadline_s:
                    ready, _, _ = select.select([master], [], [], 0.05)
                    if ready:
                        drawn += os.read(master, 65536)
                seen["first_stage_s"] = time.monotonic()
                time.sleep(1.0)
                seen["hung_up_s"] = time.monotonic()
                os.close(master)

            status, _, lines = run_as_hook(
                scratch, folder, dict(TERM="xterm", **sound.capture_env(scratch, capture)),
                PELLOW, during=close_the_window, stdout=slave)
            ended_s = time.monotonic()
            self.assertEqual(status, 0)
            self.assertIn("hung_up_s", seen, "the first stage never came")
            self.assertLess(ended_s - seen["hung_up_s"], 2.0, "the run went on after the hang-up")
            heard_s = len(sound.read_samples(capture)) / sound.RATE_HZ
            self.assertLess(heard_s, seen["hung_up_s"] - seen["first_stage_s"] + 0.5,
                            "the chimes went on after the hang-up")
            self.assertEqual(lines, [HUNG_UP_LINE])
            self.assertEqual(os.listdir(folder), ["pellow.cfg"], "files left behind")

    def hang_up_at(self, run, phase):
        run.read_until(b"00%")
        first_stage_s = time.monotonic()
        time.sleep(0.5)
        if phase == "hold":
            run.type(b"\x13")
            time.sleep(0.5)
        elif phase == "prompt":
            run.type(b"\x03")
            run.read_until(b"Hit any key to return to system")
            time.sleep(0.5)
        cpu_before_s = process.cpu_s(run.child.pid)
        run.hang_up()
        hung_up_s = time.monotonic()
        try:
            status = run.child.wait(5)
        except subprocess.TimeoutExpired:
            spent_s = process.cpu_s(run.child.pid) - cpu_before_s
            self.fail(f"still running 5 s after the hang-up ({spent_s:.2f} s of CPU: "
                      f"{'a spin' if spent_s > 1 else 'a hang'})")
        self.assertEqual(status, 0)
        self.assertLess(time.monotonic() - hung_up_s, 2.0)
        heard_s = len(sound.read_samples(run.capture)) / sound.RATE_HZ
        self.assertLess(heard_s, hung_up_s - first_stage_s + 0.4, "sound after the hang-up")


class ChangingConfigurationTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.read_bytes = slow_config.calibrated_size(PELLOW, env=SANITIZED)

    def test_pellow_cfg_changing_while_it_is_read(self):
        def rewrite(path):
            with open(path, "wb") as f:
                f.write(SHORT)

        def replace(path):
            with open(path + ".new", "wb") as f:
                f.write(b"25,30,S\r\n")
            os.replace(path + ".new", path)

        def grow(path):
            with open(path, "ab") as f:
                f.truncate(os.path.getsize(path) + (64 << 20))

        # What is read past the change: nothing (the data ended under the reader: error 62), or
        # the file as it was opened (a name that now leads elsewhere does not matter).
        cases = {
            "truncated": (lambda path: os.truncate(path, 0), "quiet"),
            "rewritten shorter in place": (rewrite, "quiet"),
            "replaced by a rename": (replace, "alert"),
            "removed": (os.unlink, "alert"),
            "grown": (grow, "alert"),
        }
        for name, (change, outcome) in cases.items():
            with self.subTest(name), tempfile.TemporaryDirectory() as folder, Pane() as pane:
                path = os.path.join(folder, "pellow.cfg")
                slow_config.write(path, SHORT, self.read_bytes)
                run = Run(self, pane, folder, PELLOW, config=None)
                run.reach("configuration read", None)
                position = process.open_position(run.pid, path)
                self.assertLess(position or self.read_bytes, self.read_bytes // 2,
                                "the read was nearly over before the change")
                change(path)
                self.assertEqual(pane.wait_exit(30), 0)
                screen = "".join(pane.text_rows())
                self.assertIn("PellowmarchCallChimer", screen)
                if outcome == "quiet":
                    self.assertNotIn("The last caller", screen)
                else:
                    self.assertIn("100%", pane.text_rows()[11])
                self.assertEqual(pane.changes_left(), [])
                left = sorted(os.listdir(folder))
                self.assertEqual(left, [] if change is os.unlink else ["pellow.cfg"])


if __name__ == "__main__":
    unittest.main()
