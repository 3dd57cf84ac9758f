"""A stand-in for a multi-node board's callers: the board's listening port on loopback, which
takes each caller's connection and holds it until the caller hangs up, and the board's node file
and its node statuses as a broker has them, in the layout and format the board writes."""

import os
import socket


class BoardListener:
    """The board's listening port (IPv4 or IPv6 loopback) with the callers connected to it."""

    def __init__(self, family=socket.AF_INET):
        self.family = family
        self.host = "127.0.0.1" if family == socket.AF_INET else "::1"
        self.server = socket.socket(family, socket.SOCK_STREAM)
        self.server.bind((self.host, 0))
        self.server.listen(16)
        self.port = self.server.getsockname()[1]
        self.held = []  # the board's ends and the callers' ends, closed at the end

    def call(self):
        """A caller connects; returns the caller's end, whose close() hangs up."""
        caller = socket.socket(self.family, socket.SOCK_STREAM)
        caller.connect((self.host, self.port))
        board_end, _ = self.server.accept()
        self.held += [caller, board_end]
        return caller

    def close(self):
        for sock in self.held:
            sock.close()
        self.server.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


# The node statuses the tests use: waiting for a call, in use, logging out.
WAITING, IN_USE, LOGGING_OUT = 0, 3, 10


def write_node_file(ctrl_folder, statuses):
    """The board's node.dab in `ctrl_folder`: one 15-byte record per node, its status byte first
    (then errors, action, the user's number, connection, misc, aux, extaux)."""
    with open(os.path.join(ctrl_folder, "node.dab.new"), "wb") as f:
        for number, status in enumerate(statuses, 1):
            f.write(bytes([status, 0, 1]) + number.to_bytes(2, "little") + b"\xff\xff"
                    + bytes(8))
    os.replace(os.path.join(ctrl_folder, "node.dab.new"), os.path.join(ctrl_folder, "node.dab"))


def status_message(status):
    """A node's status as the board publishes it: tab-separated, the status number first."""
    return f"{status}\t1\t7\t65535\t0\t0\t0\t0"
