"""The desktop notice of a run nobody watches, end to end: the real binary started as a board's
hook starts it (a session of its own, standard streams on /dev/null, an environment of PATH, HOME
and XDG_RUNTIME_DIR alone, besides the test's sound capture and frozen clock), with a private
session bus and notification daemon (desktop_session.py) whose daemon shows what it was sent,
and its log read through private_log.py. A hook of the desktop user with PATH and HOME alone
finds the bus in that user's /run/user/<uid>. A run whose screen is a terminal sends nothing; a
frozen daemon or bus, or no bus at all, leaves the run as it is without one."""

import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import board  # noqa: E402
import borrowed_user  # noqa: E402
from borrowed_user import BorrowedUser  # noqa: E402
from board import SHORT  # noqa: E402
import desktop_session  # noqa: E402
from desktop_session import DesktopSession  # noqa: E402
from frozen_clock import frozen_clock_env  # noqa: E402
from hook_board import HookBoard  # noqa: E402
from pane import Pane  # noqa: E402
from private_log import private_dev_works, run_as_hook  # noqa: E402
import sound  # noqa: E402
from timeline import SHORT_ALERT_HZ, SHORT_ALERT_S  # noqa: E402

PELLOW = os.environ["PELLOW_BINARY"]
STAMP = "2026-12-22 21:30:00"
DISABLED = b"8,20,S\r\n"  # 21:30 lies outside: the audio-disabled ending
LOGGED_OFF = "The last caller has logged off. (21:30)"
CHIMES_OFF = LOGGED_OFF + "\nThe chimes are off at this hour."


@unittest.skipIf(desktop_session.missing(), desktop_session.missing())
@unittest.skipUnless(*private_dev_works())
class DesktopNoticeTest(HookBoard, unittest.TestCase):
    def setUp(self):
        self.make_board("pellow-notice-")
        self.capture = os.path.join(self.scratch, "capture.raw")
        self.sound_env = sound.capture_env(self.scratch, self.capture)

    def session(self):
        session = DesktopSession()
        self.addCleanup(session.close)
        return session

    def notice_run(self, runtime_dir, config=SHORT, **extra):
        """Runs pellow as a hook does, with XDG_RUNTIME_DIR=runtime_dir and the variables in
        `extra`, looking for a session bus; returns the exit status, the run's length in seconds
        and its log lines."""
        if os.path.exists(self.capture):
            os.remove(self.capture)
        variables = dict(HOME=self.scratch, XDG_RUNTIME_DIR=runtime_dir, **self.sound_env,
                         **frozen_clock_env(STAMP), **extra)
        return self.hook_run(config, variables, bus=True)

    def assert_short_alert_on_time(self, run_s):
        self.assertGreater(run_s, SHORT_ALERT_S - 0.1, "the run did not keep its timing")
        self.assertLess(run_s, SHORT_ALERT_S + 1.0, "the run was held")
        heard_hz = [round(t["frequency_hz"])
                    for t in sound.heard_whole(sound.read_samples(self.capture))]
        self.assertEqual(heard_hz, [round(hz) for hz in SHORT_ALERT_HZ])

    def test_a_hook_run_reaches_the_users_desktop(self):
        session = self.session()
        empty_dir = tempfile.mkdtemp(dir=self.scratch)
        cases = [
            ("through XDG_RUNTIME_DIR", session.runtime_dir, SHORT, {}, LOGGED_OFF),
            ("through DBUS_SESSION_BUS_ADDRESS", empty_dir, SHORT,
             {"DBUS_SESSION_BUS_ADDRESS": session.address}, LOGGED_OFF),
            ("audio disabled", session.runtime_dir, DISABLED, {}, CHIMES_OFF),
        ]
        for name, runtime_dir, config, extra, body in cases:
            with self.subTest(name):
                status, run_s, lines = self.notice_run(runtime_dir, config, **extra)
                self.assertEqual(status, 0)
                self.assertEqual(lines, [])
                if config == SHORT:
                    self.assert_short_alert_on_time(run_s)
                shown = session.newly_shown()
                self.assertEqual([(n["appname"], n["summary"], n["body"]) for n in shown],
                                 [("pellow", "pellow", body)])
                self.assertEqual(shown[0]["timeout"], desktop_session.LOW_URGENCY_TIMEOUT_US,
                                 "not shown as a notice of low urgency")
        calls = session.notify_calls()
        self.assertEqual(len(calls), len(cases), "one notice a run")
        for call in calls:
            self.assertRegex(call, r'string "urgency"\s+variant\s+byte 0')
            self.assertRegex(call, r'string "suppress-sound"\s+variant\s+boolean true')

    @unittest.skipIf(borrowed_user.unavailable() or shutil.which("setpriv") is None,
                     borrowed_user.unavailable() or "setpriv is not installed")
    def test_a_bare_hook_of_the_desktop_user_finds_the_bus_in_run_user(self):
        scratch = tempfile.mkdtemp(prefix="pellow-notice-user-")
        self.addCleanup(shutil.rmtree, scratch, True)
        user = BorrowedUser(scratch)
        self.addCleanup(user.remove)
        session = DesktopSession(runtime_dir=user.runtime_dir, user=(user.uid, user.gid))
        self.addCleanup(session.close)
        # The user's own: the board's folder, a copy of the program, and an ~/.asoundrc that
        # records the sound, since the run's environment holds PATH and HOME alone.
        folder = os.path.join(user.home, "board")
        os.makedirs(folder)
        board.write_config(folder, SHORT)
        capture = os.path.join(user.home, "capture.raw")
        with open(sound.capture_env(scratch, capture)["ALSA_CONFIG_PATH"]) as f:
            asoundrc = f.read()
        with open(os.path.join(user.home, ".asoundrc"), "w") as f:
            f.write(asoundrc)
        binary = os.path.join(user.home, "pellow")
        shutil.copy(PELLOW, binary)
        os.chmod(binary, 0o755)
        for path in (folder, os.path.join(folder, "pellow.cfg"), os.path.join(user.home, ".asoundrc")):
            os.chown(path, user.uid, user.gid)
        variables = dict(PATH=os.environ["PATH"], HOME=user.home)
        status, run_s, lines = run_as_hook(scratch, folder, variables, binary,
                                           as_user=(user.uid, user.gid), bus=True)
        self.assertEqual((status, lines), (0, []))
        self.assertLess(run_s, SHORT_ALERT_S + 1.0)
        self.assertEqual(len(sound.heard_whole(sound.read_samples(capture))), len(SHORT_ALERT_HZ))
        shown = session.newly_shown()
        self.assertEqual(len(shown), 1, shown)
        self.assertRegex(shown[0]["body"], r"^The last caller has logged off\. \(\d\d:\d\d\)$")

    def test_a_frozen_daemon_or_bus_never_holds_the_run(self):
        for frozen in ("daemon", "bus"):
            with self.subTest(frozen):
                session = self.session()
                getattr(session, f"freeze_{frozen}")()
                status, run_s, lines = self.notice_run(session.runtime_dir)
                self.assertEqual(status, 0)
                self.assert_short_alert_on_time(run_s)
                if frozen == "daemon":
                    # The bus took the notice; the daemon is not waited for.
                    self.assertEqual(lines, [])
                else:
                    self.assertEqual(lines, [f"desktop notice: session bus {session.address}: "
                                             "no answer within 300 ms"])
                session.close()

    def test_no_bus_or_notices_turned_off_leave_the_run_as_it_was(self):
        session = self.session()
        cases = [
            ("no bus", tempfile.mkdtemp(dir=self.scratch), {}),
            ("PELLOW_NOTIFY=0", session.runtime_dir, {"PELLOW_NOTIFY": "0"}),
        ]
        for name, runtime_dir, extra in cases:
            with self.subTest(name):
                status, run_s, lines = self.notice_run(runtime_dir, **extra)
                self.assertEqual(status, 0)
                self.assertEqual(lines, [])
                self.assert_short_alert_on_time(run_s)
        self.assertEqual(session.notify_calls(), [])

    def test_a_run_in_a_terminal_sends_nothing(self):
        session = self.session()
        board.write_config(self.folder, SHORT)
        with Pane() as pane:
            pane.start([PELLOW], cwd=self.folder,
                       env=dict(session.client_env(TERM="xterm"), **self.sound_env))
            self.assertEqual(pane.wait_exit(), 0)
            self.assertIn("Pellow is 100% Complete.", "\n".join(pane.text_rows()))
        self.assertEqual(session.notify_calls(), [])
        self.assertEqual(session.newly_shown(), [])


if __name__ == "__main__":
    unittest.main()
