"""A run on a board with many nodes, as the board's log-off hook starts it (a session of its own,
standard streams on /dev/null, env -i), with PELLOW_CALLERS naming where its callers are: a board
stand-in holding real TCP connections on a loopback port (board_line.py), a node file in the
board's layout written by the test, and a private MQTT broker (mqtt_broker.py) holding the
board's retained node statuses, plainly and over TLS. A caller still on gives no alert and no
screen, and the run ends within its wait; the last caller leaving starts the alert within 100 ms;
two nodes' hooks give one alert; a source that cannot be read never silences the sysop; and
`pellow --check` names each source and what it reads. The sound goes to ALSA's file plugin,
each run to a file of its own, so that every run that sounded is seen."""

import os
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
from board import SHORT  # noqa: E402
from board_line import (BoardListener, IN_USE, LOGGING_OUT, WAITING, status_message,  # noqa: E402
                        write_node_file)
import heard_alert  # noqa: E402
from loopback import free_port  # noqa: E402
from mqtt_broker import MqttBroker  # noqa: E402
from pane import Pane  # noqa: E402
from polling import poll_until  # noqa: E402
from private_log import run_as_hook  # noqa: E402
from process import pellow_in  # noqa: E402
from sanitizer import SANITIZED  # noqa: E402
import sound  # noqa: E402
from timeline import SHORT_ALERT_HZ  # noqa: E402

PELLOW = os.environ["PELLOW_BINARY"]
ROOT = "sbbs/TEST"
# What a loaded machine may add to a run that ends at the end of its wait: the start, the last
# look, the exit.
WAIT_MARGIN_S = 1.0
# How soon after the board empties the alert must start, as the issue has it.
ALERT_WITHIN_S = 0.1


class BoardRuns:
    """Mixed into a TestCase: a scratch folder with the board's folder and the user's runtime
    folder (where the runs' lock lives), and hook runs whose sound each goes to a file of its
    own."""

    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="pellow-callers-")
        self.addCleanup(shutil.rmtree, self.scratch, True)
        self.folder = os.path.join(self.scratch, "board")
        os.makedirs(self.folder)
        board.write_config(self.folder, SHORT)
        self.runs = 0
        self.fresh_runtime()

    def fresh_runtime(self):
        """A new runtime folder for the runs from now on: a lock no earlier run has seen."""
        self.runtime = tempfile.mkdtemp(prefix="runtime-", dir=self.scratch)

    def capture_path(self, run):
        return os.path.join(self.scratch, f"run{run}.raw")

    def hook(self, callers, during=None, **variables):
        """One hook run with PELLOW_CALLERS=`callers`; returns its exit status, length in seconds,
        log lines and the file its sound would go to."""
        self.runs += 1
        capture = self.capture_path(self.runs)
        sound_env = sound.capture_env(self.scratch, capture, f"asound{self.runs}.conf")
        env = dict(PATH=os.environ["PATH"], XDG_RUNTIME_DIR=self.runtime, PELLOW_CALLERS=callers,
                   **sound_env, **SANITIZED, **variables)
        # Each run's log has a socket of its own: runs overlap.
        log_folder = tempfile.mkdtemp(prefix="log-", dir=self.scratch)
        status, run_s, lines = run_as_hook(log_folder, self.folder, env, PELLOW, during=during)
        return status, run_s, lines, capture

    def assert_alert_heard(self, capture):
        self.assertTrue(os.path.exists(capture), "no alert sounded")
        self.assertEqual(heard_alert.problems(sound.read_samples(capture), SHORT_ALERT_HZ,
                                              heard_alert.EXACT_END_WITHIN_S), [])


class Sources:
    """The three kinds of source, each with node 2's caller on: a connection to the board's
    port, the node file, the broker's retained status. `leave()` makes node 2's caller go."""

    def __init__(self, test, kind):
        self.kind = kind
        if kind == "tcp":
            self.listener = BoardListener()
            test.addCleanup(self.listener.close)
            self.caller = self.listener.call()
            self.word = f"tcp:{self.listener.port}"
        elif kind == "sbbs":
            self.ctrl = os.path.join(test.scratch, "ctrl")
            os.makedirs(self.ctrl)
            write_node_file(self.ctrl, [LOGGING_OUT, IN_USE, WAITING])
            self.word = f"sbbs:{self.ctrl}"
        else:
            self.broker = MqttBroker(os.path.join(test.scratch, "broker"))
            test.addCleanup(self.broker.close)
            for node, status in enumerate([LOGGING_OUT, IN_USE, WAITING], 1):
                self.broker.publish(f"{ROOT}/node/{node}/status", status_message(status))
            self.word = self.broker.url(ROOT)

    def leave(self):
        """Node 2's caller goes; returns when the board became empty (monotonic): as the
        connection closes or the node file is replaced, and for the broker once it has
        acknowledged the status, which it forwards as it does so."""
        if self.kind == "tcp":
            left = time.monotonic()
            self.caller.close()
        elif self.kind == "sbbs":
            left = time.monotonic()
            write_node_file(self.ctrl, [LOGGING_OUT, WAITING, WAITING])
        else:
            self.broker.publish(f"{ROOT}/node/2/status", status_message(WAITING))
            left = time.monotonic()
        return left


KINDS = ("tcp", "sbbs", "mqtt")


class CallerStillOnTest(BoardRuns, unittest.TestCase):
    def test_no_alert_and_no_sound_and_the_run_ends_within_its_wait(self):
        # Node 1's hook (SBBSNNUM=1), still logging out itself, while node 2's caller is on.
        for kind in KINDS:
            with self.subTest(source=kind):
                source = Sources(self, kind)
                status, run_s, lines, capture = self.hook(source.word, SBBSNNUM="1",
                                                          PELLOW_CALLERS_WAIT="1.5")
                self.assertEqual(status, 0)
                self.assertEqual(lines, [f"1 caller still on ({source.word}); no alert"])
                self.assertFalse(os.path.exists(capture), "the run opened the sound")
                self.assertGreaterEqual(run_s, 1.5)
                self.assertLess(run_s, 1.5 + WAIT_MARGIN_S)

    def test_the_screen_is_untouched_and_the_terminal_is_told_in_one_line(self):
        with BoardListener() as listener, Pane() as pane:
            listener.call()
            pane.start([PELLOW], cwd=self.folder,
                       env=dict(TERM="xterm", XDG_RUNTIME_DIR=self.runtime,
                                PELLOW_CALLERS=f"tcp:{listener.port}", PELLOW_CALLERS_WAIT="0.5",
                                **sound.null_env(self.scratch), **SANITIZED))
            self.assertEqual(pane.wait_exit(30), 0)
            rows = [row.rstrip() for row in pane.text_rows()]
            self.assertEqual(rows[0], f"pellow: 1 caller still on (tcp:{listener.port}); no alert")
            self.assertEqual(set(rows[1:]), {""})
            self.assertEqual(pane.changes_left(), [])


class BoardEmptiesTest(BoardRuns, unittest.TestCase):
    def test_the_alert_starts_within_100_ms_of_the_last_caller_leaving(self):
        # The departing caller's connection (or node, or status) goes 1 s after the hook starts.
        for kind in KINDS:
            with self.subTest(source=kind):
                self.fresh_runtime()
                source = Sources(self, kind)
                seen = {}

                def leave_then_watch():
                    time.sleep(1)
                    seen["early"] = os.path.exists(self.capture_path(self.runs))
                    seen["left"] = source.leave()
                    poll_until(lambda: os.path.exists(self.capture_path(self.runs)), 10, 0.001)
                    seen["sounding"] = time.monotonic()

                status, _, lines, capture = self.hook(source.word, during=leave_then_watch,
                                                      SBBSNNUM="1")
                self.assertEqual(status, 0)
                self.assertEqual(lines, [])
                self.assertFalse(seen["early"], "the alert began while the caller was on")
                # The sound device opens as the alert starts; its first tone follows at the
                # recording's own pace.
                first_tone_s = sound.sound_start_s(sound.read_samples(capture))
                self.assertLess(seen["sounding"] - seen["left"] + first_tone_s, ALERT_WITHIN_S)
                self.assert_alert_heard(capture)

    def test_two_nodes_hooks_give_one_alert(self):
        """Node 1's hook while node 2's caller is on; node 2's hook 2 s later, its connection
        closing 1.5 s after that: node 1's run gives up at the end of its wait, node 2's alerts."""
        with BoardListener() as listener:
            node1, node2 = listener.call(), listener.call()
            word = f"tcp:{listener.port}"
            results = {}

            def node2_logs_off():
                time.sleep(2)
                threading.Timer(1.5, node2.close).start()
                results[2] = self.hook(word)

            node1.close()
            results[1] = self.hook(word, during=node2_logs_off)
            self.assertEqual(results[1][2], [f"1 caller still on ({word}); no alert"])
            self.assertFalse(os.path.exists(results[1][3]))
            self.assertEqual(results[2][2], [])
            self.assert_alert_heard(results[2][3])

    def test_a_hook_fired_twice_is_one_alert(self):
        with BoardListener() as listener:
            word = f"tcp:{listener.port}"
            second = {}
            first = self.hook(word, during=lambda: second.update(run=self.hook(word)))
            alerted = [run for run in (first, second["run"]) if os.path.exists(run[3])]
            self.assertEqual(len(alerted), 1)
            bowed_out = second["run"] if alerted[0] is first else first
            self.assertRegex(bowed_out[2][0],
                             r"^another run's alert (is under way \(pid \d+\)|\(pid \d+\) ended "
                             r"[0-9.]+ m?s ago); no alert$")
            self.assertLess(bowed_out[1], WAIT_MARGIN_S)
            # Within 5 s of the alert's end a third hook bows out too; after them it alerts.
            third = self.hook(word)
            self.assertRegex(third[2][0], r"^another run's alert \(pid \d+\) ended \d+ ms ago")
            time.sleep(5)
            fourth = self.hook(word)
            self.assertEqual(fourth[2], [])
            self.assert_alert_heard(fourth[3])

    def test_a_run_killed_during_its_alert_never_holds_back_the_next(self):
        with BoardListener() as listener:
            word = f"tcp:{listener.port}"
            folder = os.path.realpath(self.folder)

            def kill_once_sounding():
                poll_until(lambda: os.path.exists(self.capture_path(self.runs)), 10, 0.005)
                for pid in pellow_in(folder):
                    os.kill(pid, signal.SIGKILL)

            killed = self.hook(word, during=kill_once_sounding)
            self.assertTrue(os.path.exists(killed[3]), "the first run never sounded")
            self.assertEqual(killed[2], [])
            status, _, lines, capture = self.hook(word)
            self.assertEqual((status, lines), (0, []))
            self.assert_alert_heard(capture)


class SourceFailsTest(BoardRuns, unittest.TestCase):
    def test_a_source_that_cannot_be_read_lets_the_alert_go_ahead_and_says_why(self):
        silent = socket.socket()
        silent.bind(("127.0.0.1", 0))
        silent.listen(4)
        self.addCleanup(silent.close)
        refused_port = free_port()
        untrusted = MqttBroker(os.path.join(self.scratch, "tls"), tls=True)
        self.addCleanup(untrusted.close)
        missing = os.path.join(self.scratch, "no-such-ctrl")
        cases = (
            (f"sbbs:{missing}",
             f"sbbs:{missing} could not be read ({missing}/node.dab: No such file or directory)",
             0),
            (f"mqtt://127.0.0.1:{refused_port}/{ROOT}",
             f"mqtt://127.0.0.1:{refused_port}/{ROOT} could not be read (connecting: "
             "Connection refused)", 0),
            # A broker that takes the connection and never answers holds the run for the wait.
            (f"mqtt://127.0.0.1:{silent.getsockname()[1]}/{ROOT}",
             f"mqtt://127.0.0.1:{silent.getsockname()[1]}/{ROOT} could not be read (connecting: "
             "no answer within 1000 ms)", 1.0),
            (untrusted.url(ROOT), f"{untrusted.url(ROOT)} could not be read (connecting: ", 0),
            ("tcpp:23", 'PELLOW_CALLERS: "tcpp:23" is no source (expected tcp:PORT[,PORT...], '
             "sbbs:CTRL_FOLDER or mqtt[s]://[user[:password]@]host[:port]/TOPIC)", 0),
        )
        for word, why, held_s in cases:
            with self.subTest(source=word):
                self.fresh_runtime()
                status, run_s, lines, capture = self.hook(word, PELLOW_CALLERS_WAIT="1")
                self.assertEqual(status, 0)
                self.assertEqual(len(lines), 1, lines)
                self.assertTrue(lines[0].startswith("the alert goes ahead; " + why), lines[0])
                self.assert_alert_heard(capture)
                self.assertLess(run_s, held_s + 2.3 + WAIT_MARGIN_S)

    def test_the_broker_over_tls_is_read_with_its_certificate_trusted(self):
        with MqttBroker(os.path.join(self.scratch, "tls"), tls=True) as broker:
            broker.publish(f"{ROOT}/node/2/status", status_message(IN_USE))
            status, _, lines, capture = self.hook(broker.url(ROOT), PELLOW_CALLERS_WAIT="0.5",
                                                  SSL_CERT_FILE=broker.ca_file)
            self.assertEqual(lines, [f"1 caller still on ({broker.url(ROOT)}); no alert"])
            self.assertFalse(os.path.exists(capture))


class CheckTest(BoardRuns, unittest.TestCase):
    def test_check_names_each_source_and_the_callers_on_now(self):
        with BoardListener() as telnet, BoardListener(socket.AF_INET6) as ssh, \
                MqttBroker(os.path.join(self.scratch, "broker")) as broker:
            telnet.call()
            telnet.call()
            ssh.call()
            ctrl = os.path.join(self.scratch, "ctrl")
            os.makedirs(ctrl)
            write_node_file(ctrl, [WAITING, IN_USE, LOGGING_OUT])
            broker.publish(f"{ROOT}/node/1/status", status_message(WAITING))
            tcp = f"tcp:{telnet.port},{ssh.port}"
            env = dict(PATH=os.environ["PATH"], XDG_RUNTIME_DIR=self.runtime, **SANITIZED,
                       PELLOW_CALLERS=f"{tcp} sbbs:{ctrl} {broker.url(ROOT)} tcp:x",
                       PELLOW_CALLERS_WAIT="2", SBBSNNUM="3")
            done = subprocess.run([PELLOW, "--check"], cwd=self.folder, env=env,
                                  stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                  timeout=30)
            lines = [line for line in done.stdout.splitlines()
                     if line.startswith(("Callers", "Board", "Wait"))]
            self.assertEqual(lines, [
                f"Callers   {tcp}: 3 callers on now: 2 on port {telnet.port}, 1 on port "
                f"{ssh.port}",
                f"Callers   sbbs:{ctrl}: 1 caller on now: node 2 in use",
                f"Callers   {broker.url(ROOT)}: no caller on now",
                'Callers   "tcp:x" is no source: expected ports from 1 to 65535 after tcp:, '
                "separated by commas",
                "Board     4 callers on now: a run waits up to 2 s for the board to empty, and "
                "gives no alert if it does not",
            ])


if __name__ == "__main__":
    unittest.main()
