"""One run of the real program in a tmux pane, driven to a phase of its run (start-up, the read
of pellow.cfg, a chime, a hold, the prompt after a break) so that something can be done to it
there; the sound goes to ALSA's file plugin unless the test chooses another device."""

import os
import signal
import time

from board import SHORT
from polling import poll_until
import process
from sanitizer import SANITIZED
import sound



class Run:
    """One run of the short alert in a pane, driven to a phase."""

    def __init__(self, test, pane, folder, binary, config=SHORT, limits="", redirect="",
                 alsa_env=None):
        self.test, self.pane, self.folder = test, pane, folder
        self.config_path = os.path.join(folder, "pellow.cfg")
        if config is not None:
            with open(self.config_path, "wb") as f:
                f.write(config)
        self.capture = os.path.join(pane.scratch, "capture.raw")
        pid_file = os.path.join(pane.scratch, "pid")
        env = dict(TERM="xterm", **SANITIZED)
        env.update(alsa_env or sound.capture_env(pane.scratch, self.capture))
        pane.start(process.wrapped(binary, pid_file, limits, redirect), cwd=folder, env=env)
        self.pid = process.wait_for_exec(pid_file)
        self.first_stage_at = None  # when 00% was seen: the sound began about then
        self.cut_at = None          # when the sound was asked to stop

    def wait_for_text(self, text, row=None, timeout=15):
        """When `text` was first seen on the screen (on `row`, from 1, when given)."""
        def seen_at():
            rows = self.pane.text_rows()
            if any(text in r for r in (rows if row is None else [rows[row - 1]])):
                return time.monotonic()
            return None

        at = poll_until(seen_at, timeout, 0.01)
        if at is None:
            self.test.fail(f"{text!r} never appeared: {self.pane.text_rows()}")
        return at

    def reach(self, phase, signal_number):
        if phase == "start-up":
            ignored = signal_number == signal.SIGPIPE
            process.wait_for_disposition(self.pid, signal_number, "SigIgn" if ignored else "SigCgt")
            return
        if phase == "configuration read":
            process.wait_for_read_to_begin(self.pid, self.config_path)
            return
        self.first_stage_at = self.wait_for_text("00%", row=12)
        time.sleep(0.5)
        if phase == "hold":
            self.pane.send_keys("C-s")
            time.sleep(0.5)
        elif phase == "prompt":
            self.pane.send_keys("C-c")
            self.cut_at = time.monotonic()
            self.wait_for_text("Hit any key to return to system", row=16)
            time.sleep(0.5)  # past the prompt's pause

    def still_waiting(self, for_s=0.6):
        time.sleep(for_s)
        return process.alive(self.pid)

    def heard_s(self):
        """How long the sound lasted: from its first sample to its last that is not silence. The
        device may be given silence before the first tone (while the run waits for it to start
        playing) and after the cut; neither was heard."""
        samples = sound.read_samples(self.capture)
        return sound.sound_end_s(samples) - sound.sound_start_s(samples)
