"""The chime on the sysop's desktop, end to end: the board's machine has no sound of its own
(ALSA's default device is a card that is not there, as on a headless server) and PULSE_SERVER
names a sound server elsewhere: the private PulseAudio server of pulseaudio_server.py, listening
on a loopback TCP port and on a unix socket in a scratch folder (where an ssh tunnel of the
desktop's socket puts one). Its sink is recorded: every tone is heard whole and in step. A server
killed mid-run leaves the run silent, on time, with one line in its log (private_log.py); a server
that never answers never holds the screens. Across a network whose every way takes 50 ms
(lag_relay.py), every tone is still heard whole, each stage drawn as its tone is heard, and a
break is heard to stop within a block and the trip of the break to the server."""

import glob
import os
import re
import select
import shlex
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import board  # noqa: E402
from board import FULL, SHORT  # noqa: E402
import heard_alert  # noqa: E402
from hook_board import HookBoard  # noqa: E402
from lag_relay import LagRelay  # noqa: E402
from loopback import free_port  # noqa: E402
from pane import Pane  # noqa: E402
from polling import poll_until  # noqa: E402
from private_log import private_dev_works  # noqa: E402
from pty_run import PtyRun  # noqa: E402
from run_isolated import NO_SESSION_BUS  # noqa: E402
import pulseaudio_server  # noqa: E402
from sanitizer import SANITIZED  # noqa: E402
from server_tones_test import BREAK_MARGIN_S  # noqa: E402
import sound  # noqa: E402
from timeline import (FULL_ALERT_HZ, FULL_STAGES, SHORT_ALERT_HZ, SHORT_ALERT_S,  # noqa: E402
                      SHORT_STAGES, stage_s)

PELLOW = os.environ["PELLOW_BINARY"]
README = os.path.join(os.path.dirname(__file__), "..", "..", "README.md")
# How long the end of a run may wait for a sound device that stopped answering.
SOUND_SHUTDOWN_LIMIT_S = 2.0
# How long a run's start waits for a named server that does not answer (the player's limit).
NETWORK_READY_LIMIT_S = 1.0
# How long after its alert a run may end whose server stopped answering: the sound's end is
# bounded by half a second, the rest is the margin of a loaded machine.
FROZEN_END_LIMIT_S = 1.0
# Each way across the network that lag_relay.py stands in for: a desktop some way off.
LAG_S = 0.05
# What a network adds to a run: its connection and its stream take about five round trips to open
# and start, one more to close, besides the longer silence before the first tone (0.26 s).
NETWORK_RUN_EXTRA_S = 1.0 + 6 * 2 * LAG_S
# How closely a stage is drawn to the moment its tone is heard, as the test can tell on a loaded
# machine (its reading of the pty and of the recording's clock). A lag that the delay the server
# reports did not cover would draw every stage the lag or more ahead of its tone.
DRAWN_WITH_HEARD_S = 0.03
# A key is typed this long after the break's question, and the run ends within the limit of it.
KEY_AFTER_BREAK_S = 0.5
KEY_END_LIMIT_S = 1.0


def pulse_plugin_path():
    """ALSA's pulse plugin, installed or unpacked for the tests alone; None when neither."""
    found = (glob.glob("/usr/lib/*/alsa-lib/libasound_module_pcm_pulse.so") +
             glob.glob("/usr/local/lib/pellow-tests/*/usr/lib/*/alsa-lib/"
                       "libasound_module_pcm_pulse.so"))
    return found[0] if found else None


def readme_recipe():
    """The README's recipe for the chime on the desktop: the desktop's ssh command (its lines
    joined), the client configuration of the board's user, and the hook wrapper."""
    with open(README, encoding="utf-8") as f:
        blocks = re.findall(r"```(?:sh|conf)\n(.*?)```", f.read(), re.S)
    ssh = [b for b in blocks if b.startswith("ssh ")]
    client_conf = [b for b in blocks if b.startswith("default-server")]
    wrapper = [b for b in blocks if b.startswith("#!/bin/sh\n") and "pellow-logoff" in b]
    assert len(ssh) == 1 and len(client_conf) == 1 and wrapper, "the README's recipe"
    return ssh[0].replace("\\\n", " "), client_conf[0], wrapper[0]


def listening(port):
    try:
        socket.create_connection(("127.0.0.1", port), 1).close()
        return True
    except OSError:
        return False


class ServerBoard(HookBoard):
    """The board's machine, with no sound of its own, and private servers for it to reach."""

    def setUp(self):
        self.make_board("pellow-remote-")
        self.home = os.path.join(self.scratch, "home")
        os.makedirs(self.home)
        # The board's machine: no card, and only where ALSA finds the pulse plugin.
        headless = "pcm.!default { type hw card 31 }\n"
        headless += f'pcm_type.pulse {{ lib "{pulse_plugin_path()}" }}\n'
        self.alsa_env = sound.config_env(self.scratch, "asound-headless.conf", headless)

    def server(self, **options):
        port = free_port()
        server = pulseaudio_server.PulseAudioServer(tempfile.mkdtemp(dir=self.scratch), port,
                                                    **options)
        self.addCleanup(server.close)
        if not poll_until(lambda: listening(port), 10, 0.02):
            self.fail("the server does not listen on its TCP port")
        server.tcp_port = port
        server.tcp_address = f"tcp:127.0.0.1:{port}"
        return server

    def client_env(self, pulse_server):
        """The run's own: a home and a runtime folder of the test's, and the server named."""
        return dict(HOME=self.home, PULSE_RUNTIME_PATH=os.path.join(self.home, "pulse"),
                    PULSE_SERVER=pulse_server, **self.alsa_env, **SANITIZED)

    def server_run(self, pulse_server, config=SHORT, during=None):
        """As a board's hook starts pellow, with the server named; `during` runs beside it.
        Returns the exit status, the run's length in seconds and its log lines."""
        return self.hook_run(config, self.client_env(pulse_server), during=during)

    def seen(self, pane, text):
        """When `text` was first seen on row 12 of the pane."""
        at = poll_until(lambda: text in pane.text_rows()[11] and time.monotonic(), 15, 0.01)
        if not at:
            self.fail(f"{text!r} never appeared: {pane.text_rows()}")
        return at


@unittest.skipIf(pulseaudio_server.available(), pulseaudio_server.available())
@unittest.skipUnless(*private_dev_works())
class RemoteServerTest(ServerBoard, unittest.TestCase):

    def test_every_tone_is_heard_whole_and_in_step(self):
        for name, address, config, expected_hz in (
                ("TCP", "tcp", SHORT, SHORT_ALERT_HZ),
                ("unix socket", "unix", SHORT, SHORT_ALERT_HZ),
                ("TCP, the full alert in a terminal", "tcp", FULL, FULL_ALERT_HZ)):
            with self.subTest(name):
                server = self.server()
                pulse_server = server.tcp_address if address == "tcp" else f"unix:{server.socket}"
                recorder = server.record(os.path.join(self.scratch, "heard.raw"))
                if config == FULL:
                    board.write_config(self.folder, config)
                    with Pane() as pane:
                        pane.start([PELLOW], cwd=self.folder,
                                   env=dict(TERM="xterm", **self.client_env(pulse_server)))
                        self.assertEqual(pane.wait_exit(60), 0)
                else:
                    status, _, lines = self.server_run(pulse_server, config)
                    self.assertEqual((status, lines), (0, []))
                self.assertEqual(heard_alert.problems(recorder.stop(), expected_hz), [])
                self.assertGreaterEqual(server.streams_created(), 1)

    def test_the_readmes_recipe_plays_on_the_desktop(self):
        ssh, client_conf, wrapper = readme_recipe()
        if shutil.which("ssh") is None:
            self.skipTest("ssh is not installed")
        # ssh's own reading of the desktop's command: the board's socket leads to the desktop's.
        words = shlex.split(ssh.replace("$XDG_RUNTIME_DIR", "/run/user/1000"))
        read = subprocess.run(["ssh", "-G", "-F", "/dev/null", *words[1:]], capture_output=True,
                              text=True, env=dict(PATH=os.environ["PATH"], HOME=self.home))
        self.assertEqual(read.returncode, 0, read.stderr)
        self.assertIn("remoteforward /home/bbs/chime.sock /run/user/1000/pulse/native",
                      read.stdout.splitlines())
        self.assertIn("exitonforwardfailure yes", read.stdout.splitlines())
        # The board's end: its user's client configuration and the hook wrapper as the README
        # writes them, the tunnel stood in for by a relay with no lag.
        server = self.server()
        board_socket = os.path.join(self.scratch, "chime.sock")
        tunnel = LagRelay(server.socket, path=board_socket)
        self.addCleanup(tunnel.close)
        board.write_config(self.folder, SHORT)
        bin_dir = os.path.join(self.scratch, "bin")
        os.mkdir(bin_dir)
        os.symlink(PELLOW, os.path.join(bin_dir, "pellow"))
        hook = os.path.join(self.scratch, "pellow-logoff")
        with open(hook, "w") as f:
            f.write(wrapper.replace("/home/sysop/pellow", self.folder))
        os.chmod(hook, 0o755)
        os.makedirs(os.path.join(self.home, ".config", "pulse"))
        with open(os.path.join(self.home, ".config", "pulse", "client.conf"), "w") as f:
            f.write(client_conf.replace("/home/bbs/chime.sock", board_socket))
        variables = dict(PATH=f"{bin_dir}:/usr/bin:/bin", HOME=self.home,
                         PULSE_RUNTIME_PATH=os.path.join(self.home, "pulse"), **self.alsa_env,
                         DBUS_SESSION_BUS_ADDRESS=NO_SESSION_BUS, **SANITIZED)
        recorder = server.record(os.path.join(self.scratch, "heard.raw"))
        status = subprocess.run(["env", "-i", *[f"{k}={v}" for k, v in variables.items()], hook],
                                cwd="/", stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, timeout=60).returncode
        self.assertEqual(status, 0)
        self.assertEqual(heard_alert.problems(recorder.stop(), SHORT_ALERT_HZ), [])

    def test_a_run_soon_after_another_clients_first_connection_is_heard_to_its_end(self):
        """A server a few seconds old that another client first reached a second before the run,
        over loopback TCP: its first reports of a stream's delay can run short, and an end that
        trusted them lost the last tone's end and its blip. The server confirms the end."""
        for attempt in range(3):
            with self.subTest(attempt=attempt):
                server = self.server()
                time.sleep(2.0)
                subprocess.run(["pactl", "-s", server.tcp_address, "info"], env=dict(
                    PATH=os.environ["PATH"], HOME=tempfile.mkdtemp(dir=self.scratch)), stdout=subprocess.DEVNULL,
                    stderr=subprocess.DEVNULL, timeout=10)
                time.sleep(1.0)
                recorder = server.record(os.path.join(self.scratch, "heard.raw"))
                status, _, lines = self.server_run(server.tcp_address)
                self.assertEqual((status, lines), (0, []))
                self.assertEqual(heard_alert.problems(recorder.stop(), SHORT_ALERT_HZ), [])

    def test_a_run_writes_nothing_into_the_home(self):
        """A board user's home, empty as a fresh account's, with no runtime folder: libpulse
        would make its cookie file there on the first connection, and its folders."""
        server = self.server()
        recorder = server.record(os.path.join(self.scratch, "heard.raw"))
        status, _, lines = self.hook_run(SHORT, dict(HOME=self.home, PULSE_SERVER=server.tcp_address,
                                                     **self.alsa_env, **SANITIZED))
        self.assertEqual((status, lines), (0, []))
        self.assertEqual(heard_alert.problems(recorder.stop(), SHORT_ALERT_HZ), [])
        self.assertEqual(os.listdir(self.home), [])

    def test_a_server_that_stops_answering_costs_the_sound_and_one_line_never_the_time(self):
        """Frozen (SIGSTOP) before the run or during it, over TCP and over a unix socket (a
        half-dead ssh tunnel behaves so): the run keeps its time, ends within a moment of its
        alert, and leaves one line that says the server did not answer. A run's start waits for a
        named server at most its ready limit, so a server frozen before the run starts the alert
        that much later."""
        for frozen_after_s in (None, 0.8):
            for way in ("tcp", "unix"):
                with self.subTest(frozen_after_s=frozen_after_s, way=way):
                    server = self.server()
                    address = server.tcp_address if way == "tcp" else f"unix:{server.socket}"
                    if frozen_after_s is None:
                        server.freeze()

                    def freeze():
                        time.sleep(frozen_after_s)
                        server.freeze()

                    status, run_s, lines = self.server_run(
                        address, during=freeze if frozen_after_s else None)
                    server.thaw()
                    self.assertEqual(status, 0)
                    start_s = NETWORK_READY_LIMIT_S if frozen_after_s is None else 0.0
                    self.assertLess(run_s, SHORT_ALERT_S + start_s + FROZEN_END_LIMIT_S,
                                    "the run waited on the server")
                    self.assertEqual(len(lines), 1, lines)
                    if frozen_after_s is None:
                        self.assertEqual(lines[0], f"sound: PulseAudio stream at {address}: Timeout;"
                                         " the server took the connection but did not answer "
                                         "within 1000 ms (stopped, or not a sound server)")
                    else:
                        self.assertEqual(lines[0], f"sound: PulseAudio stream at {address} failed "
                                         "while playing: the server did not answer within 500 ms")

    def test_a_tunnel_without_enable_shm_off_is_named_in_the_runs_line(self):
        server = self.server()
        tunnel_socket = os.path.join(self.scratch, "tunnel.sock")
        tunnel = LagRelay(server.socket, path=tunnel_socket)
        self.addCleanup(tunnel.close)
        status, run_s, lines = self.server_run(f"unix:{tunnel_socket}")
        self.assertEqual(status, 0)
        self.assertLess(run_s, SHORT_ALERT_S + 1.0)
        self.assertEqual(len(lines), 1, lines)
        self.assertRegex(lines[0], rf"^sound: PulseAudio stream at unix:{re.escape(tunnel_socket)}"
                                   r": .*; the server broke off the connection: across a forwarded "
                                   r"socket, turn shared memory off with enable-shm = no")

    def test_a_server_killed_mid_run_leaves_the_run_silent_and_on_time(self):
        server = self.server()

        def kill():
            time.sleep(0.8)
            server.kill()

        status, run_s, lines = self.server_run(server.tcp_address, during=kill)
        self.assertEqual(status, 0)
        self.assertLess(run_s, SHORT_ALERT_S + 1.0, "the run waited on the server")
        self.assertGreater(run_s, SHORT_ALERT_S - 0.1, "the run did not keep its timing")
        self.assertEqual(len(lines), 1, lines)
        self.assertTrue(lines[0].startswith(f"sound: PulseAudio stream at {server.tcp_address} "
                                            "failed while playing: "), lines[0])

    def test_a_server_that_is_not_there_is_one_log_line_with_its_cause(self):
        missing = os.path.join(self.scratch, "none.sock")
        status, run_s, lines = self.server_run(f"unix:{missing}")
        self.assertEqual(status, 0)
        self.assertLess(run_s, SHORT_ALERT_S + 1.0)
        self.assertGreater(run_s, SHORT_ALERT_S - 0.1)
        self.assertEqual(len(lines), 1, lines)
        self.assertRegex(lines[0], rf"^sound: PulseAudio stream at unix:{re.escape(missing)}: .*; "
                                   rf"there is no socket at {re.escape(missing)}: nothing is "
                                   r"forwarded there \(is the ssh tunnel up\?\)$")

    def test_a_server_that_never_answers_never_holds_the_screens(self):
        def silent_listener():
            listener = socket.socket()
            self.addCleanup(listener.close)
            listener.bind(("127.0.0.1", 0))
            listener.listen(8)  # nobody ever accepts
            return f"tcp:127.0.0.1:{listener.getsockname()[1]}"

        def frozen_server():
            server = self.server()
            server.freeze()
            return server.tcp_address

        board.write_config(self.folder, SHORT)
        for name, make in (("a socket nobody accepts on", silent_listener),
                           ("a frozen server", frozen_server)):
            with self.subTest(name), Pane() as pane:
                pane.start([PELLOW], cwd=self.folder,
                           env=dict(TERM="xterm", **self.client_env(make())))
                first_s = self.seen(pane, "00%")
                last_s = self.seen(pane, "100%")
                self.assertEqual(pane.wait_exit(10), 0)
                end_s = time.monotonic() - last_s
                self.assertGreater(last_s - first_s, stage_s(4) - 0.15)
                self.assertLess(last_s - first_s, stage_s(4) + 1.0, "the screens waited")
                self.assertLess(end_s, SOUND_SHUTDOWN_LIMIT_S + 1.0, "the end waited")

    def test_check_names_the_server_and_why_it_does_not_answer(self):
        def listener(family, address, accepting):
            """A socket that listens; `accepting`: it takes each connection and closes it."""
            sock = socket.socket(family)
            self.addCleanup(sock.close)
            sock.bind(address)
            sock.listen(8)
            if accepting:
                def close_each():
                    try:
                        while True:
                            sock.accept()[0].close()
                    except OSError:
                        return  # the socket was closed
                threading.Thread(target=close_each, daemon=True).start()
            return sock.getsockname()

        answering = self.server()
        cookie_wanted = self.server(tcp_acl=None)
        nobody_accepts = "tcp:127.0.0.1:%d" % listener(socket.AF_INET, ("127.0.0.1", 0), False)[1]
        closer = os.path.join(self.scratch, "forwarded.sock")
        listener(socket.AF_UNIX, closer, True)
        stale = os.path.join(self.scratch, "stale.sock")
        with socket.socket(socket.AF_UNIX) as left_behind:
            left_behind.bind(stale)  # closed: the file stays, nobody listens
        tunnel_socket = os.path.join(self.scratch, "tunnel.sock")
        tunnel = LagRelay(answering.socket, path=tunnel_socket)
        self.addCleanup(tunnel.close)
        no_plugin = sound.config_env(self.scratch, "asound-bare.conf",
                                     "pcm.!default { type hw card 31 }\n")
        no_plugin["ALSA_PLUGIN_DIR"] = os.path.join(self.scratch, "no-plugins")
        cases = [
            ("answers", answering.tcp_address, {},
             r"Server    it answered and opened for playback; its stream reports a delay of \d+ ms"),
            ("refused", "tcp:127.0.0.1:%d" % free_port(), {},
             r"Cause     nothing listens on 127\.0\.0\.1 port \d+ \(connection refused\)"),
            ("no socket", "unix:" + os.path.join(self.scratch, "none.sock"), {},
             r"Cause     there is no socket at .*none\.sock: nothing is forwarded there"),
            ("socket left behind", "unix:" + stale, {},
             r"Cause     nothing listens on .*stale\.sock \(connection refused\)"),
            ("nothing forwarded", "unix:" + closer, {},
             r"Cause     .*forwarded\.sock takes a connection and closes it at once"),
            ("shared memory across a tunnel", "unix:" + tunnel_socket, {},
             r"Cause     the server broke off the connection: across a forwarded socket, turn "
             r"shared memory off with enable-shm = no"),
            ("authentication", cookie_wanted.tcp_address, {},
             r"Cause     the server refused this client's authentication"),
            ("never answers", nobody_accepts, {},
             r"Cause     the server took the connection but did not answer within 3000 ms"),
            ("no plugin", answering.tcp_address, dict(no_plugin, PELLOW_SOUND="alsa"),
             r"Cause     ALSA's pulse plugin is not installed here"),
            ("through ALSA's plugin", answering.tcp_address, {"PELLOW_SOUND": "alsa"},
             r"Server    it answered and opened for playback"),
        ]
        board.write_config(self.folder, SHORT)
        for name, address, extra, expected in cases:
            with self.subTest(name):
                env = {"PATH": os.environ["PATH"], **self.client_env(address), **extra}
                result = subprocess.run([PELLOW, "--check"], cwd=self.folder, env=env,
                                        capture_output=True, text=True, timeout=30)
                way = ("through ALSA's pulse plugin" if extra.get("PELLOW_SOUND") == "alsa"
                       else "as pellow's own stream")
                self.assertIn(f"Sound     PULSE_SERVER names the sound server {address}: the "
                              f"chimes go there {way}", result.stdout)
                self.assertRegex(result.stdout, expected)
                self.assertEqual(result.returncode, 1 if "Cause" in expected else 0,
                                 result.stdout)


class StagesAndSound:
    """A run of `config` in a pty of the test's own, its sound recorded at `server`'s sink: when
    each stage was first drawn, and when the recording's first frame was heard, both on the
    monotonic clock. The recording comes in real time from the sink, so each look at its length
    bounds that moment from above; the earliest bound is kept. `break_after` (stage, seconds):
    the run is sent SIGINT that long after the stage is drawn, and a key once it asks for one."""

    def __init__(self, scratch, folder, config, env, server, break_after=None):
        self.stages = SHORT_STAGES if config == SHORT else FULL_STAGES
        self.drawn_s = {}
        self.break_after = break_after
        self.broke_s = self.key_s = None
        self.recording = os.path.join(scratch, "heard.raw")
        recorder = server.record(self.recording)
        self.run = PtyRun(PELLOW, scratch, folder, config,
                          alsa_env={k: v for k, v in env.items() if k not in SANITIZED})
        self.first_frame_s = float("inf")
        try:
            self._watch()
            self.end_s = time.monotonic()
            self.status = self.run.child.wait(10)
        finally:
            self.run.close()
            self.samples = recorder.stop()

    def _watch(self):
        """Reads the pty until the run ends."""
        while True:
            ready, _, _ = select.select([self.run.master], [], [], 0.002)
            now_s = time.monotonic()
            frames = os.path.getsize(self.recording) // 2
            self.first_frame_s = min(self.first_frame_s, now_s - frames / sound.RATE_HZ)
            if ready:
                try:
                    data = os.read(self.run.master, 65536)
                except OSError:  # EIO: the run has ended and closed the pty
                    return
                if not data:
                    return
                self.run.screen += data
                for text, _ in self.stages:
                    # "00%" is within "100%" too, but is drawn first.
                    if text not in self.drawn_s and text.encode() in self.run.screen:
                        self.drawn_s[text] = now_s
            elif self.run.child.poll() is not None:
                return
            self._break(now_s)

    def _break(self, now_s):
        if not self.break_after or self.break_after[0] not in self.drawn_s:
            return
        if self.broke_s is None and now_s >= self.drawn_s[self.break_after[0]] + self.break_after[1]:
            os.kill(self.run.child.pid, signal.SIGINT)
            self.broke_s = now_s
        # A key typed at once would be taken as typed ahead of the question.
        if (self.key_s is None and b"Hit any key" in self.run.screen
                and now_s >= self.broke_s + KEY_AFTER_BREAK_S):
            self.run.type(b"y")
            self.key_s = now_s

    def heard_s(self, samples_s):
        """When the moment `samples_s` into the recording was heard."""
        return self.first_frame_s + samples_s


@unittest.skipIf(pulseaudio_server.available(), pulseaudio_server.available())
@unittest.skipUnless(*private_dev_works())
class NetworkLagTest(ServerBoard, unittest.TestCase):
    """The chime on a desktop across a network whose every way takes LAG_S: lag_relay.py between
    the run and the server's TCP port. The run cannot know the lag: every tone is heard whole all
    the same, each stage is drawn as its tone is heard, and a break is heard to stop within the
    trip that the break's drop takes to the server."""

    def lagged(self, server):
        relay = LagRelay(server.tcp_port, LAG_S)
        self.addCleanup(relay.close)
        return relay.address

    def test_every_tone_is_heard_whole_in_step_and_the_run_on_time(self):
        server = self.server()
        address = self.lagged(server)
        with self.subTest("as a hook"):
            recorder = server.record(os.path.join(self.scratch, "heard.raw"))
            status, run_s, lines = self.server_run(address)
            self.assertEqual((status, lines), (0, []))
            self.assertEqual(heard_alert.problems(recorder.stop(), SHORT_ALERT_HZ), [])
            self.assertLess(run_s, SHORT_ALERT_S + NETWORK_RUN_EXTRA_S, "the run was held")
        with self.subTest("in a terminal"):
            run = StagesAndSound(self.scratch, self.folder, SHORT, self.client_env(address), server)
            self.assertEqual(run.status, 0)
            self.assertEqual(heard_alert.problems(run.samples, SHORT_ALERT_HZ), [])
            onset_s = sound.first_onset_s(sound.heard_whole(run.samples), SHORT_ALERT_HZ[0])
            for text, tones in SHORT_STAGES[1:]:
                ahead_s = run.heard_s(onset_s + stage_s(tones)) - run.drawn_s[text]
                self.assertLess(abs(ahead_s), DRAWN_WITH_HEARD_S,
                                f"{text} drawn {ahead_s * 1000:.1f} ms before its tone is heard")

    def test_a_user_break_is_heard_to_stop_within_a_block_and_the_drops_trip(self):
        """What is heard after a break: the block the server has taken, and all it plays until
        the drop reaches it, a one-way trip later: at most a block of 1024 frames, 2 ms and the
        lag. The break is laid on the timeline from the 20% stage, as the pty shows it."""
        server = self.server()
        for name, address, lag_s in (("direct", server.tcp_address, 0.0),
                                     ("across the network", self.lagged(server), LAG_S)):
            for wait_s in (1.0, 1.27):
                with self.subTest(name, after_20_percent_s=wait_s):
                    run = StagesAndSound(self.scratch, self.folder, FULL, self.client_env(address),
                                         server, break_after=("20%", wait_s))
                    self.assertEqual(run.status, 0)
                    self.assertIsNotNone(run.key_s, "the run never asked for a key")
                    self.assertLess(run.end_s - run.key_s, KEY_END_LIMIT_S,
                                    "the run did not end on time after the key")
                    onset_s = sound.first_onset_s(sound.heard_whole(run.samples), FULL_ALERT_HZ[0])
                    self.assertIsNotNone(onset_s, "nothing heard whole before the break")
                    break_s = stage_s(4) + run.broke_s - run.drawn_s["20%"]
                    after_s = sound.sound_end_s(run.samples) - onset_s - break_s
                    self.assertLess(after_s, 1024 / sound.RATE_HZ + 0.002 + BREAK_MARGIN_S + lag_s,
                                    f"heard {after_s * 1000:.1f} ms after the break")


if __name__ == "__main__":
    unittest.main()
