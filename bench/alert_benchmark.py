#!/usr/bin/env python3
"""Benchmark of the alerts as a sysop gets them: runs the real pellow through a pty, with ALSA's
file plugin as the default device, and prints for the full and the short alert each stage's time
against the tone timeline, the longest gap in the sound, the blip after the last stage, the alias
level, the CPU time of the whole run and its peak memory. It prints figures; it asserts nothing.

    bench/alert_benchmark.py build/pellow
"""

import cmath
import math
import os
import pty
import resource
import select
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "testing", "e2e"))
import sound  # noqa: E402
import timeline  # noqa: E402

STAGES = {"full": (b"0,24,F\r\n", timeline.FULL_STAGES),
          "short": (b"0,24,S\r\n", timeline.SHORT_STAGES)}


def run_through_pty(binary, folder, env):
    """Runs binary in folder on a fresh pty; returns [(seconds, bytes)] as output arrived, and
    the child's rusage."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    pid, master = pty.fork()
    if pid == 0:
        os.chdir(folder)
        os.execve(binary, [binary], env)
    chunks = []
    while True:
        ready, _, _ = select.select([master], [], [], 30)
        if not ready:
            break
        try:
            data = os.read(master, 65536)
        except OSError:
            break
        if not data:
            break
        chunks.append((time.monotonic(), data))
    os.waitpid(pid, 0)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu_s = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return chunks, cpu_s, after.ru_maxrss


def stage_times(chunks, labels):
    """When each stage's percentage text first arrived on the pty."""
    seen, stream = {}, b""
    for at, data in chunks:
        stream += data
        for label in labels:
            if label not in seen and label.encode() + b"\x1b" in stream or \
                    label not in seen and (label + " ").encode() in stream:
                seen[label] = at
    return seen


def fft(values):
    n = len(values)
    if n == 1:
        return list(values)
    even, odd = fft(values[0::2]), fft(values[1::2])
    twiddled = [cmath.exp(-2j * math.pi * k / n) * odd[k] for k in range(n // 2)]
    return [even[k] + twiddled[k] for k in range(n // 2)] + \
           [even[k] - twiddled[k] for k in range(n // 2)]


def alias_level_db(samples, start_s, fundamental_hz, rate_hz=sound.RATE_HZ):
    """The strongest component below 20 kHz that is no harmonic of the fundamental, against the
    fundamental, over 8192 samples of one tone with a Blackman-Harris window."""
    n = 8192
    first = int(start_s * rate_hz) + 400
    chunk = samples[first:first + n]
    if len(chunk) < n:
        return float("nan")
    a = (0.35875, 0.48829, 0.14128, 0.01168)
    windowed = [v * (a[0] - a[1] * math.cos(2 * math.pi * i / (n - 1)) +
                     a[2] * math.cos(4 * math.pi * i / (n - 1)) -
                     a[3] * math.cos(6 * math.pi * i / (n - 1))) for i, v in enumerate(chunk)]
    spectrum = [abs(c) for c in fft(windowed)[:n // 2]]
    bin_hz = rate_hz / n
    fundamental = max(spectrum[int(fundamental_hz / bin_hz) - 3:int(fundamental_hz / bin_hz) + 4])
    worst = 0.0
    for k, magnitude in enumerate(spectrum):
        hz = k * bin_hz
        if hz < 50 or hz > 20000:
            continue
        harmonic = round(hz / fundamental_hz)
        if harmonic >= 1 and abs(hz - harmonic * fundamental_hz) < 6 * bin_hz:
            continue
        worst = max(worst, magnitude)
    return 20 * math.log10(worst / fundamental) if worst else float("-inf")


def bench(binary, name):
    config, stages = STAGES[name]
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "pellow.cfg"), "wb") as f:
            f.write(config)
        capture = os.path.join(folder, "capture.raw")
        env = dict(os.environ, TERM="xterm", **sound.capture_env(folder, capture))
        chunks, cpu_s, peak_kib = run_through_pty(binary, folder, env)
        samples = sound.read_samples(capture)
    seen = stage_times(chunks, [label for label, _ in stages])
    print(f"{name} alert")
    base = seen.get("00%")
    worst_ms = 0.0
    for label, tones in stages[1:]:
        table_s = timeline.tones_s(tones)
        if base is None or label not in seen:
            print(f"  {label:>4}: not seen")
            continue
        # Stage 1 comes a period before the first tone begins, every later stage a period before
        # its own tone: from stage 1 on, the table's times hold exactly.
        got_s = seen[label] - base
        off_ms = (got_s - table_s) * 1000
        worst_ms = max(worst_ms, abs(off_ms))
        print(f"  {label:>4}: {got_s:8.4f} s after the first stage  (table {table_s:.4f} s, "
              f"{off_ms:+.2f} ms)")
    print(f"  worst stage offset: {worst_ms:.2f} ms (target: within 1 ms)")
    tones = sound.tones_in(samples)
    full = [t for t in tones if t["cycles"] > 100]
    if full:
        gaps_ms = [(full[i]["first_s"] - full[i - 1]["last_s"]) * 1000 for i in range(1, len(full))]
        silences = [length for start, length in sound.silent_stretches_s(samples, min_s=0.0)
                    if full[0]["first_s"] < start < full[-1]["last_s"]]
        end_s = len(samples) / sound.RATE_HZ
        print(f"  tones heard in full: {len(full)}; longest crossing gap between tones "
              f"{max(gaps_ms, default=0):.2f} ms; longest silence inside the sound "
              f"{max(silences, default=0) * 1000:.3f} ms")
        print(f"  after the last full tone: {(end_s - full[-1]['last_s']) * 1000:.1f} ms of sound "
              f"(the blip)")
        print(f"  peak level {sound.level_dbfs(samples):.1f} dBFS; alias level of the 1000 Hz tone "
              f"{alias_level_db(samples, full[0]['first_s'], full[0]['frequency_hz']):.1f} dB")
    print(f"  CPU time {cpu_s * 1000:.1f} ms (target for the full alert: under 50 ms); "
          f"peak memory {peak_kib / 1024:.1f} MiB")


def cpu_on_null_device(binary):
    """The full alert again with the null device, whose own cost is nil: ALSA's file plugin
    writes its capture a few frames at a time, and that cost is the plugin's, not pellow's."""
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "pellow.cfg"), "wb") as f:
            f.write(STAGES["full"][0])
        env = dict(os.environ, TERM="xterm", **sound.null_env(folder))
        _, cpu_s, peak_kib = run_through_pty(binary, folder, env)
    print(f"full alert on the null device: CPU time {cpu_s * 1000:.1f} ms, "
          f"peak memory {peak_kib / 1024:.1f} MiB")


def main():
    binary = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/pellow")
    for name in ("full", "short"):
        bench(binary, name)
    cpu_on_null_device(binary)


if __name__ == "__main__":
    main()
