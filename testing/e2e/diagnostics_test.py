"""Why a run ended quietly, as the system log tells it. The real binary runs in a private mount
namespace whose /dev is a fresh tmpfs: its /dev/log is a socket of the test's own (so the line is
read here, whatever log daemon the machine has), a socket that nobody reads, or nothing at all.
The screen, standard output and the exit status must be the same in every case as in a plain run
outside the namespace."""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import board  # noqa: E402
from board import SHORT  # noqa: E402
from pane import Pane  # noqa: E402
import pipewire_server  # noqa: E402
from private_log import NOTICE_LINE, LogSocket, private_dev_works, unshare_prefix  # noqa
from sanitizer import SANITIZED  # noqa: E402
import sound  # noqa: E402
import pulseaudio_server  # noqa: E402
from timeline import SHORT_ALERT_S  # noqa: E402

PELLOW = os.environ["PELLOW_BINARY"]
TWO_VALUES = b"8\r\n22\r\n"

# Inside the namespace: a fresh /dev, /dev/log pointing at $0 when $0 is not empty, then pellow.
PRIVATE_DEV = ('mount -t tmpfs pellow-dev /dev && { [ -z "$0" ] || ln -s "$0" /dev/log; } '
               '&& exec "$1"')


@unittest.skipUnless(*private_dev_works())
class DiagnosticsTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="pellow-diag-")
        self.addCleanup(shutil.rmtree, self.folder, True)

    def write_config(self, data):
        board.write_config(self.folder, data)

    def argv(self, log_path):
        """pellow with a private /dev whose /dev/log leads to log_path (None: no /dev/log)."""
        return unshare_prefix() + ["sh", "-c", PRIVATE_DEV, log_path or "", PELLOW]

    def run_redirected(self, argv):
        """Runs argv with no terminal at all (a new session, standard output to a file), as a
        board's event runs it; returns the exit status and what reached standard output."""
        out_path = os.path.join(self.folder, "out.txt")
        with open(out_path, "wb") as out:
            status = subprocess.run(argv, cwd=self.folder, stdin=subprocess.DEVNULL, stdout=out,
                                    stderr=subprocess.STDOUT, start_new_session=True,
                                    timeout=60).returncode
        with open(out_path, "rb") as f:
            return status, f.read()

    def run_in_pane(self, argv):
        with Pane() as pane:
            pane.start(argv, cwd=self.folder, env={"TERM": "xterm-256color"})
            status = pane.wait_exit()
            cells = [[(c.char, c.fg, c.bg, c.bold) for c in row] for row in pane.cells()]
            return status, cells, pane.cursor(), pane.changes_left()

    def test_a_failure_is_one_notice_line_and_the_screen_is_unchanged(self):
        self.write_config(TWO_VALUES)
        plain = self.run_in_pane([PELLOW])
        log = LogSocket(os.path.join(self.folder, "log"))
        self.addCleanup(log.close)
        logged = self.run_in_pane(self.argv(log.path))
        self.assertEqual(logged[0], 0)
        self.assertEqual(logged[3], [])
        self.assertEqual(logged[1:3], plain[1:3], "the log changed the screen or the cursor")
        lines = log.lines()
        self.assertEqual(len(lines), 1, lines)
        match = NOTICE_LINE.fullmatch(lines[0])
        self.assertIsNotNone(match, lines[0])
        self.assertEqual(match.group(2), "pellow.cfg: Input past end of file (62)")

    def test_lf_line_ends_are_named_with_how_to_mend_them(self):
        self.write_config(b"8\n22\nS\n")
        log = LogSocket(os.path.join(self.folder, "log"))
        self.addCleanup(log.close)
        status, _ = self.run_redirected(self.argv(log.path))
        self.assertEqual(status, 0)
        lines = log.lines()
        self.assertEqual(len(lines), 1, lines)
        self.assertEqual(NOTICE_LINE.fullmatch(lines[0]).group(2),
                         "pellow.cfg: Input past end of file (62); lines end with LF alone: save "
                         "pellow.cfg with CR LF line ends (unix2dos pellow.cfg)")

    def test_a_pellow_cfg_that_cannot_be_read_is_named_for_what_it_is(self):
        # A file only its owner may write, and nobody read: the run is without the capabilities
        # that pass over a file's mode, as every board's user but root is.
        if shutil.which("setpriv") is None:
            self.skipTest("setpriv is not installed")
        unable = os.path.join(self.folder, "as-another-user")
        with open(unable, "w") as f:
            f.write(f"#!/bin/sh\nexec setpriv --bounding-set=-dac_override,-dac_read_search "
                    f"'{PELLOW}'\n")
        os.chmod(unable, 0o755)
        config = os.path.join(self.folder, "pellow.cfg")
        here = os.path.realpath(self.folder)
        cases = {
            "none": (lambda: None, f"File not found (53); no pellow.cfg in {here}, in any "
                                   f"letter case"),
            "a link to nothing": (lambda: os.symlink("gone.cfg", config),
                                  "File not found (53); pellow.cfg is a symbolic link to "
                                  "gone.cfg, which does not exist"),
            "not the user's to read": (lambda: (board.write_config(self.folder, SHORT),
                                                os.chmod(config, 0o200)),
                                       "Path/File access error (75); the user of the run may not "
                                       "read pellow.cfg (chmod a+r pellow.cfg)"),
            "a directory": (lambda: os.mkdir(config),
                            "Path/File access error (75); pellow.cfg is a directory, not a file"),
            "a FIFO": (lambda: os.mkfifo(config),
                       "Path/File access error (75); pellow.cfg is a FIFO (a named pipe), not a "
                       "file"),
        }
        for name, (make, line) in cases.items():
            with self.subTest(name):
                make()
                log = LogSocket(os.path.join(self.folder, "log"))
                try:
                    argv = self.argv(log.path)
                    status, out = self.run_redirected(argv[:-1] + [unable])
                    self.assertEqual(status, 0)
                    self.assertNotIn(b"Pellow is", out)
                    lines = log.lines()
                finally:
                    log.close()
                    os.unlink(log.path)
                    if os.path.isdir(config) and not os.path.islink(config):
                        os.rmdir(config)
                    elif os.path.lexists(config):
                        os.unlink(config)
                self.assertEqual(len(lines), 1, lines)
                self.assertEqual(NOTICE_LINE.fullmatch(lines[0]).group(2), "pellow.cfg: " + line)

    def test_a_terminal_of_40_columns_is_named_as_why_the_run_cannot_draw(self):
        self.write_config(SHORT)
        log = LogSocket(os.path.join(self.folder, "log"))
        self.addCleanup(log.close)
        with Pane(40, 25) as pane:
            pane.start(self.argv(log.path), cwd=self.folder,
                       env=dict(TERM="xterm", **SANITIZED, **sound.null_env(pane.scratch)))
            self.assertEqual(pane.wait_exit(), 0)
            self.assertNotIn("Complete.", "".join(pane.text_rows()))
            self.assertEqual(pane.changes_left(), [])
        lines = log.lines()
        self.assertEqual(len(lines), 1, lines)
        self.assertEqual(NOTICE_LINE.fullmatch(lines[0]).group(2),
                         "ending: Illegal function call (5); column 44 lies past the 40-column "
                         "screen of a terminal 40 columns wide or less; the alert's texts need 62")

    def test_a_missing_or_deaf_log_changes_nothing(self):
        self.write_config(TWO_VALUES)
        plain = self.run_redirected([PELLOW])
        self.assertEqual(plain[0], 0)
        for kind in ("no /dev/log", "nobody reading", "listening"):
            with self.subTest(kind=kind):
                log_path = None
                if kind != "no /dev/log":
                    log_path = os.path.join(self.folder, "log-" + kind.replace(" ", "-"))
                    log = LogSocket(log_path, listening=kind == "listening")
                    self.addCleanup(log.close)
                self.assertEqual(self.run_redirected(self.argv(log_path)), plain)

    def test_a_run_that_does_not_fail_records_nothing(self):
        self.write_config(b"25\r\n30\r\nF\r\n")  # outside the hours: the audio-disabled screen
        log = LogSocket(os.path.join(self.folder, "log"))
        self.addCleanup(log.close)
        status, out = self.run_redirected(self.argv(log.path))
        self.assertEqual(status, 0)
        self.assertIn(b"The audio feature of Pellow is disabled!", out)
        self.assertEqual(log.lines(), [])


    def test_a_run_that_cannot_sound_logs_one_line_and_keeps_its_time(self):
        # Nothing sounds, whether no server listens where the configuration says or the server
        # dies in the middle of the run; the run stays silent, on time, and one line says why.
        # ALSA's default that leads to a PulseAudio server gives the run pellow's own stream
        # there.
        self.write_config(SHORT)
        missing = os.path.join(self.folder, "no-server", "socket")
        servers = {
            "PipeWire": (pipewire_server.available, pipewire_server.PipeWireServer,
                         f'pcm_type.pipewire {{ lib "{pipewire_server.plugin_path()}" }}\n'
                         f'pcm.!default {{ type pipewire server "{missing}" }}\n',
                         "sound: ALSA device default: Host is down"),
            "PulseAudio": (pulseaudio_server.available, pulseaudio_server.PulseAudioServer,
                           pulseaudio_server.device_config(f"unix:{missing}"),
                           f"sound: PulseAudio stream at unix:{missing}: Connection refused; there "
                           "is no socket"),
        }
        for name, (unavailable, Server, no_server_config, no_server_line) in servers.items():
            for case, line_start in (("no server", no_server_line),
                                     ("server killed",
                                      "sound: PipeWire stream at " if name == "PipeWire" else
                                      "sound: PulseAudio stream at unix:")):
                with self.subTest(server=name, case=case), \
                        tempfile.TemporaryDirectory() as scratch:
                    if unavailable():
                        self.skipTest(unavailable())
                    log = LogSocket(os.path.join(scratch, "log"))
                    self.addCleanup(log.close)
                    with Server(scratch) as server:
                        alsa_env = (sound.config_env(scratch, "asound.conf", no_server_config)
                                    if case == "no server" else server.alsa_env())
                        started_s = time.monotonic()
                        run = subprocess.Popen(self.argv(log.path), cwd=self.folder,
                                               env=dict(os.environ, **SANITIZED, **alsa_env),
                                               stdin=subprocess.DEVNULL,
                                               stdout=subprocess.DEVNULL,
                                               stderr=subprocess.DEVNULL, start_new_session=True)
                        if case == "server killed":
                            time.sleep(1.0)  # in the second tone
                            server.kill()
                        status = run.wait(60)
                        run_s = time.monotonic() - started_s
                    self.assertEqual(status, 0)
                    self.assertGreater(run_s, SHORT_ALERT_S - 0.1, "the run did not keep its time")
                    self.assertLess(run_s, SHORT_ALERT_S + 1.5, "the run did not keep its time")
                    lines = log.lines()
                    self.assertEqual(len(lines), 1, lines)
                    match = NOTICE_LINE.fullmatch(lines[0])
                    self.assertIsNotNone(match, lines[0])
                    self.assertTrue(match.group(2).startswith(line_start), match.group(2))


if __name__ == "__main__":
    unittest.main()
