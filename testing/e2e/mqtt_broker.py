"""A private MQTT broker for the tests: mosquitto on a loopback port of its own, with its
configuration, its log, a password file (for a broker that lets one user in) and (for TLS) a
TestCertificate, all in a folder of the test's, started and stopped by the test; never the
machine's broker or its service. Messages are published through mosquitto_pub, as a board's own
client would publish them, and read back through mosquitto_sub."""

import os
import socket
import subprocess

from loopback import free_port
from polling import poll_until
from test_certificate import TestCertificate


class MqttBroker:
    """mosquitto on 127.0.0.1; `tls`: it speaks TLS only, on a certificate for localhost and
    127.0.0.1 whose authority `ca_file` holds (a client trusts it through SSL_CERT_FILE);
    `login` (user, password): it lets that user in alone; `started=False`: its port is chosen
    now and it starts when start() is called, as a broker that comes up late."""

    def __init__(self, folder, tls=False, login=None, started=True):
        self.folder = folder
        os.makedirs(folder, exist_ok=True)
        self.log = os.path.join(folder, "broker.log")
        self.tls = tls
        self.login = login
        self.subscribers = []
        options = ("persistence false\nlog_dest stderr\nlog_type all\nuser root\n")
        if login:
            passwords = os.path.join(folder, "passwords")
            subprocess.run(["mosquitto_passwd", "-b", "-c", passwords, *login], check=True,
                           capture_output=True)
            options += f"allow_anonymous false\npassword_file {passwords}\n"
        else:
            options += "allow_anonymous true\n"
        if tls:
            certificate = TestCertificate(os.path.join(folder, "tls"))
            self.ca_file = certificate.ca
            options += f"certfile {certificate.cert}\nkeyfile {certificate.key}\n"
        self.options = options
        self.process = None
        self.port = free_port()
        if started:
            # The port was free a moment ago: another program may take it first, so a broker
            # that does not come up is tried again on another.
            for _ in range(5):
                if self.start(raising=False):
                    return
                self.port = free_port()
            raise RuntimeError("mosquitto did not start")

    def start(self, raising=True):
        """Starts the broker on its port; False (or, `raising`, an error) when it does not."""
        config = os.path.join(self.folder, "mosquitto.conf")
        with open(config, "w") as f:
            f.write(f"listener {self.port} 127.0.0.1\n" + self.options)
        with open(self.log, "a") as log:
            process = subprocess.Popen(["mosquitto", "-c", config], stdin=subprocess.DEVNULL,
                                       stdout=log, stderr=log)
        if poll_until(lambda: self.accepts() or process.poll() is not None, 10, 0.01) \
                and process.poll() is None:
            self.process = process
            return True
        process.kill()
        process.wait()
        if raising:
            raise RuntimeError("mosquitto did not start")
        return False

    def accepts(self):
        try:
            with socket.create_connection(("127.0.0.1", self.port), timeout=1):
                return True
        except OSError:
            return False

    def url(self, root, user_info=""):
        """The address of topic root `root` on this broker, as PELLOW_CALLERS and PELLOW_PUSH
        name it, `user_info` ("user:password@") before the host."""
        if self.tls:
            return f"mqtts://{user_info}localhost:{self.port}/{root}"
        return f"mqtt://{user_info}127.0.0.1:{self.port}/{root}"

    def client_options(self):
        """mosquitto_pub's and mosquitto_sub's options that reach this broker."""
        options = ["-h", "localhost", "-p", str(self.port)]
        if self.login:
            options += ["-u", self.login[0], "-P", self.login[1]]
        if self.tls:
            options += ["--cafile", self.ca_file]
        return options

    def publish(self, topic, payload, retain=True):
        """Publishes at QoS 1; returns once the broker has acknowledged it."""
        argv = ["mosquitto_pub", *self.client_options(), "-q", "1", "-t", topic, "-m", payload]
        if retain:
            argv.append("-r")
        subprocess.run(argv, check=True, capture_output=True, timeout=10)

    def subscriber(self, topic, count):
        """mosquitto_sub on `topic`, subscribed when this returns, taking `count` messages
        (retained ones first), each with its topic; read it with read_messages."""
        subscribed = self.subscriptions()
        process = subprocess.Popen(["mosquitto_sub", *self.client_options(), "-t", topic, "-q",
                                    "1", "-v", "-C", str(count), "-W", "20"],
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.subscribers.append(process)
        # The broker has logged the subscription.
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
        """The (topic, payload) pairs a subscriber took, once it has ended."""
        out, _ = process.communicate(timeout=30)
        return [tuple(line.split(" ", 1)) for line in out.splitlines()]

    def retained(self, topic):
        """The retained message of `topic`, read by a subscriber that starts now; None for
        none."""
        out = subprocess.run(["mosquitto_sub", *self.client_options(), "-t", topic, "-C", "1",
                              "-W", "2", "--retained-only"], capture_output=True, text=True,
                             timeout=10).stdout
        return out.strip() or None

    def close(self):
        try:
            for subscriber in self.subscribers:
                if subscriber.poll() is None:
                    subscriber.kill()
                    subscriber.wait()
                subscriber.stdout.close()
        finally:
            # The broker ends whatever became of its subscribers.
            self.subscribers = []
            if self.process:
                self.process.terminate()
                self.process.wait(10)
                self.process = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
