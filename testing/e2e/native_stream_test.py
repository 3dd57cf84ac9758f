"""The chimes through PipeWire's own stream, as a desktop user's run plays them: the private server
of pipewire_server.py found in the run's runtime folder alone (XDG_RUNTIME_DIR, no ALSA
configuration of the user's), the sink's monitor recorded. Started as a board's hook starts it,
every tone is heard whole and in step and the sound ends with its blip; on a pty, the first tone
follows the first stage within a block of the server's and a user break leaves at most one
block; --check names the stream. A socket that nobody serves leaves the run to ALSA, on time,
with ALSA's one line in the log. (A server killed mid-run is diagnostics_test.py's.)"""

import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import board  # noqa: E402
from board import FULL, SHORT  # noqa: E402
import heard_alert  # noqa: E402
import pipewire_server  # noqa: E402
from private_log import private_dev_works, run_as_hook  # noqa: E402
from pty_run import PtyRun  # noqa: E402
from recording_clock import GrowthClock  # noqa: E402
from sanitizer import SANITIZED  # noqa: E402
import sound  # noqa: E402
from timeline import FULL_ALERT_HZ, PERIOD_S, SHORT_ALERT_S, stage_s  # noqa: E402

PELLOW = os.environ["PELLOW_BINARY"]
PATH = "/usr/local/bin:/usr/bin:/bin"
# The block pellow's own stream asks the server for, as a length.
BLOCK_S = 2048 / sound.RATE_HZ
# How late the test itself may see a stage on the pty and send a break, on a loaded machine.
BREAK_MARGIN_S = 0.015


@unittest.skipIf(pipewire_server.available(), pipewire_server.available())
@unittest.skipUnless(*private_dev_works())
class NativeStreamTest(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="pellow-native-")
        self.addCleanup(shutil.rmtree, self.scratch, True)
        self.folder = os.path.join(self.scratch, "board")
        self.home = os.path.join(self.scratch, "home")
        os.makedirs(self.folder)
        os.makedirs(self.home)

    def hook_variables(self, runtime_dir, **extra):
        """A hook's bare environment, with the desktop user's runtime folder."""
        return dict(PATH=PATH, HOME=self.home, XDG_RUNTIME_DIR=runtime_dir, **SANITIZED, **extra)

    def check(self, variables):
        return subprocess.run(["env", "-i", *[f"{k}={v}" for k, v in variables.items()], PELLOW,
                               "--check"], cwd=self.folder, capture_output=True, text=True,
                              timeout=30).stdout

    def test_a_hook_run_is_heard_whole_in_step_and_ends_with_its_blip(self):
        board.write_config(self.folder, FULL)
        with pipewire_server.PipeWireServer(self.scratch) as server:
            variables = self.hook_variables(server.runtime_dir)
            report = self.check(variables)
            self.assertIn(f"PipeWire's own stream, on the server at {server.socket}", report)
            self.assertIn("exit status 0", report)
            self.assertIn("ALSA's default PCM leads to",
                          self.check(dict(variables, PELLOW_SOUND="alsa")))
            recorder = server.record(os.path.join(self.scratch, "heard.wav"))
            status, _, lines = run_as_hook(self.scratch, self.folder, variables, PELLOW)
            samples = recorder.stop()
        self.assertEqual((status, lines), (0, []))
        # The frames written are the frames heard: the end as exactly as through a file.
        self.assertEqual(heard_alert.problems(samples, FULL_ALERT_HZ,
                                              heard_alert.EXACT_END_WITHIN_S), [])

    def test_the_first_tone_follows_its_stage_and_a_break_leaves_at_most_a_block(self):
        """On the pty: the first tone heard within a block and 5 ms of the 00% stage, and what is
        heard after a user break at most one block and 2 ms (on the timeline of the stages).
        The recording is laid on the monotonic clock by its growth, which a recorder that the
        server runs a cycle late puts a block late: the first tone is measured against the
        20% stage's own tone, as the run's start wait for its device."""
        for wait_s in (1.0, 1.3):
            with self.subTest(break_after_20_percent_s=wait_s):
                scratch = tempfile.mkdtemp(dir=self.scratch)
                folder = os.path.join(scratch, "board")
                os.makedirs(folder)
                recording = os.path.join(scratch, "heard.wav")
                with pipewire_server.PipeWireServer(scratch) as server:
                    recorder = server.record(recording)
                    clock = GrowthClock(recording)
                    run = PtyRun(PELLOW, scratch, folder, FULL,
                                 alsa_env={"XDG_RUNTIME_DIR": server.runtime_dir})
                    try:
                        run.read_until(b"00%", timeout=15)
                        first_stage_at = time.monotonic()
                        seen_at, broke_at = run.user_break(b"20%", wait_s)
                    finally:
                        run.close()
                    samples = recorder.stop()
                start_s = clock.start_s(os.path.getsize(recording) - 2 * len(samples))
                whole = sound.heard_whole(samples)
                onset_s = sound.first_onset_s(whole, FULL_ALERT_HZ[0])
                self.assertIsNotNone(onset_s, "nothing heard whole before the break")
                self.assertGreater(len(whole), 4, "the 20% stage's tone not heard whole")
                # The pty shows a stage at or after its drawing: the tone may seem early by the
                # test's own lateness, never late by it.
                first_s = start_s + onset_s - first_stage_at
                in_step_s = start_s + whole[4]["first_s"] - seen_at - PERIOD_S
                self.assertLess(first_s - in_step_s, BLOCK_S + 0.005,
                                f"the first tone {first_s * 1000:.1f} ms after the 00% stage, "
                                f"the 20% stage's {in_step_s * 1000:.1f} ms after its own")
                self.assertGreater(first_s, -BREAK_MARGIN_S,
                                   f"the first tone {-first_s * 1000:.1f} ms before its stage")
                break_s = stage_s(4) + broke_at - seen_at
                after_s = sound.sound_end_s(samples) - onset_s - break_s
                self.assertLess(after_s, BLOCK_S + 0.002 + BREAK_MARGIN_S,
                                f"heard {after_s * 1000:.1f} ms after the break")

    def test_a_server_that_stops_answering_costs_the_sound_and_one_line_never_the_time(self):
        """Frozen (SIGSTOP) before the run or in its second tone: the run keeps its time and its
        line says that the server did not answer, never that there is no sound card."""
        board.write_config(self.folder, SHORT)
        socket_path = None
        for frozen_after_s, line in (
                (None, "sound: PipeWire stream at {}: the server did not answer within 1000 ms"),
                (1.0, "sound: PipeWire stream at {} failed while playing: the server did not "
                      "answer within 500 ms")):
            with self.subTest(frozen_after_s=frozen_after_s), \
                    pipewire_server.PipeWireServer(tempfile.mkdtemp(dir=self.scratch)) as server:
                socket_path = server.socket
                if frozen_after_s is None:
                    server.freeze()

                def freeze():
                    time.sleep(frozen_after_s)
                    server.freeze()

                status, run_s, lines = run_as_hook(
                    self.scratch, self.folder, self.hook_variables(server.runtime_dir), PELLOW,
                    during=freeze if frozen_after_s else None)
                server.thaw()
                self.assertEqual(status, 0)
                self.assertGreater(run_s, SHORT_ALERT_S - 0.1, "the run did not keep its time")
                self.assertLess(run_s, SHORT_ALERT_S + 1.0, "the run waited on the server")
                self.assertEqual(lines, [line.format(socket_path)])

    def test_a_socket_nobody_serves_leaves_the_run_to_alsa_on_time(self):
        """A server that has gone and left its socket: the stream cannot be made, and ALSA's
        default device (here no card at all) is tried instead, within the run's own time."""
        board.write_config(self.folder, SHORT)
        runtime_dir = os.path.join(self.scratch, "runtime")
        os.makedirs(runtime_dir, mode=0o700)
        stale = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        stale.bind(os.path.join(runtime_dir, "pipewire-0"))
        stale.close()  # bound, never listening: a connection is refused
        status, run_s, lines = run_as_hook(self.scratch, self.folder,
                                           self.hook_variables(runtime_dir), PELLOW)
        self.assertEqual(status, 0)
        self.assertGreater(run_s, SHORT_ALERT_S - 0.1, "the run did not keep its time")
        self.assertLess(run_s, SHORT_ALERT_S + 1.5, "the run did not keep its time")
        self.assertEqual(len(lines), 1, lines)
        self.assertTrue(lines[0].startswith("sound: ALSA device default: "), lines[0])


if __name__ == "__main__":
    unittest.main()
