"""A relay between the board and a sound server elsewhere, for the tests of a server across a
network or a tunnel: a listening socket whose every connection is carried to a target, each
direction held back by the same lag, as a link to a desktop some way off holds them. What comes in
is passed on `lag_s` later, in order, as fast as it came: the lag alone, no limit on the rate. With
no lag it stands in for an ssh tunnel of the desktop's socket, carrying the bytes as sshd does and
nothing else (no descriptor a client passes along them). A connection closed at one end is closed
at the other once what it carried has gone through; closing the relay ends them all."""

import queue
import socket
import threading
import time


class LagRelay:
    def __init__(self, target, lag_s=0.0, path=None):
        """`target`: a TCP port on loopback, or a unix socket's path. The relay listens on a port
        of loopback of its own, or at the unix socket `path` where one is given; `address` names
        where it listens as a sound server's client takes it."""
        self.target = target
        self.lag_s = lag_s
        if path is None:
            self.listener = socket.socket()
            self.listener.bind(("127.0.0.1", 0))
            self.port = self.listener.getsockname()[1]
            self.address = f"tcp:127.0.0.1:{self.port}"
        else:
            self.listener = socket.socket(socket.AF_UNIX)
            self.listener.bind(path)
            self.address = f"unix:{path}"
        self.listener.listen(8)
        self.sockets = []
        self.lock = threading.Lock()
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        try:
            while True:
                near = self.listener.accept()[0]
                far = self._connect()
                with self.lock:
                    self.sockets += [near, far]
                for source, sink in ((near, far), (far, near)):
                    if sink.family != socket.AF_UNIX:
                        # Small writes go out at once: the lag is the relay's alone.
                        sink.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
                    held = queue.Queue()
                    threading.Thread(target=self._take, args=(source, held), daemon=True).start()
                    threading.Thread(target=self._pass_on, args=(held, sink), daemon=True).start()
        except OSError:
            return  # the relay was closed

    def _connect(self):
        if isinstance(self.target, int):
            return socket.create_connection(("127.0.0.1", self.target))
        far = socket.socket(socket.AF_UNIX)
        far.connect(self.target)
        return far

    def _take(self, source, held):
        try:
            while data := source.recv(65536):
                held.put((time.monotonic() + self.lag_s, data))
        except OSError:
            pass
        held.put((time.monotonic() + self.lag_s, b""))

    @staticmethod
    def _pass_on(held, sink):
        try:
            while True:
                due_s, data = held.get()
                time.sleep(max(0.0, due_s - time.monotonic()))
                if not data:
                    sink.shutdown(socket.SHUT_WR)
                    return
                sink.sendall(data)
        except OSError:
            return

    def close(self):
        self.listener.close()
        with self.lock:
            for end in self.sockets:
                try:
                    end.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
                end.close()
