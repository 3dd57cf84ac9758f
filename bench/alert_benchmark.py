#!/usr/bin/env python3
"""Benchmark of the alerts as a sysop gets them: runs the real pellow through a pty, with ALSA's
file plugin as the default device, and prints for the full and the short alert each stage's time
against the tone timeline, the longest gap in the sound, the blip after the last stage, the alias
level, the CPU time of the whole run, its context switches and its peak memory. Then the same
alerts through a private PipeWire server (through PipeWire's own stream, as a run with a PipeWire
server plays, and through ALSA's pipewire plugin, as PELLOW_SOUND=alsa has it) and a private
PulseAudio server, their sinks' monitors
recorded: each stage against the onset of its tone as heard, the first and the last tone's heard
length, the sound after the last stage and after user breaks, CPU time and context switches;
and the full alert on the null device, whose own cost is nil, by turns with both ways through
PipeWire and with a
shell script that plays the same tones with sox, for comparison. It prints figures; it asserts
nothing.

    bench/alert_benchmark.py build/pellow
"""

import cmath
import collections
import math
import os
import pty
import select
import shutil
import signal
import statistics
import sys
import tempfile
import time

# The tests' helpers are read from the source tree, which gets no compiled modules.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "testing", "e2e"))
import board  # noqa: E402
import pipewire_server  # noqa: E402
import sound  # noqa: E402
import pulseaudio_server  # noqa: E402
from recording_clock import GrowthClock  # noqa: E402
import timeline  # noqa: E402

# The block pellow asks a sound server for: its own PipeWire stream asks for 2048 frames, ALSA's
# plugins take 1024.
BLOCK_FRAMES = {"PipeWire's own stream": 2048, "PipeWire through ALSA": 1024, "PulseAudio": 1024}
# The same alert as a shell script that plays each tone with sox's `play` through ALSA's default
# device: what a sysop might write instead, for comparison of the CPU time.
PEER_SCRIPT = """printf '\\033[2J\\033[H\\033[2;20HPellowmarchCallChimer'
for stage in 00 20 40 60 80; do
  printf '\\033[12;40H%s%%' "$stage"
  for chime in 1 2; do
    for hz in 1000 750 550; do play -q -n -r 48000 -c 1 synth 0.5664 square "$hz" vol 0.3; done
  done
done
printf '\\033[12;40H100%%\\033[15;1H'
"""
STAGES = {"full": (board.FULL, timeline.FULL_STAGES),
          "short": (board.SHORT, timeline.SHORT_STAGES)}


PtyRun = collections.namedtuple("PtyRun", "chunks cpu_s peak_kib switches break_s threads",
                                defaults=(None,))
# How often the threads of a run are looked at when their CPU time is asked for.
THREAD_LOOK_S = 0.02


def look_at_threads(pid, threads):
    """Records in `threads` ({tid: (name, CPU seconds, voluntary context switches)}) each thread
    of `pid` as it is now: a thread that ends keeps what it had at the last look."""
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return
    for tid in tids:
        try:
            with open(f"/proc/{pid}/task/{tid}/comm") as f:
                name = f.read().strip()
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                cpu_s = int(f.read().split()[0]) / 1e9
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                waits = next(int(line.split()[1]) for line in f
                             if line.startswith("voluntary_ctxt_switches"))
        except (OSError, StopIteration, ValueError):
            continue
        threads[int(tid)] = (name, cpu_s, waits)


def run_env(scratch, **variables):
    """A run's environment: the developer's own, with TERM, `variables`, and a home and a
    temporary folder of its own in `scratch` and no runtime folder, so that what a sound server's
    client keeps (its cookie, a runtime folder of its own) stays in `scratch` and goes with it."""
    home = os.path.join(scratch, "home")
    os.makedirs(home, exist_ok=True)
    own = {name: value for name, value in os.environ.items() if name != "XDG_RUNTIME_DIR"}
    return dict(own, TERM="xterm", HOME=home, TMPDIR=scratch, **variables)


def run_through_pty(binary, folder, env, break_after=None, threads=False):
    """Runs binary (a path, or an argv list) in folder on a fresh pty; returns [(seconds, bytes)]
    as output arrived, the CPU time, the peak memory and the context switches (voluntary,
    involuntary) of the run.
    With `break_after` (a stage's label, seconds), the run gets a user break (SIGINT, then a key
    for the prompt) that long after the stage is shown; `break_s` is when it came.
    With `threads`, each thread's CPU time and waits as last seen, in the order the threads were
    made (the first is the main thread), as [(name, CPU seconds, voluntary context switches)]."""
    pid, master = pty.fork()
    if pid == 0:
        os.chdir(folder)
        # A benchmark started in the background has SIGINT ignored, and pellow keeps a signal
        # that it was started with ignored.
        signal.signal(signal.SIGINT, signal.SIG_DFL)
        argv = binary if isinstance(binary, list) else [binary]
        os.execve(argv[0], argv, env)
    chunks, stream, break_due, break_s = [], b"", None, None
    seen_threads, quiet_since = {}, time.monotonic()
    while True:
        timeout = 30 if break_due is None or break_s else max(0, break_due - time.monotonic())
        if threads:
            look_at_threads(pid, seen_threads)
            ready, _, _ = select.select([master], [], [], min(timeout, THREAD_LOOK_S))
            if not ready and time.monotonic() - quiet_since < timeout:
                continue
            quiet_since = time.monotonic()
        else:
            ready, _, _ = select.select([master], [], [], timeout)
        if break_due is not None and break_s is None and time.monotonic() >= break_due:
            break_s = time.monotonic()
            os.kill(pid, signal.SIGINT)
            time.sleep(0.3)
            os.write(master, b"y")
            continue
        if not ready:
            break
        try:
            data = os.read(master, 65536)
        except OSError:
            break
        if not data:
            break
        chunks.append((time.monotonic(), data))
        stream += data
        if break_after and break_due is None and break_after[0].encode() in stream:
            break_due = chunks[-1][0] + break_after[1]
    # The run's own usage (and its children's), not that of whatever else this process reaps
    # meanwhile: a sound server of an earlier run, say.
    _, _, used = os.wait4(pid, 0)
    return PtyRun(chunks, used.ru_utime + used.ru_stime, used.ru_maxrss,
                  (used.ru_nvcsw, used.ru_nivcsw), break_s,
                  [seen_threads[tid] for tid in sorted(seen_threads)] if threads else None)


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
        board.write_config(folder, config)
        capture = os.path.join(folder, "capture.raw")
        env = run_env(folder, **sound.capture_env(folder, capture))
        run = run_through_pty(binary, folder, env)
        samples = sound.read_samples(capture)
    seen = stage_times(run.chunks, [label for label, _ in stages])
    print(f"{name} alert")
    base = seen.get("00%")
    worst_ms = 0.0
    for label, tones in stages[1:]:
        timeline_s = timeline.tones_s(tones)
        if base is None or label not in seen:
            print(f"  {label:>4}: not seen")
            continue
        # Stage 1 comes a period before the first tone begins, every later stage a period before
        # its own tone: from stage 1 on, the times on pellow's timeline hold exactly.
        got_s = seen[label] - base
        off_ms = (got_s - timeline_s) * 1000
        worst_ms = max(worst_ms, abs(off_ms))
        print(f"  {label:>4}: {got_s:8.4f} s after the first stage  (timeline {timeline_s:.4f} s, "
              f"{off_ms:+.2f} ms)")
    print(f"  worst stage offset from the timeline: {worst_ms:.2f} ms")
    tones = sound.tones_in(samples)
    full = sound.whole_tones(tones)
    if full:
        gaps_ms = [(full[i]["first_s"] - full[i - 1]["last_s"]) * 1000 for i in range(1, len(full))]
        silences = [length for start, length in sound.silent_stretches_s(samples, min_s=0.0)
                    if full[0]["first_s"] < start < full[-1]["last_s"]]
        end_s = len(samples) / sound.RATE_HZ
        print(f"  tones heard in full: {len(full)}; longest crossing gap between tones "
              f"{max(gaps_ms, default=0):.2f} ms; longest silence inside the sound "
              f"{max(silences, default=0) * 1000:.3f} ms")
        blip_ms = (sound.sound_end_s(samples) - sound.first_onset_s(full, full[0]["frequency_hz"])
                   - timeline.tones_s(len(full))) * 1000
        print(f"  after the last full tone: {blip_ms:.2f} ms of sound (the blip; the timeline's "
              f"{timeline.BLIP_PERIODS * timeline.PERIOD_S * 1000:.2f} ms); the capture ends "
              f"{(end_s - full[-1]['last_s']) * 1000:.1f} ms after the last full tone's last "
              "crossing")
        print(f"  peak level {sound.level_dbfs(samples):.1f} dBFS; alias level of the 1000 Hz tone "
              f"{alias_level_db(samples, full[0]['first_s'], full[0]['frequency_hz']):.1f} dB")
    print(f"  CPU time {run.cpu_s * 1000:.1f} ms; "
          f"{run.switches[0]} voluntary and {run.switches[1]} involuntary context switches; "
          f"peak memory {run.peak_kib / 1024:.1f} MiB")


def cpu_on_null_device(binary, quiet=False, threads=False):
    """The full alert again with the null device, whose own cost is nil: ALSA's file plugin
    writes its capture a few frames at a time, and that cost is the plugin's, not pellow's."""
    with tempfile.TemporaryDirectory() as folder:
        board.write_config(folder, STAGES["full"][0])
        env = run_env(folder, **sound.null_env(folder))
        run = run_through_pty(binary, folder, env, threads=threads)
    if quiet:
        return run
    print(f"full alert on the null device: CPU time {run.cpu_s * 1000:.1f} ms, "
          f"{run.switches[0]} voluntary and {run.switches[1]} involuntary context switches, "
          f"peak memory {run.peak_kib / 1024:.1f} MiB")
    return run


# The ways through a sound server, and what each adds to a run's environment.
KINDS = {"PipeWire's own stream": {}, "PipeWire through ALSA": {"PELLOW_SOUND": "alsa"},
         "PulseAudio": {}}


def server_for(kind, scratch):
    """A fresh private server of `kind`, and the file its recorder writes."""
    if kind.startswith("PipeWire"):
        return pipewire_server.PipeWireServer(scratch), os.path.join(scratch, "heard.wav")
    return pulseaudio_server.PulseAudioServer(scratch), os.path.join(scratch, "heard.raw")


def through_server(binary, name, kind, break_after=None, threads=False):
    """One alert through a fresh private server; returns the run, what was recorded and the
    monotonic time of the recording's first sample."""
    config, _ = STAGES[name]
    with tempfile.TemporaryDirectory() as scratch:
        folder = os.path.join(scratch, "board")
        os.mkdir(folder)
        board.write_config(folder, config)
        server, recording = server_for(kind, scratch)
        with server:
            recorder = server.record(recording)
            clock = GrowthClock(recording)
            env = run_env(scratch, **server.alsa_env(), **KINDS[kind])
            run = run_through_pty(binary, folder, env, break_after, threads)
            samples = recorder.stop()
        data_offset = os.path.getsize(recording) - 2 * len(samples)
        start_s = clock.start_s(data_offset)
    return run, samples, start_s


def report_heard(name, kind, run, samples, start_s):
    _, stages = STAGES[name]
    print(f"{name} alert through {kind}")
    full = sound.heard_whole(samples)
    expected = timeline.FULL_ALERT_HZ if name == "full" else timeline.SHORT_ALERT_HZ
    print(f"  tones heard in full: {len(full)} of {len(expected)}")
    if full:
        seen = stage_times(run.chunks, [label for label, _ in stages])
        # The first tone begins a cycle before its first counted crossing, the others at the
        # crossing where their pitch takes over. A stage is shown a period before its tone.
        onsets_s = [sound.first_onset_s(full, expected[0])] + [t["first_s"] for t in full[1:]]
        offsets_ms = []
        for label, tones in stages[1:]:
            if label in seen and tones < len(onsets_s):
                heard_s = start_s + onsets_s[tones]
                offsets_ms.append((heard_s - seen[label] - timeline.PERIOD_S) * 1000)
        if "00%" in seen:
            first_ms = (start_s + onsets_s[0] - seen["00%"]) * 1000
            bound = (f"one block of {BLOCK_FRAMES[kind]} frames and 5 ms: "
                     f"{(BLOCK_FRAMES[kind] / sound.RATE_HZ + 0.005) * 1000:.1f} ms"
                     if kind == "PipeWire's own stream" else "through ALSA's plugins: 90 ms")
            # The recording's clock puts every onset as late as it puts the later stages' own:
            # less their median, the first tone's lag is the run's, as a test measures it.
            own_ms = first_ms - statistics.median(offsets_ms) if offsets_ms else float("nan")
            print(f"  the first tone begins {first_ms:.1f} ms after the 00% stage is shown (on "
                  f"the recording's clock, below), {own_ms:.1f} ms less the later stages' own "
                  f"offsets (the bound {bound})")
        print("  heard onset after its stage, less the period between them: " +
              ", ".join(f"{off:+.1f}" for off in offsets_ms) + " ms (the recording laid on the "
              "monotonic clock by its growth, block by block; a recorder that the server runs a "
              "cycle late shows them all a block too high: the user breaks below need no clock)")
        lengths_ms = [(t["last_s"] - t["first_s"]) * 1000 for t in full]
        print(f"  first tone heard {lengths_ms[0]:.1f} ms, last {lengths_ms[-1]:.1f} ms (first "
              f"to last crossing of a whole tone: {(timeline.TONE_S - 1 / expected[0]) * 1000:.1f}"
              " ms)")
        after_ms = (sound.sound_end_s(samples) - onsets_s[0] -
                    timeline.stage_s(len(expected))) * 1000
        print(f"  the sound ends {after_ms:+.2f} ms after the last stage (the timeline: "
              f"{timeline.END_AFTER_LAST_STAGE_S * 1000:+.2f} ms, the last whole tone's final "
              "period and the blip)")
    print(f"  CPU time {run.cpu_s * 1000:.1f} ms; {run.switches[0]} voluntary and "
          f"{run.switches[1]} involuntary context switches")


def report_breaks(binary, kind, waits_s=(1.0, 1.13, 1.27, 1.4)):
    """User breaks in the full alert at a few moments after its 20 % stage: how long the sound
    goes on after each, on the timeline by which the stages are drawn. Each figure is what the
    server still held (from nothing to its block in flight) plus how far the sound runs ahead of
    the stages: found in the recording alone, with no clock to lay it on."""
    after_ms = []
    for wait_s in waits_s:
        run, samples, _ = through_server(binary, "full", kind, ("20%", wait_s))
        seen = stage_times(run.chunks, ["20%"])
        onset_s = sound.first_onset_s(sound.heard_whole(samples), timeline.FULL_ALERT_HZ[0])
        if onset_s is None or "20%" not in seen or run.break_s is None:
            continue
        break_on_timeline_s = timeline.stage_s(4) + (run.break_s - seen["20%"])
        after_ms.append((sound.sound_end_s(samples) - onset_s - break_on_timeline_s) * 1000)
    print(f"  a user break {waits_s[0]:.1f}-{waits_s[-1]:.1f} s after the 20% stage: the sound "
          "ends " + ", ".join(f"{ms:+.1f}" for ms in after_ms) + " ms after it (what the server "
          "holds past a cut is never negative, so the smallest bounds how far the sound runs "
          f"ahead of the stages); one block of {BLOCK_FRAMES[kind]} frames and 2 ms: "
          f"{(BLOCK_FRAMES[kind] / sound.RATE_HZ + 0.002) * 1000:.1f} ms")


def cpu_of_peer(quiet=False):
    """The full alert's tones played by the shell-and-sox script on the null device."""
    with tempfile.TemporaryDirectory() as folder:
        env = run_env(folder, **sound.null_env(folder))
        return run_through_pty(["/bin/sh", "-c", PEER_SCRIPT], folder, env)


def cpu_against_peer(binary, runs=3):
    """pellow's full alert on the null device and the shell-and-sox script's, by turns."""
    if shutil.which("play") is None:
        print("full alert against the shell-and-sox script: not measured (sox is not installed)")
        return
    pellow_s, peer_s = [], []
    for _ in range(runs):
        pellow_s.append(cpu_on_null_device(binary, quiet=True).cpu_s)
        peer_s.append(cpu_of_peer().cpu_s)
    print(f"full alert on the null device, {runs} runs each by turns: CPU time of pellow " +
          ", ".join(f"{v * 1000:.1f}" for v in pellow_s) + " ms, of the shell-and-sox script " +
          ", ".join(f"{v * 1000:.1f}" for v in peer_s) + " ms; the medians' ratio "
          f"{statistics.median(pellow_s) / statistics.median(peer_s):.2f}")


def thread_medians(runs):
    """Each thread's median CPU time and waits over `runs`, by the order the threads were made,
    as one line; runs whose threads differ in number from the first are left out."""
    same = [run.threads for run in runs if len(run.threads) == len(runs[0].threads)]
    return ", ".join(
        f"{'main' if i == 0 else name} {statistics.median(t[i][1] for t in same) * 1000:.1f} ms "
        f"/ {statistics.median(t[i][2] for t in same):.0f} waits"
        for i, (name, _, _) in enumerate(same[0])) + f" (medians of {len(same)} runs)"


def cpu_against_null(binary, runs=5):
    """The full alert's CPU time on the null device and both ways through PipeWire, run by
    turns, and the ratios of the medians: the machine's own noise is of the order of the
    difference. Then each thread's share, in the order the threads are made: on the null device
    the main thread and the sound thread; through PipeWire's own stream, after those, the
    stream's loop thread (pellow-sound) and its real-time thread, which wakes once a block."""
    kinds = ("PipeWire's own stream", "PipeWire through ALSA")
    null_runs, server_runs = [], {kind: [] for kind in kinds}
    for _ in range(runs):
        null_runs.append(cpu_on_null_device(binary, quiet=True, threads=True))
        for kind in kinds:
            server_runs[kind].append(through_server(binary, "full", kind, threads=True)[0])
    null_s = [run.cpu_s for run in null_runs]
    print(f"full alert, {runs} runs each by turns (load {os.getloadavg()[0]:.1f}): CPU time on "
          "the null device " + ", ".join(f"{v * 1000:.1f}" for v in null_s) + " ms")
    print("  per thread: " + thread_medians(null_runs))
    for kind in kinds:
        server_s = [run.cpu_s for run in server_runs[kind]]
        print(f"  through {kind} " + ", ".join(f"{v * 1000:.1f}" for v in server_s) +
              " ms; the medians' ratio to the null device's "
              f"{statistics.median(server_s) / statistics.median(null_s):.2f}")
        print("  per thread: " + thread_medians(server_runs[kind]))


def main():
    binary = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/pellow")
    for name in ("full", "short"):
        bench(binary, name)
    cpu_on_null_device(binary)
    cpu_against_peer(binary)
    for kind in KINDS:
        missing = (pipewire_server if kind.startswith("PipeWire") else
                   pulseaudio_server).available()
        if missing:
            print(f"through {kind}: not measured ({missing})")
            continue
        for name in ("full", "short"):
            report_heard(name, kind, *through_server(binary, name, kind))
        report_breaks(binary, kind)
    if pipewire_server.available() is None:
        cpu_against_null(binary)


if __name__ == "__main__":
    main()
