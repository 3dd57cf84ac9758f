#!/usr/bin/env python3
"""Benchmark of the pushes beside the alert: runs the real pellow through a pty with ALSA's file
plugin as the default device, once with no push address and once with three dead ones (an HTTP
port that refuses, an HTTP receiver that never answers, an MQTT port that refuses), and prints
each stage's offset from the first stage on the screen and the onset of its tone as heard, with
the difference the dead endpoints make (the pushes must not move them). Then the short alert as
a board's hook runs it (standard streams on /dev/null) against each kind of failing endpoint on
its own, and how long the run lasted past the alert. It prints figures; it asserts nothing.

    bench/push_benchmark.py build/pellow
"""

import os
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "testing", "e2e"))
sys.path.insert(0, os.path.dirname(__file__))
from alert_benchmark import run_env, run_through_pty, stage_times  # noqa: E402
import board  # noqa: E402
from http_receiver import HttpReceiver  # noqa: E402
from loopback import free_port  # noqa: E402
import sound  # noqa: E402
import timeline  # noqa: E402


class SilentListener:
    """A loopback port whose connections the kernel completes and nobody reads or answers."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(16)
        self.port = self.sock.getsockname()[1]

    def close(self):
        self.sock.close()


def heard_onsets_s(samples):
    """The onset of each tone heard whole, from the first one's."""
    whole = sound.whole_tones(sound.tones_in(samples))
    if not whole:
        return []
    first = sound.first_onset_s(whole, whole[0]["frequency_hz"])
    return [tone["first_s"] - 1 / tone["frequency_hz"] - first for tone in whole]


def full_alert(binary, push):
    """Each stage's offset from the first on the screen, and the heard onset of its tone."""
    with tempfile.TemporaryDirectory() as folder:
        board.write_config(folder, board.FULL)
        capture = os.path.join(folder, "capture.raw")
        variables = sound.capture_env(folder, capture)
        if push:
            variables["PELLOW_PUSH"] = push
        run = run_through_pty(binary, folder, run_env(folder, **variables))
        onsets = heard_onsets_s(sound.read_samples(capture))
    seen = stage_times(run.chunks, [label for label, _ in timeline.FULL_STAGES])
    figures = {}
    for label, tones in timeline.FULL_STAGES[1:]:
        screen_s = seen[label] - seen["00%"] if label in seen and "00%" in seen else None
        heard_s = onsets[tones] if tones < len(onsets) else None
        figures[label] = (screen_s, heard_s)
    return figures


def report_stages(binary):
    dead_http = HttpReceiver(("silent",))
    dead = [f"http://127.0.0.1:{free_port()}/refused", dead_http.url("/silent"),
            f"mqtt://127.0.0.1:{free_port()}/refused"]
    try:
        none = full_alert(binary, "")
        with_dead = full_alert(binary, " ".join(dead))
    finally:
        dead_http.close()
    print("full alert: each stage from the first, on the screen and as heard (its tone's onset)")
    worst_ms = 0.0
    for label, tones in timeline.FULL_STAGES[1:]:
        (screen0, heard0), (screen3, heard3) = none[label], with_dead[label]
        if None in (screen0, screen3):
            print(f"  {label:>4}: not seen")
            continue
        # The last stage follows the last tone: there is no tone of its own to hear.
        heard = None not in (heard0, heard3)
        moved_ms = max(abs(screen3 - screen0), abs(heard3 - heard0) if heard else 0) * 1000
        worst_ms = max(worst_ms, moved_ms)
        heard0_text = f"{heard0:8.4f} s heard" if heard else "no tone of its own"
        heard3_text = f"{heard3:8.4f} s heard" if heard else "no tone of its own"
        print(f"  {label:>4}: no push {screen0:8.4f} s screen, {heard0_text}; three dead "
              f"endpoints {screen3:8.4f} s screen, {heard3_text} "
              f"(timeline {timeline.tones_s(tones):.4f} s; moved {moved_ms:.2f} ms)")
    print(f"  the most the dead endpoints moved a stage or its tone: {worst_ms:.2f} ms")


def hook_run_s(binary, folder, push):
    """The short alert as a board's hook runs it; its length in seconds."""
    env = run_env(folder, **sound.null_env(folder))
    env.pop("TERM", None)
    if push:
        env["PELLOW_PUSH"] = push
    started_s = time.monotonic()
    subprocess.run(["setsid", "-w", binary], cwd=folder, env=env, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    return time.monotonic() - started_s


def report_failing_endpoints(binary):
    print(f"short alert as a hook runs it: the run's time past the alert ({timeline.SHORT_ALERT_S:.3f} "
          "s on the timeline)")
    receivers = {answer: HttpReceiver((answer,)) for answer in ("500", "429", "close", "silent",
                                                                 "200")}
    silent_broker = SilentListener()
    cases = [
        ("no push", ""),
        ("HTTP, answered 200", receivers["200"].url()),
        ("HTTP, connection refused", f"http://127.0.0.1:{free_port()}/b"),
        ("HTTP, answered 500", receivers["500"].url()),
        ("HTTP, answered 429", receivers["429"].url()),
        ("HTTP, connection closed unanswered", receivers["close"].url()),
        ("HTTP, never answers", receivers["silent"].url()),
        ("HTTP, a name that is not found", "http://pellow-push.invalid/b"),
        ("MQTT, connection refused", f"mqtt://127.0.0.1:{free_port()}/b"),
        ("MQTT, broker never answers", f"mqtt://127.0.0.1:{silent_broker.port}/b"),
    ]
    try:
        with tempfile.TemporaryDirectory() as folder:
            board.write_config(folder, board.SHORT)
            for name, push in cases:
                past_s = hook_run_s(binary, folder, push) - timeline.SHORT_ALERT_S
                print(f"  {name:36}: {past_s:6.3f} s past the alert")
    finally:
        for receiver in receivers.values():
            receiver.close()
        silent_broker.close()


def main():
    binary = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/pellow")
    report_stages(binary)
    report_failing_endpoints(binary)


if __name__ == "__main__":
    main()
