"""What the tests' private sound servers (pulseaudio_server.py, pipewire_server.py) share: the
programs a server runs, each started in the server's environment at the servers' real-time
priority and as the server's user, its wait for its socket, the recorders of its sink's monitor,
and its end. Killing a server ends every program it started; closing it also ends its
recordings, which stay on disk. A server can be frozen and thawed again: its own programs are
stopped, its recorders go on."""

import os
import signal
import subprocess

from polling import poll_until
import sound


class PrivateServer:
    def __init__(self, folder, env, user=None):
        """Keeps its log and its files in `folder`; runs its programs with `env`, as `user`
        ((uid, gid); the caller's own when None)."""
        self.folder = folder
        self.env = env
        self.user = user
        self.log = os.path.join(folder, "server.log")
        self.servers = []    # the server's own programs
        self.processes = []  # everything started, recorders included
        self.recorders = []

    def spawn(self, argv, stdout=None, stderr=None, server=False):
        """Starts `argv`, its output appended to the log unless `stdout`, `stderr` say otherwise;
        `server`: it is one of the server's own programs, which freeze() stops."""
        with open(self.log, "a") as log:
            process = subprocess.Popen(argv, env=self.env, stdin=subprocess.DEVNULL,
                                       stdout=log if stdout is None else stdout,
                                       stderr=log if stderr is None else stderr,
                                       preexec_fn=self.as_server_fn())
        self.processes.append(process)
        if server:
            self.servers.append(process)
        return process

    def wait_for_socket(self, process, what):
        """Waits until the socket is there; ends the server and raises while `process` ended or
        it did not come within 10 s."""
        poll_until(lambda: os.path.exists(self.socket) or process.poll() is not None, 10, 0.02)
        if not os.path.exists(self.socket):
            self.close()
            raise RuntimeError(f"{what} did not start")

    def as_server_fn(self):
        """What a child of the server runs first: the servers' priority, then the server's
        user."""
        as_user = self.as_user_fn()

        def setup():
            sound.take_server_priority()
            if as_user:
                as_user()
        return setup

    def as_user_fn(self):
        """What a child runs first to become the server's user (None: stay as we are)."""
        if not self.user:
            return None
        uid, gid = self.user

        def switch():
            os.setgroups([])
            os.setgid(gid)
            os.setuid(uid)
        return switch

    def record(self, path):
        """Records the sink's monitor, mono S16 at 48 kHz, into `path` until the recorder is
        stopped; returns once the recording runs (the server's Recorder says in what form)."""
        recorder = self.Recorder(self, path)
        self.recorders.append(recorder)
        return recorder

    def freeze(self):
        for process in self.servers:
            os.kill(process.pid, signal.SIGSTOP)

    def thaw(self):
        for process in self.servers:
            os.kill(process.pid, signal.SIGCONT)

    def kill(self):
        for process in self.processes:
            if process.poll() is None:
                process.kill()
                process.wait()

    def close(self):
        self.kill()
        for recorder in self.recorders:
            recorder.stop(linger_s=0)  # its recording kept, nothing left running

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
