"""A private MQTT broker for the push tests: mosquitto on a loopback port of its own, with its
configuration, password file and log in a folder of the test's, never the machine's broker or its
service; optionally with a user and password, and with TLS on a TestCertificate. start() and
stop() may be called again (a broker that comes up late keeps its port); read back with
mosquitto_sub."""

import os
import socket
import subprocess

from polling import poll_until


def free_loopback_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def accepts(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=0.2):
            return True
    except OSError:
        return False


class MqttBroker:
    def __init__(self, folder, login=None, certificate=None):
        os.makedirs(folder, exist_ok=True)
        self.folder = folder
        self.login = login  # (user, password) or None for anyone
        self.certificate = certificate
        self.port = free_loopback_port()
        self.process = None
        self.subscribers = []
        self.log = os.path.join(folder, "broker.log")
        config = ["persistence false", "user root", f"log_dest file {self.log}", "log_type all",
                  f"listener {self.port} 127.0.0.1"]
        if login:
            passwords = os.path.join(folder, "passwords")
            subprocess.run(["mosquitto_passwd", "-b", "-c", passwords, *login], check=True,
                           capture_output=True)
            config += ["allow_anonymous false", f"password_file {passwords}"]
        else:
            config += ["allow_anonymous true"]
        if certificate:
            config += [f"certfile {certificate.cert}", f"keyfile {certificate.key}"]
        self.config = os.path.join(folder, "mosquitto.conf")
        with open(self.config, "w") as f:
            f.write("\n".join(config) + "\n")

    def start(self):
        self.process = subprocess.Popen(["mosquitto", "-c", self.config],
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        if not poll_until(lambda: accepts(self.port), 10, 0.02):
            raise AssertionError("the broker did not start")
        return self

    def stop(self):
        for subscriber in self.subscribers:
            if subscriber.poll() is None:
                subscriber.kill()
                subscriber.wait()
            subscriber.stdout.close()
        self.subscribers = []
        if self.process:
            self.process.terminate()
            self.process.wait(10)
            self.process = None

    def url(self, topic, scheme="mqtt", user_info=""):
        return f"{scheme}://{user_info}127.0.0.1:{self.port}/{topic}"

    def client_options(self):
        options = ["-h", "127.0.0.1", "-p", str(self.port)]
        if self.login:
            options += ["-u", self.login[0], "-P", self.login[1]]
        if self.certificate:
            options += ["--cafile", self.certificate.ca]
        return options

    def subscriber(self, topic, count):
        """mosquitto_sub on `topic`, started now, taking `count` messages (retained ones first),
        each printed with its topic; read it with read_messages."""
        subscribed = self.subscriptions()
        process = subprocess.Popen(["mosquitto_sub", *self.client_options(), "-t", topic, "-q",
                                    "1", "-v", "-C", str(count), "-W", "20"],
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.subscribers.append(process)
        # Subscribed before what the test does next: the broker has logged the subscription.
        if not poll_until(lambda: self.subscriptions() > subscribed, 10, 0.02):
            raise AssertionError("the subscriber did not subscribe")
        return process

    def subscriptions(self):
        """How many subscriptions the broker has taken so far."""
        try:
            with open(self.log) as f:
                return f.read().count("Received SUBSCRIBE")
        except OSError:
            return 0

    @staticmethod
    def read_messages(process):
        """The (topic, payload) lines a subscriber took, once it has ended."""
        out, _ = process.communicate(30)
        return [tuple(line.split(" ", 1)) for line in out.splitlines()]

    def retained(self, topic):
        """The retained message of `topic`, read by a subscriber that starts now; None for none."""
        out = subprocess.run(["mosquitto_sub", *self.client_options(), "-t", topic, "-C", "1",
                              "-W", "2", "--retained-only"], capture_output=True, text=True).stdout
        return out.strip() or None
