"""A private, headless PipeWire server for the tests and the benchmarks, as the desktops that run
pellow have it: PipeWire with WirePlumber linking streams, one null sink (pellow_test, 48 kHz)
that takes the sound in real time as a sound card does, reached through ALSA's pipewire plugin.
No D-Bus, no user session, no sound card and no user's own server take part: the server has a
runtime folder (mode 0700), a configuration folder and a home of its own, new for each server
(WirePlumber keeps what it restores of streams in its home). The sink's monitor is recorded with
pw-record; the server can be killed in the middle of a run. private_server.py starts and ends
it.

The ALSA plugin comes from pipewire-alsa where that is installed, else from the copy that
scripts/install-deps unpacks for the tests alone (the package would take the pulseaudio the other
tests run, and make PipeWire the machine's default device)."""

import array
import collections
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import wave

from polling import poll_until
from private_server import PrivateServer
import sound

SINK = "pellow_test"
# The nodes of pellow's stream: its own, or the one ALSA's pipewire plugin makes. The recorder's.
PELLOW_NODES = ("pellow", "ALSA Playback")
RECORDER_NODE = "pw-record"
# The server names each node that missed a cycle of its graph ("client too slow") only at the
# debug level of its node topic; at its default level it says nothing of them. That topic's
# debug lines come as nodes and links are made, not in every cycle.
LOG_LEVELS = "2,pw.node:4"
# Memory that files can be kept in (a tmpfs): the recorder writes what it takes from the sink in
# the graph's cycle, and a write to a disk that other programs keep busy can hold it past the
# cycle, which loses what the sink played then.
MEMORY_FOLDER = "/dev/shm"

# No D-Bus; the null sink the tests play into, created by the server itself.
PIPEWIRE_CONF = f"""context.properties = {{ support.dbus = false }}
context.objects = [
  {{ factory = adapter
    args = {{
      factory.name = support.null-audio-sink
      node.name = {SINK}
      media.class = Audio/Sink
      audio.rate = {sound.RATE_HZ}
      audio.position = [ FL FR ]
      object.linger = true
      monitor.channel-volumes = true
    }}
  }}
]
"""
# WirePlumber ends at once without a session bus unless the parts that need one (the Flatpak
# portal, the device monitors' reservation) are off; no device is monitored, the sink is there.
WIREPLUMBER_MAIN = """alsa_monitor.enabled = false
v4l2_monitor.enabled = false
libcamera_monitor.enabled = false
default_access.properties["enable-flatpak-portal"] = false
"""
WIREPLUMBER_BLUETOOTH = "bluez_monitor.enabled = false\n"


def plugin_path():
    return sound.alsa_plugin("pcm", "pipewire")


def available():
    """Why a server cannot be had here, or None when it can."""
    for tool in ("pipewire", "wireplumber", "pw-record", "pw-link"):
        if shutil.which(tool) is None:
            return f"{tool} is not installed"
    if plugin_path() is None:
        return "ALSA's pipewire plugin is not installed (scripts/install-deps --tests)"
    return None


def missed_cycles(log):
    """How many cycles of the graph pellow's stream, the recorder and the server's own sink (when
    the server itself ran late) missed, as the server's `log` (its text) names them."""
    nodes = collections.Counter(re.findall(r"\(([^()]+)-\d+\) client too slow", log))
    return {"pellow": sum(nodes[name] for name in PELLOW_NODES), "recorder": nodes[RECORDER_NODE],
            "sink": nodes[SINK]}


def write_file(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


class Recorder:
    """The sink's monitor recorded (S16 mono at 48 kHz) into a WAV file."""

    def __init__(self, server, path):
        self.path = path
        # Written in memory while it is made; `path` leads there (its size grows as the
        # recording does), and becomes the recording itself once it is made.
        self.memory = None
        if os.path.isdir(MEMORY_FOLDER):
            self.memory = tempfile.mkdtemp(prefix="pellow-recording-", dir=MEMORY_FOLDER)
            if server.user:
                os.chown(self.memory, *server.user)
            os.symlink(os.path.join(self.memory, os.path.basename(path)), path)
        self.process = server.spawn(["pw-record", "--target", SINK, "--rate", str(sound.RATE_HZ),
                                     "--channels", "1", "--format", "s16", path])
        if not poll_until(lambda: "pw-record" in server.pw_link("-l"), 10, 0.02):
            self.stop()
            raise RuntimeError("the recorder was never linked to the sink")
        sound.give_server_priority(self.process.pid)

    def stop(self, linger_s=0.3):
        """Ends the recording (the WAV header is written then) once `linger_s` more has been
        recorded, so that the recording holds the whole end of the sound and silence after it;
        returns its samples."""
        if self.process.poll() is None:
            time.sleep(linger_s)
            self.process.send_signal(signal.SIGINT)
            self.process.wait(10)
        if self.memory:
            made = os.path.join(self.memory, os.path.basename(self.path))
            if os.path.exists(made):
                shutil.move(made, self.path + ".made")
                os.replace(self.path + ".made", self.path)
            shutil.rmtree(self.memory, ignore_errors=True)
            self.memory = None
        return read_wav(self.path)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


class PipeWireServer(PrivateServer):
    """One server, in `runtime_dir` (a new folder of `scratch` unless given), run as `user`
    ((uid, gid); the caller's own when None), its graph's blocks at most `max_block_frames`
    (the server's default when None)."""

    Recorder = Recorder

    def __init__(self, scratch, runtime_dir=None, user=None, max_block_frames=None):
        folder = os.path.join(scratch, "pipewire")
        self.runtime_dir = runtime_dir or os.path.join(folder, "runtime")
        config = os.path.join(folder, "config")
        home = os.path.join(folder, "home")
        os.makedirs(self.runtime_dir, mode=0o700, exist_ok=True)
        os.makedirs(home, exist_ok=True)
        conf = PIPEWIRE_CONF
        if max_block_frames:
            conf = conf.replace("support.dbus = false",
                                f"support.dbus = false default.clock.max-quantum = "
                                f"{max_block_frames}")
        write_file(os.path.join(config, "pipewire", "pipewire.conf.d", "50-pellow-test.conf"),
                   conf)
        write_file(os.path.join(config, "wireplumber", "main.lua.d", "60-pellow-test.lua"),
                   WIREPLUMBER_MAIN)
        write_file(os.path.join(config, "wireplumber", "bluetooth.lua.d", "60-pellow-test.lua"),
                   WIREPLUMBER_BLUETOOTH)
        if user:
            for root, dirs, files in os.walk(folder):
                for name in [root] + [os.path.join(root, n) for n in dirs + files]:
                    os.chown(name, *user)
        super().__init__(folder, {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home,
                                  "XDG_RUNTIME_DIR": self.runtime_dir, "XDG_CONFIG_HOME": config,
                                  "DBUS_SESSION_BUS_ADDRESS": "disabled:",
                                  "PIPEWIRE_DEBUG": LOG_LEVELS}, user)
        self.socket = os.path.join(self.runtime_dir, "pipewire-0")
        self.pipewire = self.spawn(["pipewire"], server=True)
        self.wait_for_socket(self.pipewire, "PipeWire")
        self.wireplumber = self.spawn(["wireplumber"], server=True)
        if not poll_until(lambda: f"{SINK}:monitor_FL" in self.pw_link("-o"), 10, 0.02):
            self.close()
            raise RuntimeError("the null sink did not appear")
        for process in self.servers:
            sound.give_server_priority(process.pid)

    def pw_link(self, *args):
        """What pw-link prints, or "" when it has not answered within 5 s (a graph that stalls
        once must not hold a test for minutes: the caller polls again, within its own bound)."""
        try:
            return subprocess.run(["pw-link", *args], env=self.env, capture_output=True,
                                  text=True, timeout=5, preexec_fn=self.as_user_fn()).stdout
        except subprocess.TimeoutExpired:
            return ""

    def alsa_config(self, named_server=True):
        """ALSA's configuration for the server: the default device is a stream on it. With
        `named_server` the socket is named, so that it is found without XDG_RUNTIME_DIR; without,
        the plugin looks in $XDG_RUNTIME_DIR as a user's own setup does."""
        server = f' server "{self.socket}"' if named_server else ""
        return (f'pcm_type.pipewire {{ lib "{plugin_path()}" }}\n'
                f"pcm.!default {{ type pipewire{server} }}\n")

    def alsa_env(self):
        """The environment that gives a run this server through ALSA_CONFIG_PATH alone."""
        return sound.config_env(self.folder, "asound-pipewire.conf", self.alsa_config())


def read_wav(path):
    """The samples of a mono S16 WAV file, as sound.read_samples gives them."""
    samples = array.array("h")
    if os.path.exists(path):
        with wave.open(path) as w:
            samples.frombytes(w.readframes(w.getnframes()))
    return samples
