"""One alert for a board's emptying, heard through a private sound server whose sink is
recorded (pulseaudio_server.py, else pipewire_server.py), so that two alerts at once would be
heard as such: four nodes' callers hang up within 1.5 s, each node's log-off hook fires twice
(as a board that runs its clean-up command at the top of every hang-up does), and the eight runs,
started as the board starts them, draw on the board's console (a tmux pane). Exactly one alert
sounds, every tone whole, one screen is drawn, and the seven other runs each leave one line in
the system log and nothing on the console."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import board  # noqa: E402
from board import SHORT  # noqa: E402
from board_line import BoardListener  # noqa: E402
import heard_alert  # noqa: E402
from pane import Pane  # noqa: E402
import pipewire_server  # noqa: E402
from private_log import PrivateLog  # noqa: E402
import pulseaudio_server  # noqa: E402
from sanitizer import SANITIZED  # noqa: E402
from timeline import SHORT_ALERT_HZ  # noqa: E402

PELLOW = os.environ["PELLOW_BINARY"]
SERVER = (pulseaudio_server.PulseAudioServer if pulseaudio_server.available() is None
          else pipewire_server.PipeWireServer)
# When each node's caller hangs up, from the first; each hook fires at once and again 50 ms on.
HANG_UPS_S = (0.0, 0.5, 1.0, 1.5)
SECOND_HOOK_S = 0.05
BOWED_OUT = re.compile(r"another run's alert is under way \(pid (\d+)\); no alert")


@unittest.skipIf(pulseaudio_server.available() and pipewire_server.available(),
                 "no sound server to record")
class OneAlertTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="pellow-one-alert-")
        self.addCleanup(shutil.rmtree, self.scratch, True)
        self.folder = os.path.join(self.scratch, "board")
        os.makedirs(self.folder)
        board.write_config(self.folder, SHORT)
        self.runtime = os.path.join(self.scratch, "runtime")
        os.makedirs(self.runtime, mode=0o700)

    def test_eight_hook_runs_within_two_seconds_give_one_alert_and_one_screen(self):
        with SERVER(self.scratch) as server, BoardListener() as listener, Pane() as pane:
            recorder = server.record(os.path.join(self.scratch, "heard.raw"))
            callers = [listener.call() for _ in HANG_UPS_S]
            pane.start(["sleep", "3600"], cwd=self.folder)  # the console, drawn on by the runs
            console = os.open(pane.tty(), os.O_WRONLY | os.O_NOCTTY)
            self.addCleanup(os.close, console)
            log = PrivateLog(self.scratch)
            self.addCleanup(log.close)
            home = os.path.join(self.scratch, "home")  # the sound server's client keeps a cookie
            os.makedirs(home)
            variables = dict(PATH=os.environ["PATH"], HOME=home, TERM="xterm",
                             XDG_RUNTIME_DIR=self.runtime,
                             PELLOW_CALLERS=f"tcp:{listener.port}", **server.alsa_env(),
                             DBUS_SESSION_BUS_ADDRESS="disabled:", **SANITIZED)
            argv = log.argv(["setsid", "-w", "env", "-i",
                             *[f"{k}={v}" for k, v in variables.items()], PELLOW])
            runs = []

            def hook():
                runs.append(subprocess.Popen(argv, cwd=self.folder, stdin=subprocess.DEVNULL,
                                             stdout=console, stderr=console,
                                             start_new_session=True))

            started_s = time.monotonic()
            for caller, at_s in zip(callers, HANG_UPS_S):
                time.sleep(max(0.0, started_s + at_s - time.monotonic()))
                caller.close()
                hook()
                threading.Timer(SECOND_HOOK_S, hook).start()
            time.sleep(SECOND_HOOK_S + 0.2)
            self.assertEqual(len(runs), 8)
            self.assertEqual([run.wait(60) for run in runs], [0] * 8)
            samples = recorder.stop()
            lines = log.lines()
            rows = pane.text_rows()

        self.assertEqual(heard_alert.problems(samples, SHORT_ALERT_HZ), [])
        self.assertEqual(len(lines), 7, lines)
        holders = {BOWED_OUT.fullmatch(line).group(1) for line in lines}
        self.assertEqual(len(holders), 1, lines)
        screen = "\n".join(rows)
        self.assertEqual(screen.count("Pellow is 100% Complete."), 1, screen)
        self.assertNotIn("pellow:", screen)


if __name__ == "__main__":
    unittest.main()
