"""A private PulseAudio sound server for the tests and the load check: a null sink that consumes
the sound in real time, as a sound card does, reached through ALSA's pulse plugin on a socket of
the test's own. No sound card, no user's server and no session bus take part. The server can be
killed or frozen in the middle of a run, and its log tells each underrun of a stream."""

import glob
import os
import shutil
import signal
import subprocess

from polling import poll_until
import sound


def available():
    """Why a server cannot be had here, or None when it can."""
    if shutil.which("pulseaudio") is None:
        return "pulseaudio is not installed"
    if not glob.glob("/usr/lib/*/alsa-lib/libasound_module_pcm_pulse.so") and \
            not glob.glob("/usr/lib/alsa-lib/libasound_module_pcm_pulse.so"):
        return "ALSA's pulse plugin is not installed"
    return None


class SoundServer:
    def __init__(self, scratch):
        self.folder = os.path.join(scratch, "pulse")
        os.makedirs(os.path.join(self.folder, "runtime"), exist_ok=True)
        self.socket = os.path.join(self.folder, "native")
        self.log = os.path.join(self.folder, "server.log")
        env = dict(os.environ, HOME=self.folder, XDG_RUNTIME_DIR=os.path.join(self.folder, "runtime"),
                   XDG_CONFIG_HOME=self.folder, DBUS_SESSION_BUS_ADDRESS="disabled:")
        self.process = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
             "--use-pid-file=no", "--log-level=debug", f"--log-target=file:{self.log}",
             "-L", "module-null-sink sink_name=pellow_test rate=48000",
             "-L", f"module-native-protocol-unix socket={self.socket} auth-anonymous=1"],
            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        poll_until(lambda: os.path.exists(self.socket) or self.process.poll() is not None, 10,
                   0.02)
        if not os.path.exists(self.socket):
            raise RuntimeError("the sound server did not start")

    def alsa_env(self):
        """The default device is a stream on this server; an underrun is reported to the player
        as ALSA reports one of a sound card."""
        return sound.config_env(self.folder, "asound-pulse.conf",
                                f'pcm.!default {{ type pulse server "unix:{self.socket}" '
                                'handle_underrun true }\n'
                                f'ctl.!default {{ type pulse server "unix:{self.socket}" }}\n')

    def underruns(self):
        """How many times a stream ran dry while playing, as the server logged it."""
        try:
            with open(self.log, errors="replace") as f:
                return sum(1 for line in f if "nderrun of '" in line)
        except OSError:
            return 0

    def streams_created(self):
        try:
            with open(self.log, errors="replace") as f:
                return sum(1 for line in f if "Created input" in line)
        except OSError:
            return 0

    def kill(self):
        self.process.kill()
        self.process.wait()

    def freeze(self):
        os.kill(self.process.pid, signal.SIGSTOP)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
