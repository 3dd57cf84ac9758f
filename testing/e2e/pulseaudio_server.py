"""A private PulseAudio sound server for the tests and the load check: a null sink that consumes
the sound in real time, as a sound card does, reached through ALSA's pulse plugin on a socket of
the test's own. No sound card, no user's server and no session bus take part. The server can be
killed or frozen in the middle of a run, its log tells each underrun of a stream, and its sink's
monitor can be recorded (parec); private_server.py starts and ends it. The null sink does not rewind: with rewinds, PulseAudio 16's
null sink stops asking ALSA's pulse plugin for more once the plugin's first buffer is played, for
any client with a small buffer (speaker-test too), and the sound stalls."""

import os
import shutil
import subprocess
import time

from polling import poll_until
from private_server import PrivateServer
import sound


def pulse_plugin_installed():
    """Whether ALSA's pulse plugin is there: a sound server can then be ALSA's device."""
    return sound.alsa_plugin("pcm", "pulse") is not None


def remove_client_runtime(home):
    """Removes the runtime folder that a client of a server (ALSA's pulse plugin in a run) made
    in /tmp for the user whose home is `home`, when it had no XDG_RUNTIME_DIR (as a board's hook
    has none): the client names it by a link in the home's pulse folder."""
    pulse = os.path.join(home, ".config", "pulse")
    try:
        names = os.listdir(pulse)
    except OSError:
        return
    for name in names:
        link = os.path.join(pulse, name)
        if name.endswith("-runtime") and os.path.islink(link):
            target = os.readlink(link)
            if os.path.basename(target).startswith("pulse-"):
                shutil.rmtree(target, ignore_errors=True)
            os.remove(link)


def device_config(server, options=""):
    """ALSA's configuration whose default device is a stream on the server at the address
    `server` ("unix:PATH", "tcp:HOST:PORT"), with the plugin's `options`; the plugin is named
    wherever it was found."""
    return (sound.plugin_types("pulse")
            + f'pcm.!default {{ type pulse server "{server}"{options} }}\n')


def available():
    """Why a server cannot be had here, or None when it can."""
    if shutil.which("pulseaudio") is None:
        return "pulseaudio is not installed"
    if not pulse_plugin_installed():
        return "ALSA's pulse plugin is not installed"
    return None


class MonitorRecorder:
    """The sink's monitor recorded raw (S16 mono at 48 kHz) into its file."""

    def __init__(self, server, path):
        self.path = path
        with open(path, "wb") as out:
            self.process = server.spawn(
                ["parec", "-s", f"unix:{server.socket}", "-d", "pellow_test.monitor", "--raw",
                 "--format=s16le", "--channels=1", f"--rate={sound.RATE_HZ}",
                 "--latency-msec=5"], stdout=out, stderr=subprocess.DEVNULL)
        # The monitor gives silence while nothing plays: the recording runs once it grows.
        if not poll_until(lambda: os.path.getsize(path) > 0, 10, 0.01):
            self.stop()
            raise RuntimeError("the recorder never started")

    def stop(self, linger_s=0.3):
        """Ends the recording once `linger_s` more has been recorded; returns its samples."""
        if self.process.poll() is None:
            time.sleep(linger_s)
            self.process.terminate()
            self.process.wait(10)
        return sound.read_samples(self.path)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


class PulseAudioServer(PrivateServer):
    Recorder = MonitorRecorder

    def __init__(self, scratch, tcp_port=None, tcp_acl="127.0.0.1"):
        """`tcp_port`: the server listens there too, on loopback, taking the clients of `tcp_acl`
        without a cookie (None: only those with the server's cookie)."""
        folder = os.path.join(scratch, "pulse")
        os.makedirs(os.path.join(folder, "runtime"), exist_ok=True)
        # The server and its recorder keep their cookie and runtime files in the folder.
        super().__init__(folder, dict(os.environ, HOME=folder,
                                      XDG_RUNTIME_DIR=os.path.join(folder, "runtime"),
                                      XDG_CONFIG_HOME=folder, DBUS_SESSION_BUS_ADDRESS="disabled:"))
        self.socket = os.path.join(self.folder, "native")
        self.process = self.spawn(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
             "--use-pid-file=no", "--log-level=debug", f"--log-target=file:{self.log}",
             "-L", "module-null-sink sink_name=pellow_test rate=48000 norewinds=1",
             "-L", f"module-native-protocol-unix socket={self.socket} auth-anonymous=1",
             *(["-L", f"module-native-protocol-tcp port={tcp_port} listen=127.0.0.1"
                      + (f" auth-ip-acl={tcp_acl}" if tcp_acl else "")] if tcp_port else [])],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, server=True)
        self.wait_for_socket(self.process, "the sound server")

    def alsa_config(self):
        """The default device is a stream on this server; an underrun is reported to the player
        as ALSA reports one of a sound card."""
        return (device_config(f"unix:{self.socket}", " handle_underrun true")
                + f'ctl.!default {{ type pulse server "unix:{self.socket}" }}\n')

    def alsa_env(self):
        """The environment that gives a run this server through ALSA_CONFIG_PATH alone."""
        return sound.config_env(self.folder, "asound-pulse.conf", self.alsa_config())

    def streams_created(self):
        try:
            with open(self.log, errors="replace") as f:
                return sum(1 for line in f if "Created input" in line)
        except OSError:
            return 0
