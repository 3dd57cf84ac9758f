"""A network with a lag, for the tests of a sound server across one: a TCP port on loopback whose
every connection is carried to a target port, each direction held back by the same lag, as a
link to a desktop some way off holds them. What comes in is passed on `lag_s` later, in order,
as fast as it came: the lag alone, no limit on the rate. A connection closed at one end is
closed at the other once what it carried has gone through; closing the relay ends them all."""

import queue
import socket
import threading
import time


class LagRelay:
    def __init__(self, target_port, lag_s):
        self.target_port = target_port
        self.lag_s = lag_s
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(8)
        self.port = self.listener.getsockname()[1]
        self.address = f"tcp:127.0.0.1:{self.port}"
        self.sockets = []
        self.lock = threading.Lock()
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        try:
            while True:
                near = self.listener.accept()[0]
                far = socket.create_connection(("127.0.0.1", self.target_port))
                with self.lock:
                    self.sockets += [near, far]
                for source, sink in ((near, far), (far, near)):
                    # Small writes go out at once: the lag is the relay's alone.
                    sink.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
                    held = queue.Queue()
                    threading.Thread(target=self._take, args=(source, held), daemon=True).start()
                    threading.Thread(target=self._pass_on, args=(held, sink), daemon=True).start()
        except OSError:
            return  # the relay was closed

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
