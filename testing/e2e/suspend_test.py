"""Ctrl-Z and then `fg` in the middle of an alert, in a job-control shell (an interactive
bash in a tmux pane), and a stop from outside (`kill -STOP`, then `kill -CONT`, as a board that
suspends its child does), with the sound through ALSA's file plugin and through private PipeWire
and PulseAudio servers. The alert goes on where it stopped, as after a hold: no tone is lost, the
tone that sounded at the stop is heard in two parts that make one whole tone, the stages stay in
step with what is heard, and the run is longer by the time it was stopped."""

import os
import shlex
import shutil
import signal
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import board  # noqa: E402
from pane import Pane  # noqa: E402
import pipewire_server  # noqa: E402
from polling import poll_until  # noqa: E402
import process  # noqa: E402
from sanitizer import SANITIZED  # noqa: E402
import heard_alert  # noqa: E402
import sound  # noqa: E402
import pulseaudio_server  # noqa: E402
from timeline import SHORT_ALERT_HZ, SHORT_STAGES, TONE_S, stage_s  # noqa: E402

PELLOW = os.environ["PELLOW_BINARY"]
PATH = "/usr/local/bin:/usr/bin:/bin"
STOPPED_S = 1.5
# The short alert serves: the stop falls inside its second tone, and two whole tones follow it.
ALERT, ALERT_HZ = board.SHORT, SHORT_ALERT_HZ
STOP_AFTER_STAGE = SHORT_STAGES[1][0]  # 50%, as the second tone begins
# How far the two parts of the tone split by the stop may fall short of a whole tone, or exceed
# it: what a sound server held at the stop and had played by then, a block or two.
SPLIT_WITHIN_S = 0.05


def read_text(path):
    """What the file at `path` holds, or "" while there is none."""
    try:
        with open(path) as f:
            return f.read()
    except FileNotFoundError:
        return ""


def drawn_after(test, pane, stage):
    """Waits until the stage row shows `stage`; returns the moment before the last look that did
    not: the stage was drawn after it. (The look that shows it may end well after the drawing:
    a capture of the pane takes long on a loaded machine.)"""
    not_yet = time.monotonic()
    deadline = not_yet + 15
    while time.monotonic() < deadline:
        looking = time.monotonic()
        if stage in pane.text_rows()[11]:
            return not_yet
        not_yet = looking
        time.sleep(0.01)
    test.fail(f"the {stage} stage was never drawn")


def suspended_run(test, pane, folder, alsa_env):
    """Runs the alert as a job of an interactive bash in `pane`, stops it with Ctrl-Z a
    moment after its second stage and continues it with `fg` STOPPED_S later; returns how long the
    run lasted from its 00% stage to its end, at most."""
    board.write_config(folder, ALERT)
    status = os.path.join(pane.scratch, "status")
    env = " ".join(f"{k}={shlex.quote(v)}" for k, v in dict(TERM="xterm", **alsa_env,
                                                             **SANITIZED).items())
    pane.tmux("new-session", "-d", "-x", "80", "-y", "25", "-s", "run", "env", "-i",
              f"PATH={PATH}", f"HOME={pane.scratch}", "TERM=xterm", "PS1=$ ", "bash", "--norc",
              "--noprofile", "+o", "history", "-i")  # no history to write as the pane closes
    pane.send_keys(f"cd {shlex.quote(folder)} && env {env} {shlex.quote(PELLOW)}", "Enter")
    pid = pane.wait_for_pid()
    first_stage_at = drawn_after(test, pane, "00%")
    test.assertTrue(poll_until(lambda: STOP_AFTER_STAGE in pane.text_rows()[11], 15, 0.01))
    time.sleep(0.3)  # inside a tone
    pane.send_keys("C-z")
    test.assertTrue(process.wait_for_state(pid, "T"), "Ctrl-Z did not stop the run")
    time.sleep(STOPPED_S)
    pane.send_keys("fg", "Enter")
    test.assertTrue(poll_until(lambda: not process.alive(pid), 40, 0.01), "the run did not end")
    ended_at = time.monotonic()
    # The job's status, as the shell has it once the job has ended.
    pane.send_keys(f"echo $? > {shlex.quote(status)}", "Enter")
    # The shell creates the file before it writes the status: the line is whole once it ends.
    test.assertTrue(poll_until(lambda: read_text(status).endswith("\n"), 10, 0.02))
    test.assertEqual(read_text(status).strip(), "0")
    test.assertIn("100%", pane.text_rows()[11])
    return ended_at - first_stage_at


def stopped_from_outside_run(test, pane, folder, alsa_env):
    """Runs the alert in `pane` with no job control, stops it with SIGSTOP a moment after its
    second stage and continues it with SIGCONT STOPPED_S later, as `kill` does; returns how long
    the run lasted from its 00% stage to its end, at most."""
    board.write_config(folder, ALERT)
    pane.start([PELLOW], cwd=folder, env=dict(TERM="xterm", **alsa_env, **SANITIZED))
    pid = pane.wait_for_pid()
    first_stage_at = drawn_after(test, pane, "00%")
    test.assertTrue(poll_until(lambda: STOP_AFTER_STAGE in pane.text_rows()[11], 15, 0.01))
    time.sleep(0.3)  # inside a tone
    os.kill(pid, signal.SIGSTOP)
    test.assertTrue(process.wait_for_state(pid, "T"), "SIGSTOP did not stop the run")
    time.sleep(STOPPED_S)
    os.kill(pid, signal.SIGCONT)
    test.assertEqual(pane.wait_exit(40), 0)
    ended_at = time.monotonic()
    test.assertIn("100%", pane.text_rows()[11])
    return ended_at - first_stage_at


# Each way a run is stopped and continued, by the runner that does it.
STOPS = {"Ctrl-Z and fg": suspended_run, "kill -STOP and kill -CONT": stopped_from_outside_run}


def joined(samples, test):
    """The recording with the silence of the stop taken out, and that silence's length: the
    tone it split is joined again where its two parts meet."""
    stretches = [s for s in sound.silent_stretches_s(samples, min_s=0.5)
                 if sound.first_onset_s(sound.heard_whole(samples), ALERT_HZ[0]) < s[0]]
    test.assertTrue(stretches, "no silence where the run was stopped")
    start_s, length_s = stretches[0]
    first, last = int(start_s * sound.RATE_HZ), int((start_s + length_s) * sound.RATE_HZ)
    return samples[:first] + samples[last:], length_s, sound.tones_in(samples[:first]), \
        sound.tones_in(samples[last:])


class SuspendTest(unittest.TestCase):
    def check_lasted(self, lasted_s):
        # From the 00% stage to the end: the alert, the stop, and the end's few milliseconds.
        expected_s = stage_s(len(ALERT_HZ)) + STOPPED_S
        self.assertGreater(lasted_s, expected_s - 0.2, "the run ended early")
        self.assertLess(lasted_s, expected_s + 1.0, "the run ended late")

    def test_through_the_file_plugin_the_sound_goes_on_where_it_stopped(self):
        """The file plugin records no time: its capture is the whole alert, unbroken."""
        for name, stopped_run in STOPS.items():
            with self.subTest(name), tempfile.TemporaryDirectory() as folder, Pane() as pane:
                capture = os.path.join(pane.scratch, "capture.raw")
                lasted_s = stopped_run(self, pane, folder,
                                       sound.capture_env(pane.scratch, capture))
                self.check_lasted(lasted_s)
                self.assertEqual(heard_alert.problems(sound.read_samples(capture), ALERT_HZ), [])

    def check_through_server(self, Server, recording):
        for name, stopped_run in STOPS.items():
            with self.subTest(name):
                self.check_one_through_server(Server, recording, stopped_run)

    def check_one_through_server(self, Server, recording, stopped_run):
        with tempfile.TemporaryDirectory() as scratch, Pane() as pane:
            folder = os.path.join(scratch, "board")
            os.mkdir(folder)
            with Server(scratch) as server:
                recorder = server.record(os.path.join(scratch, recording))
                lasted_s = stopped_run(self, pane, folder, server.alsa_env())
                samples = recorder.stop()
        self.check_lasted(lasted_s)
        sounded, silence_s, before, after = joined(samples, self)
        self.assertGreater(silence_s, STOPPED_S - 0.3)
        # With the stop taken out the sound is unbroken from the first tone to the last: a
        # server left to run dry after `fg` breaks the tone it was playing, and a break that
        # leaves two long parts would be counted below as the tone heard twice.
        whole = sound.heard_whole(sounded)
        breaks_s = [round(start_s, 3) for start_s, _ in sound.silent_stretches_s(sounded)
                    if sound.first_onset_s(whole, ALERT_HZ[0]) < start_s < whole[-1]["last_s"]]
        self.assertEqual(breaks_s, [], "the sound broke off inside the alert")
        before_whole, after_whole = sound.whole_tones(before), sound.whole_tones(after)
        # The parts of the tone the stop split: the last thing heard before it, the first after.
        split_before, split_after = before[-1], after[0]
        self.assertAlmostEqual(split_before["frequency_hz"] or 0, split_after["frequency_hz"] or 0,
                               delta=1, msg="the stop split two different tones")
        split_s = (split_before["last_s"] - split_before["first_s"] +
                   split_after["last_s"] - split_after["first_s"])
        self.assertLess(abs(split_s - TONE_S), SPLIT_WITHIN_S,
                        f"the split tone's parts make {split_s * 1000:.1f} ms")
        # Every other tone whole, in order: none lost.
        whole_before = [t for t in before_whole if t is not split_before]
        whole_after = [t for t in after_whole if t is not split_after]
        heard_hz = [t["frequency_hz"] for t in whole_before] + [split_after["frequency_hz"]] + \
            [t["frequency_hz"] for t in whole_after]
        self.assertEqual(len(heard_hz), len(ALERT_HZ), [round(hz or 0) for hz in heard_hz])
        for i, (hz, expected_hz) in enumerate(zip(heard_hz, ALERT_HZ)):
            self.assertAlmostEqual(hz, expected_hz, delta=0.5, msg=f"tone {i + 1}")

    @unittest.skipIf(pipewire_server.available(), pipewire_server.available())
    def test_through_pipewire_no_tone_is_lost(self):
        self.check_through_server(pipewire_server.PipeWireServer, "heard.wav")

    @unittest.skipIf(pulseaudio_server.available(), pulseaudio_server.available())
    def test_through_pulseaudio_no_tone_is_lost(self):
        self.check_through_server(pulseaudio_server.PulseAudioServer, "heard.raw")


if __name__ == "__main__":
    unittest.main()
