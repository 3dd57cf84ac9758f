"""The sysop's own commands on the real binary: --help and --version print and leave the
terminal exactly as it was (every byte the pane received is recorded), --check reports what a
run would do (no pellow.cfg, a good file under a frozen wall clock, ALSA's default device at a
running sound server, at one that is not there and at another user's, run as a board runs it),
and any other argument is the normal run but for a near miss of an option, which is a usage error
that names the option meant."""

import os
import re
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
from frozen_clock import FAKETIME_LIB, frozen_clock_env  # noqa: E402
from pane import Pane  # noqa: E402
from polling import poll_until  # noqa: E402
from sanitizer import SANITIZED  # noqa: E402
import sound  # noqa: E402
import pipewire_server  # noqa: E402
import pulseaudio_server  # noqa: E402

PELLOW = os.environ["PELLOW_BINARY"]
SOURCE_DIR = os.path.join(os.path.dirname(__file__), "..", "..")


def project_version():
    with open(os.path.join(SOURCE_DIR, "CMakeLists.txt")) as f:
        return re.search(r"project\(pellow VERSION (\S+)", f.read()).group(1)


def run_detached(argv, cwd, env):
    """As a board's hook starts it: a new session with no terminal, standard input on /dev/null,
    the environment exactly `env`. Returns the exit status, standard output and standard error."""
    done = subprocess.run(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                          start_new_session=True, timeout=60)
    return done.returncode, done.stdout.decode(), done.stderr.decode()


class RecordedPane(Pane):
    """A pane whose command waits until everything written to the terminal is being recorded."""

    def run_recorded(self, argv, cwd, env):
        go = os.path.join(self.scratch, "go")
        self.raw = os.path.join(self.scratch, "terminal.raw")
        waiting = ["sh", "-c", 'while [ ! -e "$0" ]; do sleep 0.02; done; exec "$@"', go] + argv
        self.start(waiting, cwd=cwd, env=env)
        self.tmux("pipe-pane", "-t", "run", "-o", f"cat > '{self.raw}'")
        open(go, "w").close()
        return self.wait_exit()

    def received(self):
        """The bytes the pane received from the command on (and from the shell's silent end)."""
        # pipe-pane hands them on through cat: give it a moment to write what it has.
        poll_until(lambda: os.path.exists(self.raw) and os.path.getsize(self.raw) > 0, 5, 0.05)
        with open(self.raw, "rb") as f:
            return f.read()


class OptionsTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="pellow-options-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        # HOME in the scratch folder: without one, ALSA's pulse plugin keeps its cookie in the
        # home of the user the tests run as.
        self.env = dict(SANITIZED, PATH=os.environ.get("PATH", "/usr/bin:/bin"), HOME=self.folder,
                        **sound.null_env(self.folder))

    def write_config(self, data):
        board.write_config(self.folder, data)

    def test_help_and_version_print_and_leave_the_terminal_alone(self):
        version = project_version()
        for argument, first_line in (("--help", "Usage: pellow [--help | --version | --check [--push]]"),
                                     ("--version", f"pellow {version}")):
            with self.subTest(argument), RecordedPane() as pane:
                status = pane.run_recorded([PELLOW, argument], self.folder,
                                           dict(self.env, TERM="xterm-256color"))
                self.assertEqual(status, 0)
                self.assertEqual(pane.changes_left(), [])
                received = pane.received()
                self.assertNotIn(b"\x1b", received, "an escape sequence reached the terminal")
                self.assertEqual(received.split(b"\r\n")[0].decode(), first_line)
        status, out, err = run_detached([PELLOW, "--version"], self.folder, self.env)
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(len(out.splitlines()), 2, out)
        status, out, err = run_detached([PELLOW, "--help"], self.folder, self.env)
        self.assertEqual((status, err), (0, ""))
        for named in ("--check", "pellow.cfg", "man pellow"):
            self.assertIn(named, out)

    def test_check_without_pellow_cfg_names_error_53(self):
        with RecordedPane() as pane:
            status = pane.run_recorded([PELLOW, "--check"], self.folder,
                                       dict(self.env, TERM="xterm-256color"))
            self.assertEqual(status, 1)
            self.assertEqual(pane.changes_left(), [])
            received = pane.received()
            self.assertNotIn(b"\x1b", received, "the check drew on the terminal")
            self.assertIn(b"Log line  pellow.cfg: File not found (53)", received)

    @unittest.skipIf(FAKETIME_LIB is None, "libfaketime is not installed")
    def test_check_names_the_decision_for_a_frozen_time(self):
        self.write_config(b"8\r\n22\r\nS\r\n")
        for stamp, now, result, expected_status in (
                ("2026-12-22 12:00:00", "12:00:00.00 UTC: a run now shows the short alert",
                 "a run now sounds the short alert (exit status 0)", 0),
                ("2026-12-22 22:00:00.01", "22:00:00.01 UTC: a run now shows the audio-disabled "
                 "screen", "a run now says that its audio is disabled (exit status 0)", 0)):
            with self.subTest(stamp):
                # A device that takes the sound somewhere: the null device plays it nowhere.
                capture = sound.capture_env(self.folder, os.path.join(self.folder, "check.raw"))
                status, out, err = run_detached([PELLOW, "--check"], self.folder,
                                                dict(self.env, **capture,
                                                     **frozen_clock_env(stamp)))
                self.assertEqual(status, expected_status, out + err)
                lines = out.splitlines()
                self.assertIn("Hours     from 08:00:00.00 up to and including 22:00:00.00, local "
                              "time (UTC)", lines)
                self.assertTrue(any(line.startswith("Now       " + now) for line in lines), out)
                self.assertEqual(lines[-1], "Result    " + result)
                self.assertIn("Playback  it opens for playback here and takes sound (only silence "
                              "was played)", lines)

    def test_check_opens_the_device_of_a_running_server(self):
        reason = pulseaudio_server.available()
        if reason:
            self.skipTest(reason)
        self.write_config(FULL)
        with pulseaudio_server.PulseAudioServer(self.folder) as server:
            status, out, err = run_detached([PELLOW, "--check"], self.folder,
                                            dict(self.env, **server.alsa_env()))
            self.assertEqual(status, 0, out + err)
            lines = out.splitlines()
            self.assertIn(f"Sound     ALSA's default PCM leads to ALSA's pulse plugin, a sound "
                          f"server (PulseAudio, or PipeWire's pulse service), at "
                          f"unix:{server.socket}", lines)
            self.assertIn("Playback  it opens for playback here and takes sound (only silence "
                          "was played)", lines)
            self.assertEqual(lines[-1], "Result    a run now sounds the full alert (exit status 0)")

    def test_check_finds_no_sound_on_a_frozen_server(self):
        # A stopped server still takes the connection, into the kernel's queue: PipeWire's plugin
        # opens at once, PulseAudio's waits for an answer that never comes.
        servers = {"PulseAudio": (pulseaudio_server.available, pulseaudio_server.PulseAudioServer),
                   "PipeWire": (pipewire_server.available, pipewire_server.PipeWireServer)}
        self.write_config(FULL)
        for name, (unavailable, Server) in servers.items():
            with self.subTest(name):
                if unavailable():
                    self.skipTest(unavailable())
                with tempfile.TemporaryDirectory() as scratch, Server(scratch) as server:
                    server.freeze()
                    try:
                        started_s = time.monotonic()
                        status, out, err = run_detached([PELLOW, "--check"], self.folder,
                                                        dict(self.env, **server.alsa_env()))
                        took_s = time.monotonic() - started_s
                    finally:
                        server.thaw()
                self.assertEqual(status, 1, out + err)
                self.assertLess(took_s, 10, "the check waited on the server")
                lines = out.splitlines()
                self.assertIn("Playback  it takes no sound here: nothing of a moment of silence "
                              "was played within 1500 ms", lines)
                self.assertIn("Cause     the sound server takes the connection but no sound: it "
                              "has stopped or hangs (restart it, or log in again)", lines)
                self.assertEqual(lines[-1], "Result    a run now draws the full alert, but its "
                                 "chimes cannot reach a device (exit status 1)")

    @unittest.skipIf(os.geteuid() != 0 or shutil.which("setpriv") is None
                     or not pulseaudio_server.pulse_plugin_installed(),
                     "needs root, setpriv and ALSA's pulse plugin")
    def test_check_names_another_users_server(self):
        # Run as nobody, from a folder nobody may read, with a copy of the program nobody may run:
        # a socket of root's that refuses every connection, and a runtime folder of root's that
        # nobody may not enter, where the server's socket would be.
        os.chmod(self.folder, 0o755)
        self.write_config(FULL)
        program = os.path.join(self.folder, "pellow")
        shutil.copy(PELLOW, program)
        socket_path = os.path.join(self.folder, "native")
        refusing = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        refusing.bind(socket_path)
        refusing.close()
        os.chmod(socket_path, 0o777)
        runtime = os.path.join(self.folder, "runtime-of-root")
        os.makedirs(os.path.join(runtime, "pulse"))
        os.chmod(runtime, 0o700)
        in_root_folder = (f"Cause     XDG_RUNTIME_DIR ({runtime}) is root's folder, and nobody "
                          f"may not enter it: run pellow as root, in its session")
        # What ALSA's configuration is (None: the machine's own, where PipeWire's own stream is
        # tried first), the run's variables, and the cause.
        cases = {
            "root's socket": (pulseaudio_server.device_config(f"unix:{socket_path}"), {},
                              f"Cause     the sound server at {socket_path} belongs to root, not "
                              f"to nobody: run pellow as root"),
            "root's runtime folder": (sound.plugin_types("pulse") +
                                      "pcm.!default { type pulse }\n",
                                      {"XDG_RUNTIME_DIR": runtime}, in_root_folder),
            "root's runtime folder, PipeWire's own stream first":
                (None, {"XDG_RUNTIME_DIR": runtime}, in_root_folder),
        }
        for name, (alsa_config, env, cause) in cases.items():
            with self.subTest(name):
                alsa = []
                if alsa_config:
                    conf = sound.config_env(self.folder, "asound-root-server.conf", alsa_config)
                    conf = conf["ALSA_CONFIG_PATH"]
                    os.chmod(conf, 0o644)
                    alsa = [f"ALSA_CONFIG_PATH={conf}"]
                status, out, err = run_detached(
                    ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "env",
                     "-i", *alsa, f"ASAN_OPTIONS={SANITIZED['ASAN_OPTIONS']}"]
                    + [f"{key}={value}" for key, value in env.items()] + [program, "--check"],
                    self.folder, None)
                self.assertEqual(status, 1, out + err)
                lines = out.splitlines()
                self.assertTrue(lines[0].endswith(", as nobody"), lines[0])
                self.assertIn(cause, lines)

    @unittest.skipIf(not pulseaudio_server.pulse_plugin_installed(),
                     "ALSA's pulse plugin is not installed")
    def test_check_names_why_the_sound_cannot_reach_a_missing_server(self):
        self.write_config(FULL)
        missing = os.path.join(self.folder, "no-server", "native")
        conf = sound.config_env(self.folder, "asound-missing-server.conf",
                                pulseaudio_server.device_config(f"unix:{missing}"))
        conf = conf["ALSA_CONFIG_PATH"]
        # env -i: nothing but what is named here, as a board's hook leaves it; HOME in the
        # scratch folder, since without one ALSA's pulse plugin keeps its cookie in the home of
        # the user the tests run as.
        status, out, err = run_detached(["env", "-i", f"ALSA_CONFIG_PATH={conf}",
                                         f"HOME={self.folder}",
                                         f"ASAN_OPTIONS={SANITIZED['ASAN_OPTIONS']}", PELLOW,
                                         "--check"], self.folder, None)
        self.assertEqual(status, 1, out + err)
        self.assertEqual(err, "", "ALSA's messages reached standard error")
        lines = out.splitlines()
        self.assertIn(f"Sound     ALSA's default PCM leads to ALSA's pulse plugin, a sound server "
                      f"(PulseAudio, or PipeWire's pulse service), at unix:{missing}", lines)
        self.assertTrue(any(line.startswith("Playback  it does not open for playback here: "
                                            "Connection refused") for line in lines), out)
        self.assertIn(f"Cause     no sound server listens at {missing}", lines)
        self.assertEqual(lines[-1], "Result    a run now draws the full alert, but its chimes "
                         "cannot reach a device (exit status 1)")

    def test_check_says_that_the_null_device_plays_nowhere(self):
        self.write_config(FULL)
        status, out, err = run_detached([PELLOW, "--check"], self.folder, self.env)
        self.assertEqual((status, err), (1, ""), out)
        lines = out.splitlines()
        self.assertIn("Playback  it opens for playback here and takes sound, but plays it "
                      "nowhere: the null plugin drops every sample, and nothing is heard", lines)
        self.assertEqual(lines[-1], "Result    a run now draws the full alert, but its chimes "
                         "cannot reach a device (exit status 1)")

    def test_check_names_a_server_host_that_does_not_resolve(self):
        # The machine's own ALSA configuration: with no card 0 there, evaluating it complains,
        # and none of that may reach standard error before the report.
        self.write_config(FULL)
        status, out, err = run_detached(
            ["env", "-i", f"HOME={self.folder}", "PULSE_SERVER=tcp:no-such-host.invalid:4713",
             f"ASAN_OPTIONS={SANITIZED['ASAN_OPTIONS']}", PELLOW, "--check"], self.folder, None)
        self.assertEqual((status, err), (1, ""), out)
        causes = [line for line in out.splitlines() if line.startswith("Cause ")]
        self.assertEqual(len(causes), 1, out)
        self.assertTrue(causes[0].startswith("Cause     the host name no-such-host.invalid does "
                                             "not resolve ("), causes[0])

    def test_any_other_argument_gives_the_normal_run(self):
        self.write_config(SHORT)
        with Pane() as pane:
            pane.start([PELLOW, "--unknown", "3", "John Doe"], cwd=self.folder,
                       env=dict(self.env, TERM="xterm-256color"))
            self.assertEqual(pane.wait_exit(), 0)
            rows = pane.text_rows()
            self.assertEqual(rows[1].strip(), "PellowmarchCallChimer   (v 1.1)    08-21-93")
            self.assertEqual(rows[11].strip(), "Pellow is 100% Complete.")
            self.assertEqual(pane.changes_left(), [])
        status, out, err = run_detached([PELLOW, "--check", "pellow.cfg"], self.folder, self.env)
        self.assertEqual((status, out), (2, ""))
        self.assertIn("--check takes no arguments", err)
        # A slip of the sysop's, within the hours of a full alert, sounds and draws nothing.
        self.write_config(FULL)
        capture = os.path.join(self.folder, "slip.raw")
        env = dict(self.env, **sound.capture_env(self.folder, capture))
        for slip, meant in (("--chek", "--check"), ("-c", "--check"), ("--hepl", "--help")):
            with self.subTest(slip):
                status, out, err = run_detached([PELLOW, slip, "3"], self.folder, env)
                self.assertEqual((status, out), (2, ""))
                self.assertEqual(err, f"pellow: unknown option '{slip}'; did you mean "
                                      f"'{meant}'?\nTry 'pellow --help'.\n")
                self.assertFalse(os.path.exists(capture), "the slip opened the sound device")


if __name__ == "__main__":
    unittest.main()
