"""A private MQTT broker for the tests: mosquitto on a loopback port of its own, with its
configuration, its log and (for TLS) a certificate the test makes, all in a folder of the test's,
started and stopped by the test; never the machine's broker or its service. Messages are
published through mosquitto_pub, as a board's own client would publish them."""

import os
import socket
import subprocess

from polling import poll_until


def free_port():
    """A loopback port that nothing listened on a moment ago."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class MqttBroker:
    """mosquitto on 127.0.0.1; `tls`: it speaks TLS only, on a certificate for localhost that
    `ca_file` holds (a client trusts it through SSL_CERT_FILE)."""

    def __init__(self, folder, tls=False):
        self.folder = folder
        os.makedirs(folder, exist_ok=True)
        self.log = os.path.join(folder, "broker.log")
        self.tls = tls
        self.ca_file = os.path.join(folder, "broker.pem")
        options = "persistence false\nallow_anonymous true\nlog_dest stderr\nuser root\n"
        if tls:
            key = os.path.join(folder, "broker.key")
            subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                            "-keyout", key, "-out", self.ca_file, "-days", "1",
                            "-subj", "/CN=localhost",
                            "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"],
                           check=True, capture_output=True)
            options += f"certfile {self.ca_file}\nkeyfile {key}\n"
        self.process = None
        # The port was free a moment ago: another program may take it first, so a broker that
        # does not come up is tried again on another.
        for _ in range(5):
            self.port = free_port()
            config = os.path.join(folder, "mosquitto.conf")
            with open(config, "w") as f:
                f.write(f"listener {self.port} 127.0.0.1\n" + options)
            with open(self.log, "a") as log:
                process = subprocess.Popen(["mosquitto", "-c", config], stdin=subprocess.DEVNULL,
                                           stdout=log, stderr=log)
            if poll_until(lambda: self.accepts() or process.poll() is not None, 10, 0.01) \
                    and process.poll() is None:
                self.process = process
                return
            process.kill()
            process.wait()
        raise RuntimeError("mosquitto did not start")

    def accepts(self):
        try:
            with socket.create_connection(("127.0.0.1", self.port), timeout=1):
                return True
        except OSError:
            return False

    def url(self, root):
        """The address of topic root `root` on this broker, as PELLOW_CALLERS names it."""
        if self.tls:
            return f"mqtts://localhost:{self.port}/{root}"
        return f"mqtt://127.0.0.1:{self.port}/{root}"

    def publish(self, topic, payload, retain=True):
        """Publishes at QoS 1; returns once the broker has acknowledged it."""
        argv = ["mosquitto_pub", "-h", "localhost", "-p", str(self.port), "-q", "1",
                "-t", topic, "-m", payload]
        if retain:
            argv.append("-r")
        if self.tls:
            argv += ["--cafile", self.ca_file]
        subprocess.run(argv, check=True, capture_output=True, timeout=10)

    def close(self):
        if self.process:
            self.process.terminate()
            self.process.wait(10)
            self.process = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
