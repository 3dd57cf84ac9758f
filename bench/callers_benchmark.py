#!/usr/bin/env python3
"""Benchmark of one alert per emptying on a board with many nodes: bursts of eight hook runs as
the board starts them (a session of their own, streams on /dev/null, env -i), with
PELLOW_CALLERS=tcp: on a board stand-in that holds real connections. In each burst four callers
hang up 100 ms apart and each one's hook fires twice, 20 ms apart; each run's sound goes to a file
of its own through ALSA's file plugin, so that every run that sounded is counted. Prints how many
alerts the bursts gave (one per burst is right), the bursts that gave none or more than one, and
the delay from the last caller's hang-up to the alert's first tone, and to the sound device's
open, as the median, the 95th percentile and the largest. Every burst has a runtime folder (and
so a lock) of its own, so that the quiet after one burst's alert does not hold the next one back.
It prints figures; it asserts nothing.

    bench/callers_benchmark.py build/pellow [BURSTS]   (100 by default)
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "testing", "e2e"))
import board  # noqa: E402
from board_line import BoardListener  # noqa: E402
import sound  # noqa: E402

HANG_UPS_S = (0.0, 0.1, 0.2, 0.3)
SECOND_HOOK_S = 0.02


def burst(binary, scratch, folder, index):
    """One burst; returns the capture files that sounded, the hang-up's time and when the first
    of them appeared."""
    runtime = tempfile.mkdtemp(prefix=f"runtime{index}-", dir=scratch)
    home = os.path.join(runtime, "home")
    os.makedirs(home)
    captures = []
    runs = []
    appeared = {}

    with BoardListener() as listener:
        callers = [listener.call() for _ in HANG_UPS_S]

        def hook():
            capture = os.path.join(scratch, f"burst{index}-run{len(captures)}.raw")
            captures.append(capture)
            conf = sound.capture_env(scratch, capture, f"burst{index}-{len(captures)}.conf")
            variables = dict(PATH=os.environ["PATH"], HOME=home, XDG_RUNTIME_DIR=runtime,
                             PELLOW_CALLERS=f"tcp:{listener.port}", **conf)
            runs.append(subprocess.Popen(
                ["setsid", "-w", "env", "-i", *[f"{k}={v}" for k, v in variables.items()],
                 binary], cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL, start_new_session=True))

        stop = threading.Event()

        def watch():
            while not stop.is_set():
                for capture in list(captures):
                    if capture not in appeared and os.path.exists(capture):
                        appeared[capture] = time.monotonic()
                time.sleep(0.001)

        watcher = threading.Thread(target=watch)
        watcher.start()
        started_s = time.monotonic()
        timers = []
        for caller, at_s in zip(callers, HANG_UPS_S):
            time.sleep(max(0.0, started_s + at_s - time.monotonic()))
            caller.close()
            empty_at = time.monotonic()
            hook()
            timers.append(threading.Timer(SECOND_HOOK_S, hook))
            timers[-1].start()
        for timer in timers:
            timer.join()
        for run in runs:
            run.wait(60)
        stop.set()
        watcher.join()
    sounded = [c for c in captures if os.path.exists(c) and os.path.getsize(c) > 0]
    first = min((appeared[c] for c in sounded if c in appeared), default=None)
    return sounded, empty_at, first


def main(argv):
    binary = os.path.abspath(argv[1])
    bursts = int(argv[2]) if len(argv) > 2 else 100
    scratch = tempfile.mkdtemp(prefix="pellow-callers-bench-")
    try:
        folder = os.path.join(scratch, "board")
        os.makedirs(folder)
        board.write_config(folder, board.SHORT)
        alerts = 0
        wrong = []
        to_open_ms = []
        to_tone_ms = []
        for index in range(bursts):
            sounded, empty_at, first = burst(binary, scratch, folder, index)
            alerts += len(sounded)
            if len(sounded) != 1:
                wrong.append((index, len(sounded)))
            if sounded and first is not None:
                leading_s = sound.sound_start_s(sound.read_samples(sounded[0]))
                to_open_ms.append((first - empty_at) * 1000)
                to_tone_ms.append((first - empty_at + (leading_s or 0)) * 1000)
            for name in os.listdir(scratch):
                if name.startswith(f"burst{index}-") or name.startswith(f"runtime{index}-"):
                    path = os.path.join(scratch, name)
                    shutil.rmtree(path) if os.path.isdir(path) else os.remove(path)

        def figures(values):
            ordered = sorted(values)
            p95 = ordered[min(len(ordered) - 1, int(len(ordered) * 0.95))]
            return (f"median {statistics.median(ordered):6.1f} ms, 95th percentile {p95:6.1f} ms,"
                    f" largest {ordered[-1]:6.1f} ms")

        print(f"bursts of {2 * len(HANG_UPS_S)} hook runs: {bursts}")
        print(f"alerts: {alerts} (one per burst: {bursts})")
        print("bursts without exactly one alert: "
              + (", ".join(f"#{i} gave {n}" for i, n in wrong) or "none"))
        if to_tone_ms:
            print("last hang-up to the sound device's open: " + figures(to_open_ms))
            print("last hang-up to the first tone:          " + figures(to_tone_ms)
                  + " (bound: 100 ms)")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main(sys.argv)
