#!/usr/bin/env python3
"""Benchmark of pellow's own streams on a sound server, as a sysop's board meets one: prints, for
a private PulseAudio server named by PULSE_SERVER and a private PipeWire server in the run's
runtime folder, how long after its last stage (the 100% drawn on the pty) the run ends with the
server answering, frozen (SIGSTOP) from the start and frozen in the middle of the run; beside it
the same through ALSA's null device. Then the CPU time that the sound adds to the full alert
through PulseAudio, pellow's and the server's together less the same alert on ALSA's null device,
against what `paplay` and the server cost for the same sound (the alert recorded through ALSA's
file plugin), run by turns. It prints figures; it asserts nothing.

    bench/sound_server_benchmark.py build/pellow
"""

import glob
import os
import shutil
import statistics
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "testing", "e2e"))
sys.path.insert(0, os.path.dirname(__file__))
import alert_benchmark  # noqa: E402
import board  # noqa: E402
import pipewire_server  # noqa: E402
import pulseaudio_server  # noqa: E402
import sound  # noqa: E402

# When the frozen-mid-run server is stopped: in the short alert's second tone, in the full
# alert's ninth.
FREEZE_AFTER_S = {"short": 1.0, "full": 5.0}
CONFIGS = {"short": board.SHORT, "full": board.FULL}


def run_env(scratch, **variables):
    """A run's environment: a home, a temporary folder of its own and no runtime folder, so that
    nothing a sound server's client keeps is left behind."""
    home = os.path.join(scratch, "home")
    os.makedirs(home, exist_ok=True)
    own = {k: v for k, v in os.environ.items() if k not in ("XDG_RUNTIME_DIR", "PULSE_SERVER")}
    return dict(own, TERM="xterm", HOME=home, TMPDIR=scratch, **variables)


def server_cpu_s(server):
    """The CPU time of the server's own programs so far, from their threads' schedstat."""
    total_ns = 0
    for process in server.servers:
        for path in glob.glob(f"/proc/{process.pid}/task/*/schedstat"):
            try:
                with open(path) as f:
                    total_ns += int(f.read().split()[0])
            except OSError:
                pass
    return total_ns / 1e9


def run_on_pty(argv, folder, env, during=None):
    """Runs argv in folder on a fresh pty (as the alert benchmark does), `during` beside it;
    returns when the 100% stage was seen and when the run ended (monotonic seconds) and its CPU
    time (its children's included)."""
    helper = threading.Thread(target=during) if during else None
    if helper:
        helper.start()
    run = alert_benchmark.run_through_pty(argv, folder, env)
    end_s = time.monotonic()
    if helper:
        helper.join()
    return alert_benchmark.stage_times(run.chunks, ["100%"]).get("100%"), end_s, run.cpu_s


def exit_after_last_stage_ms(binary, kind, name, freeze):
    """One run of alert `name` through a fresh private server of `kind`, the server frozen
    `freeze` ("start", "mid" or None); how long after its 100% stage the run ended, in ms."""
    with tempfile.TemporaryDirectory() as scratch:
        folder = os.path.join(scratch, "board")
        os.mkdir(folder)
        board.write_config(folder, CONFIGS[name])
        if kind == "null":
            env = run_env(scratch, **sound.null_env(scratch))
            last_s, end_s, _ = run_on_pty([binary], folder, env)
            return (end_s - last_s) * 1000
        if kind == "PulseAudio":
            server = pulseaudio_server.PulseAudioServer(scratch)
            env = run_env(scratch, PULSE_SERVER=f"unix:{server.socket}",
                          **sound.config_env(scratch, "headless.conf",
                                             "pcm.!default { type hw card 31 }\n"))
        else:
            server = pipewire_server.PipeWireServer(scratch)
            env = run_env(scratch, XDG_RUNTIME_DIR=server.runtime_dir)
        with server:
            if freeze == "start":
                server.freeze()

            def freeze_later():
                time.sleep(FREEZE_AFTER_S[name])
                server.freeze()

            last_s, end_s, _ = run_on_pty([binary], folder, env,
                                          freeze_later if freeze == "mid" else None)
            server.thaw()
        return (end_s - last_s) * 1000


def report_exits(binary, runs=3):
    print(f"the run's end after its 100% stage, ms ({runs} runs each; the bound with a server "
          "that stops answering: 500 ms)")
    for kind in ("null", "PulseAudio", "PipeWire"):
        missing = {"null": lambda: None, "PulseAudio": pulseaudio_server.available,
                   "PipeWire": pipewire_server.available}[kind]()
        if missing:
            print(f"  through {kind}: not measured ({missing})")
            continue
        for freeze in ((None,) if kind == "null" else (None, "start", "mid")):
            for name in ("short", "full"):
                if name == "full" and freeze is None and kind != "null":
                    continue  # the same end as the short alert's
                figures = [exit_after_last_stage_ms(binary, kind, name, freeze)
                           for _ in range(runs)]
                state = {None: "answering", "start": "frozen from the start",
                         "mid": f"frozen {FREEZE_AFTER_S[name]:.0f} s in"}[freeze]
                print(f"  {kind}, {state}, {name} alert: " +
                      ", ".join(f"{ms:.0f}" for ms in figures))


def record_alert(binary, scratch):
    """The full alert's sound as pellow writes it, through ALSA's file plugin: raw S16 mono."""
    folder = os.path.join(scratch, "record")
    os.mkdir(folder)
    board.write_config(folder, board.FULL)
    raw = os.path.join(scratch, "alert.raw")
    run_on_pty([binary], folder, run_env(scratch, **sound.capture_env(scratch, raw)))
    return raw


def cpu_through_pulseaudio(argv, scratch, folder, env):
    """Client and server CPU seconds of one run of argv on a fresh private PulseAudio server."""
    with tempfile.TemporaryDirectory(dir=scratch) as own:
        server = pulseaudio_server.PulseAudioServer(own)
        with server:
            time.sleep(0.3)  # the server's own start-up is not the run's
            before_s = server_cpu_s(server)
            run_env_here = dict(env, PULSE_SERVER=f"unix:{server.socket}")
            _, _, client_s = run_on_pty([a.replace("@SERVER@", server.socket) for a in argv],
                                        folder, run_env_here)
            time.sleep(0.2)  # the server's last requests of the stream
            return client_s, server_cpu_s(server) - before_s


def report_cpu(binary, runs=5):
    if pulseaudio_server.available() or shutil.which("paplay") is None:
        print("CPU against paplay: not measured (needs pulseaudio and paplay)")
        return
    with tempfile.TemporaryDirectory() as scratch:
        folder = os.path.join(scratch, "board")
        os.mkdir(folder)
        board.write_config(folder, board.FULL)
        alert = record_alert(binary, scratch)
        headless = sound.config_env(scratch, "headless.conf", "pcm.!default { type hw card 31 }\n")
        null_s, pellow, paplay = [], [], []
        for _ in range(runs):
            null_env = run_env(scratch, **sound.null_env(scratch))
            null_s.append(run_on_pty([binary], folder, null_env)[2])
            pellow.append(cpu_through_pulseaudio([binary], scratch, folder,
                                                 run_env(scratch, **headless)))
            paplay.append(cpu_through_pulseaudio(
                [shutil.which("paplay"), "--server=unix:@SERVER@", "--raw", "--format=s16le",
                 "--channels=1", f"--rate={sound.RATE_HZ}", alert], scratch, folder,
                run_env(scratch)))
    median = statistics.median
    sound_s = median(c + s for c, s in pellow) - median(null_s)
    paplay_s = median(c + s for c, s in paplay)
    print(f"full alert's CPU time through PulseAudio ({runs} runs each by turns, load "
          f"{os.getloadavg()[0]:.1f}), ms:")
    print("  pellow on ALSA's null device: " + ", ".join(f"{v * 1000:.1f}" for v in null_s))
    print("  pellow's own stream, client + server: " +
          ", ".join(f"{c * 1000:.1f} + {s * 1000:.1f}" for c, s in pellow))
    print("  paplay of the same sound, client + server: " +
          ", ".join(f"{c * 1000:.1f} + {s * 1000:.1f}" for c, s in paplay))
    print(f"  what the sound adds to the run, client and server, less the null device's: "
          f"{sound_s * 1000:.1f} ms; paplay's {paplay_s * 1000:.1f} ms; ratio "
          f"{sound_s / paplay_s:.2f} (the bound 1.25); clients alone "
          f"{(median(c for c, _ in pellow) - median(null_s)) / median(c for c, _ in paplay):.2f}")


def main():
    binary = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/pellow")
    report_exits(binary)
    report_cpu(binary)


if __name__ == "__main__":
    main()
