"""The push to a sysop away from the board, end to end: the real binary started as a board's hook
starts it (a session of its own, standard streams on /dev/null, a bare environment, the wall
clock frozen), pushing to an HTTP receiver on a loopback port of the test's own (with TLS on a
certificate the test makes, its authority given through CURL_CA_BUNDLE or SSL_CERT_FILE) and to
a private mosquitto (with and without a password file, and with TLS), read back with
mosquitto_sub; its log read through private_log.py. `pellow --check` reaches each address without
sending, and `--check --push` sends a test notice."""

import datetime
import json
import os
import shutil
import signal
import stat
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import board  # noqa: E402
from board_line import BoardListener  # noqa: E402
from board import SHORT  # noqa: E402
from frozen_clock import frozen_clock_env  # noqa: E402
from hook_board import HookBoard  # noqa: E402
from http_receiver import HttpReceiver  # noqa: E402
from loopback import free_port  # noqa: E402
from mqtt_broker import MqttBroker  # noqa: E402
from options_test import run_detached  # noqa: E402
from polling import poll_until  # noqa: E402
from private_log import private_dev_works  # noqa: E402
from process import comm, signal_mask  # noqa: E402
from sanitizer import SANITIZED  # noqa: E402
import sound  # noqa: E402
from test_certificate import TestCertificate  # noqa: E402
from timeline import SHORT_ALERT_S  # noqa: E402

PELLOW = os.environ["PELLOW_BINARY"]
# Tomorrow at 21:30 UTC: within the days the test's certificates are valid for, as TLS verifies
# them on the frozen clock.
DAY = (datetime.datetime.now(datetime.timezone.utc) + datetime.timedelta(days=1)).strftime("%Y-%m-%d")
STAMP = f"{DAY} 21:30:00"
OUTSIDE = b"8,20,S\r\n"  # 21:30 lies outside: the audio-disabled ending
LOGGED_OFF = "The last caller has logged off. (21:30)"
CHIMES_OFF = "The last caller has logged off. The chimes are off at this hour. (21:30)"
# What a run may last past its end for the pushes under way, and what a loaded machine adds.
GRACE_S = 5.0
MARGIN_S = 1.0
MOSQUITTO = shutil.which("mosquitto") and shutil.which("mosquitto_sub")


class PushBoard(HookBoard):
    """A hook board whose runs push; `self.scratch` also holds the receivers' and brokers'
    folders."""

    def setUp(self):
        self.make_board("pellow-push-")

    def receiver(self, answers=("200",), certificate=None):
        receiver = HttpReceiver(answers, certificate)
        self.addCleanup(receiver.close)
        return receiver

    def broker(self, name, **options):
        broker = MqttBroker(os.path.join(self.scratch, name), **options)
        self.addCleanup(broker.close)
        return broker

    def certificate(self):
        return TestCertificate(os.path.join(self.scratch, "tls"))

    def push_run(self, push, config=SHORT, during=None, **extra):
        """Runs pellow on `config` as the board's hook with PELLOW_PUSH=`push`; returns the exit
        status, the run's length in seconds and its log lines."""
        variables = dict(HOME=self.scratch, **sound.null_env(self.scratch),
                         **frozen_clock_env(STAMP), **extra)
        if push is not None:
            variables["PELLOW_PUSH"] = push
        return self.hook_run(config, variables, during=during)


def run_in(folder):
    """The pid of the pellow that runs in `folder`, 0 while there is none."""
    for name in os.listdir("/proc"):
        if name.isdigit() and comm(name) == "pellow":
            try:
                if os.readlink(f"/proc/{name}/cwd") == folder:
                    return int(name)
            except OSError:
                continue
    return 0


def alert_s(config):
    return SHORT_ALERT_S if config == SHORT else 0.0


@unittest.skipUnless(*private_dev_works())
class HttpPushTest(PushBoard, unittest.TestCase):
    def test_the_notice_says_the_ending_inside_and_outside_the_hours(self):
        cases = [
            ("inside", SHORT, {}, [(LOGGED_OFF, "3", "bell")]),
            ("outside", OUTSIDE, {}, [(CHIMES_OFF, "1", "no_bell")]),
            ("outside, turned off", OUTSIDE, {"PELLOW_PUSH_OUTSIDE": "no"}, []),
        ]
        for name, config, extra, expected in cases:
            with self.subTest(name):
                receiver = self.receiver()
                status, run_s, lines = self.push_run(receiver.url(), config, **extra)
                self.assertEqual((status, lines), (0, []))
                self.assertLess(run_s, alert_s(config) + MARGIN_S, "the push held the run")
                got = [(r["body"].decode(), r["headers"]["Priority"], r["headers"]["Tags"])
                       for r in receiver.received()]
                self.assertEqual(got, expected)
                for request in receiver.received():
                    self.assertEqual((request["method"], request["path"]), ("POST", "/board"))
                    self.assertEqual(request["headers"]["Title"], "pellow")
                    self.assertTrue(request["headers"]["Content-Type"].startswith("text/plain"))

    def test_a_discord_style_address_gets_its_json(self):
        receiver = self.receiver(("204",))
        status, _, lines = self.push_run(receiver.url("/api/webhooks/1234/wEbHoOkToKeN"))
        self.assertEqual((status, lines), (0, []))
        [request] = receiver.received()
        self.assertEqual(request["headers"]["Content-Type"], "application/json")
        self.assertEqual(json.loads(request["body"]), {"username": "pellow", "content": LOGGED_OFF})

    def test_a_token_goes_as_a_header_and_never_into_the_log(self):
        token = "tk_s3cr3tT0k3n"
        receiver = self.receiver(("403",))
        status, _, lines = self.push_run(receiver.url("/board", user_info=f":{token}@"))
        [request] = receiver.received()
        self.assertEqual(request["headers"]["Authorization"], f"Bearer {token}")
        self.assertEqual(request["path"], "/board")
        self.assertEqual(lines, [f"push http://:***@127.0.0.1:{receiver.port}/board: HTTP 403: "
                                 "refused 403"])
        self.assertNotIn(token, "".join(lines))
        # The ntfy form of the same token, and a query parameter that goes on.
        receiver = self.receiver()
        auth = "QmVhcmVyIHRrX3MzY3IzdFQwazNu"  # base64 of "Bearer tk_s3cr3tT0k3n"
        status, _, lines = self.push_run(receiver.url(f"/board?auth={auth}&x=1"))
        self.assertEqual((status, lines), (0, []))
        [request] = receiver.received()
        self.assertEqual((request["path"], request["headers"]["Authorization"]),
                         ("/board?x=1", f"Bearer {token}"))

    def test_a_failure_that_passes_is_tried_again_and_the_notice_arrives_once(self):
        for answers in (("500", "500", "200"), ("close", "429", "200")):
            with self.subTest(answers):
                receiver = self.receiver(answers)
                status, run_s, lines = self.push_run(receiver.url())
                self.assertEqual((status, lines), (0, []))
                self.assertEqual(len(receiver.received()), 3)
                self.assertLess(run_s, SHORT_ALERT_S + MARGIN_S)

    def test_a_receiver_that_never_answers_costs_at_most_5_s_past_the_end(self):
        receiver = self.receiver(("silent",))
        status, run_s, lines = self.push_run(receiver.url())
        self.assertEqual(status, 0)
        self.assertGreater(run_s, SHORT_ALERT_S + GRACE_S - 1.0, "the push was not waited for")
        self.assertLess(run_s, SHORT_ALERT_S + GRACE_S + MARGIN_S)
        self.assertEqual(lines, [f"push {receiver.url()}: no answer; given up 5 s after the run's "
                                 "end, after 1 try"])

    def test_the_push_threads_keep_the_signals_off_and_a_signal_still_ends_the_run(self):
        receiver = self.receiver(("silent",))
        seen = {}

        def look_and_end():
            pid = poll_until(lambda: run_in(self.folder), 10, 0.01)
            # The main thread, the sound thread and the push's.
            poll_until(lambda: receiver.received() and len(os.listdir(f"/proc/{pid}/task")) >= 3,
                       10, 0.01)
            seen["blocked"] = [signal_mask(f"{pid}/task/{tid}", "SigBlk")
                               for tid in os.listdir(f"/proc/{pid}/task") if tid != str(pid)]
            seen["main"] = signal_mask(pid, "SigBlk")
            seen["ended_s"] = time.monotonic()
            os.kill(pid, signal.SIGTERM)

        started_s = time.monotonic()
        status, run_s, lines = self.push_run(receiver.url(), board.FULL, during=look_and_end)
        self.assertEqual(status, 0)
        handled = {signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGTSTP,
                   signal.SIGWINCH}
        self.assertTrue(seen["blocked"])
        for blocked in seen["blocked"]:
            self.assertLessEqual(handled, blocked, "a thread would take the run's signals")
        self.assertFalse(handled & seen["main"], "the main thread does not take them")
        # The run ended at the signal, long before the full alert's end, and the push had its
        # grace after that.
        past_s = started_s + run_s - seen["ended_s"]
        self.assertGreater(past_s, GRACE_S - 1.0)
        self.assertLess(past_s, GRACE_S + MARGIN_S)
        self.assertEqual(lines, [f"push {receiver.url()}: no answer; given up 5 s after the run's "
                                 "end, after 1 try"])

    def test_a_run_the_callers_hold_back_sends_nothing_and_the_one_that_alerts_one_notice(self):
        receiver = self.receiver()
        runtime = tempfile.mkdtemp(prefix="runtime-", dir=self.scratch)
        with BoardListener() as listener:
            caller = listener.call()
            gate = dict(PELLOW_CALLERS=f"tcp:{listener.port}", PELLOW_CALLERS_WAIT="0.5",
                        XDG_RUNTIME_DIR=runtime)
            status, _, lines = self.push_run(receiver.url(), **gate)
            self.assertEqual(lines, [f"1 caller still on (tcp:{listener.port}); no alert"])
            self.assertEqual(receiver.received(), [], "a run held back pushed")
            caller.close()
            status, _, lines = self.push_run(receiver.url(), **gate)
        self.assertEqual((status, lines), (0, []))
        self.assertEqual([r["body"].decode() for r in receiver.received()], [LOGGED_OFF])

    def test_two_addresses_one_dead_the_other_served_on_time(self):
        receiver = self.receiver()
        dead = f"http://127.0.0.1:{free_port()}/dead"
        started_s = time.monotonic()
        status, run_s, lines = self.push_run(f"{dead} {receiver.url()}")
        [request] = receiver.received()
        self.assertLess(request["at_s"] - started_s, MARGIN_S, "the live address waited")
        self.assertLess(run_s, SHORT_ALERT_S + GRACE_S + MARGIN_S)
        self.assertEqual(len(lines), 1, lines)
        self.assertRegex(lines[0], rf"^push {dead}: Failed to connect to 127\.0\.0\.1 port \d+ "
                                   r".*; given up 5 s after the run's end, after \d+ tries$")

    def test_tls_is_verified_against_the_authority_the_environment_names(self):
        certificate = self.certificate()
        for variable in ("CURL_CA_BUNDLE", "SSL_CERT_FILE"):
            with self.subTest(variable):
                receiver = self.receiver(certificate=certificate)
                status, _, lines = self.push_run(receiver.url(scheme="https"),
                                                 **{variable: certificate.ca})
                self.assertEqual((status, lines), (0, []))
                self.assertEqual([r["body"].decode() for r in receiver.received()], [LOGGED_OFF])
        with self.subTest("no authority"):
            receiver = self.receiver(certificate=certificate)
            status, run_s, lines = self.push_run(receiver.url(scheme="https"))
            self.assertEqual(receiver.received(), [])
            self.assertLess(run_s, SHORT_ALERT_S + MARGIN_S, "a lasting failure was tried again")
            self.assertEqual(len(lines), 1, lines)
            self.assertRegex(lines[0], rf"^push https://127\.0\.0\.1:{receiver.port}/board: "
                                       r"SSL certificate problem: ")

    def test_a_pellow_cfg_that_cannot_be_read_is_pushed_with_the_log_line(self):
        receiver = self.receiver()
        status, _, lines = self.push_run(receiver.url(), b"8\n22\nS\n")
        self.assertEqual(status, 0)
        self.assertEqual(len(lines), 1, lines)
        self.assertTrue(lines[0].startswith("pellow.cfg: Input past end of file (62)"), lines)
        [request] = receiver.received()
        self.assertEqual(request["body"].decode(), "The last caller has logged off, but nothing "
                         f"sounded: {lines[0]} (21:30)")
        self.assertEqual((request["headers"]["Priority"], request["headers"]["Tags"]),
                         ("4", "warning"))

    def test_the_push_file_names_the_addresses(self):
        receiver = self.receiver()
        push_file = os.path.join(self.scratch, "push")
        with open(push_file, "w") as f:
            f.write(f"# the phone\n{receiver.url()}\n")
        os.chmod(push_file, 0o600)
        status, _, lines = self.push_run(None, PELLOW_PUSH_FILE=push_file)
        self.assertEqual((status, lines), (0, []))
        self.assertEqual(len(receiver.received()), 1)
        missing = os.path.join(self.scratch, "missing")
        status, _, lines = self.push_run(None, PELLOW_PUSH_FILE=missing)
        self.assertEqual(lines, [f"push file {missing}: No such file or directory"])


@unittest.skipUnless(MOSQUITTO, "needs mosquitto and mosquitto_sub")
@unittest.skipUnless(*private_dev_works())
class MqttPushTest(PushBoard, unittest.TestCase):
    def test_the_message_and_the_retained_state_a_later_subscriber_reads(self):
        broker = self.broker("broker")
        for config, ending, priority in ((SHORT, "short", "default"),
                                         (OUTSIDE, "audio disabled", "lowest")):
            with self.subTest(ending):
                subscriber = broker.subscriber("home/bbs", 1)
                status, run_s, lines = self.push_run(broker.url("home/bbs"), config)
                self.assertEqual((status, lines), (0, []))
                self.assertLess(run_s, alert_s(config) + MARGIN_S)
                [(topic, payload)] = MqttBroker.read_messages(subscriber)
                self.assertEqual(topic, "home/bbs")
                message = json.loads(payload)
                self.assertEqual(message["time"], f"{DAY}T21:30:00+00:00")
                self.assertEqual((message["ending"], message["priority"]), (ending, priority))
                self.assertTrue(message["sentence"].startswith("The last caller has logged off."))
                self.assertTrue(message["host"])
                # A subscriber that starts after the run reads the state, and only the state.
                self.assertEqual(json.loads(broker.retained("home/bbs/state")), message)
                self.assertIsNone(broker.retained("home/bbs"))

    def test_a_broker_with_a_password_file(self):
        broker = self.broker("secured", login=("bbs", "pAsSwOrD"))
        subscriber = broker.subscriber("bbs", 1)
        status, _, lines = self.push_run(broker.url("bbs", user_info="bbs:pAsSwOrD@"))
        self.assertEqual((status, lines), (0, []))
        self.assertEqual(len(MqttBroker.read_messages(subscriber)), 1)
        status, run_s, lines = self.push_run(broker.url("bbs", user_info="bbs:wRoNg@"))
        self.assertLess(run_s, SHORT_ALERT_S + MARGIN_S, "a refused login was tried again")
        self.assertEqual(len(lines), 1, lines)
        self.assertRegex(lines[0], rf"^push mqtt://bbs:\*\*\*@127\.0\.0\.1:{broker.port}/bbs: "
                                   r"logging in: ")
        self.assertNotIn("wRoNg", lines[0])

    def test_a_broker_with_tls(self):
        broker = self.broker("tls", tls=True)
        subscriber = broker.subscriber("bbs", 1)
        status, _, lines = self.push_run(broker.url("bbs"), SSL_CERT_FILE=broker.ca_file)
        self.assertEqual((status, lines), (0, []))
        self.assertEqual(len(MqttBroker.read_messages(subscriber)), 1)

    def test_a_broker_down_at_the_start_and_up_2_s_later_gets_its_message(self):
        broker = self.broker("late", started=False)
        holder = {}

        def start_late():
            time.sleep(2.0)
            broker.start()
            holder["subscriber"] = broker.subscriber("bbs/state", 1)

        status, run_s, lines = self.push_run(broker.url("bbs"), during=start_late)
        self.assertEqual((status, lines), (0, []))
        self.assertLess(run_s, SHORT_ALERT_S + GRACE_S + MARGIN_S)
        [(topic, payload)] = MqttBroker.read_messages(holder["subscriber"])
        self.assertEqual(json.loads(payload)["ending"], "short")


@unittest.skipUnless(MOSQUITTO, "needs mosquitto and mosquitto_sub")
class PushCheckTest(PushBoard, unittest.TestCase):
    def check(self, *arguments, **variables):
        board.write_config(self.folder, SHORT)
        env = dict(SANITIZED, PATH=os.environ["PATH"], HOME=self.scratch,
                   **sound.null_env(self.scratch), **frozen_clock_env(STAMP), **variables)
        status, out, err = run_detached([PELLOW, "--check", *arguments], self.folder, env)
        self.assertEqual(err, "")
        return status, [line for line in out.splitlines() if line.startswith("Push")]

    def test_check_reaches_each_address_without_sending(self):
        receiver = self.receiver()
        broker = self.broker("broker", login=("bbs", "pw"))
        dead = free_port()
        push = (f"{receiver.url(user_info=':tk_hidden@')} {broker.url('bbs', user_info='bbs:pw@')} "
                f"mqtt://127.0.0.1:{dead}/bbs")
        status, lines = self.check(PELLOW_PUSH=push)
        self.assertEqual(status, self.check()[0], "the pushes changed the check's exit status")
        self.assertEqual(lines, [
            f"Push      http://:***@127.0.0.1:{receiver.port}/board (ntfy or plain HTTP): reached "
            "(nothing sent)",
            f"Push      mqtt://bbs:***@127.0.0.1:{broker.port}/bbs (MQTT): reached (nothing sent)",
            f"Push      mqtt://127.0.0.1:{dead}/bbs (MQTT): not reached: connecting: Connection "
            "refused",
        ])
        self.assertEqual(receiver.received(), [])
        self.assertIsNone(broker.retained("#"))

    def test_check_push_sends_a_test_notice_marked_as_one(self):
        receiver = self.receiver()
        broker = self.broker("broker")
        subscriber = broker.subscriber("bbs/#", 1)
        status, lines = self.check("--push", PELLOW_PUSH=f"{receiver.url()} {broker.url('bbs')}")
        self.assertEqual([line.rsplit(": ", 1)[1] for line in lines], ["test notice sent"] * 2)
        [request] = receiver.received()
        self.assertEqual(request["headers"]["Title"], "pellow (test)")
        self.assertIn("test notice", request["body"].decode())
        [(topic, payload)] = MqttBroker.read_messages(subscriber)
        self.assertEqual((topic, json.loads(payload)["ending"]), ("bbs", "test"))
        self.assertIsNone(broker.retained("bbs/state"), "a test moved the board's state")

    def test_a_push_file_others_may_read_is_named_with_the_chmod_that_fixes_it(self):
        receiver = self.receiver()
        push_file = os.path.join(self.scratch, "push")
        with open(push_file, "w") as f:
            f.write(receiver.url(user_info=":tk_in_the_file@") + "\n")
        os.chmod(push_file, 0o644)
        status, lines = self.check(PELLOW_PUSH_FILE=push_file)
        self.assertEqual(lines[0], f"Push file {push_file}: others may read it (mode 0644), and "
                                   f"every token in it; chmod 600 {push_file}")
        self.assertNotIn("tk_in_the_file", "\n".join(lines))
        os.chmod(push_file, stat.S_IRUSR | stat.S_IWUSR)
        status, lines = self.check(PELLOW_PUSH_FILE=push_file)
        self.assertEqual(lines[0], f"Push file {push_file}, read by its owner alone")


if __name__ == "__main__":
    unittest.main()
