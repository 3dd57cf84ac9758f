"""ALSA set-ups for the end-to-end tests, and a reader of what the program played.

ALSA takes its whole configuration from ALSA_CONFIG_PATH when that is set; these configurations
stand alone, so no sound card, sound server or user setting takes part."""

import array
import glob
import math
import os

RATE_HZ = 48000
# The real-time priority of the tests' own sound servers and recorders (below the 88 that
# PipeWire gives its data threads).
SERVER_PRIORITY = 50


# Where scripts/install-deps unpacks ALSA's plugins for the tests alone: as packages, their hooks
# would join the machine's own ALSA configuration and change every program's default device.
TEST_PLUGIN_ROOT = "/usr/local/lib/pellow-tests"


def alsa_plugin(kind, name):
    """The file of ALSA's plugin `name` of `kind` ("pcm" or "ctl"): installed in ALSA's own
    folder, else unpacked for the tests alone; None when neither."""
    file = f"alsa-lib/libasound_module_{kind}_{name}.so"
    for pattern in (f"/usr/lib/*/{file}", f"/usr/lib/{file}",
                    f"{TEST_PLUGIN_ROOT}/*/usr/lib/*/{file}"):
        found = sorted(glob.glob(pattern))
        if found:
            return found[0]
    return None


def plugin_types(name):
    """ALSA's configuration lines that say where the plugin `name` is, for the plugin kinds it
    has, so that a configuration of the tests may name it wherever it was found."""
    lines = ""
    for kind in ("pcm", "ctl"):
        path = alsa_plugin(kind, name)
        if path:
            lines += f'{kind}_type.{name} {{ lib "{path}" }}\n'
    return lines


def config_env(folder, name, text):
    """Writes `text` as ALSA's whole configuration into the file `name` in `folder`; returns the
    environment that gives it to the program."""
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write(text)
    return {"ALSA_CONFIG_PATH": path}


def capture_env(scratch, capture_path, name="asound-capture.conf"):
    """The default device records every sample, S16_LE mono at 48000 Hz, in capture_path (a
    file, or a FIFO that the test reads); its configuration is the file `name` in `scratch`, a
    name of its own for each of several runs that record side by side."""
    return config_env(scratch, name,
                      'pcm.!default {\n type plug\n slave {\n'
                      f'  pcm {{ type file slave.pcm {{ type null }} file "{capture_path}" '
                      'format raw }\n'
                      f'  format S16_LE\n  channels 1\n  rate {RATE_HZ}\n }}\n}}\n')


def null_env(scratch):
    """The default device takes samples and drops them."""
    return config_env(scratch, "asound-null.conf", "pcm.!default { type null }\n")


def take_server_priority():
    """Run first in a child that is a sound server of the tests or records one: it takes the
    real-time priority a desktop gives its sound server (through rtkit), so that a busy machine
    delays the program under test and not the server or the recorder that stands for the sound
    card. Left as it is where this user may not take it."""
    try:
        os.sched_setscheduler(0, os.SCHED_FIFO, os.sched_param(SERVER_PRIORITY))
    except OSError:
        pass


def give_server_priority(pid):
    """Gives every thread of the running process `pid` the servers' real-time priority: a
    PipeWire program sets its main thread back to an ordinary one (nice -11) as it starts, and
    pw-record takes the sound in that thread, where a busy machine makes it drop blocks."""
    try:
        threads = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return
    for thread in threads:
        try:
            os.sched_setscheduler(int(thread), os.SCHED_FIFO, os.sched_param(SERVER_PRIORITY))
        except OSError:
            pass


def read_samples(path):
    samples = array.array("h")
    if not os.path.exists(path):
        return samples  # the device was never written to
    with open(path, "rb") as f:
        samples.frombytes(f.read())
    return samples


def tones_in(samples, rate_hz=RATE_HZ):
    """Splits the samples into tones by their rising zero crossings. Returns a list of dicts
    with the tone's frequency (Hz, by a least-squares fit of its crossing times), its first and
    last crossing (s) and its number of cycles; plus the silent stretches longer than 1 ms."""
    crossings = []
    previous = samples[0] if samples else 0
    for i in range(1, len(samples)):
        current = samples[i]
        if previous < 0 <= current:
            crossings.append((i - 1 + previous / (previous - current)) / rate_hz)
        previous = current
    tones, group = [], []
    for t in crossings:
        if len(group) >= 2:
            period = group[-1] - group[-2]
            if abs((t - group[-1]) - period) > 0.1 * period:
                tones.append(group)
                group = []
        group.append(t)
    if group:
        tones.append(group)
    result = []
    for g in tones:
        if len(g) < 3:
            result.append({"frequency_hz": None, "first_s": g[0], "last_s": g[-1], "cycles": 1})
            continue
        # The cycles next to a change of pitch are mixed; the fit leaves them out.
        inner = g[2:-2] if len(g) > 8 else g
        n = len(inner)
        mean_k, mean_t = (n - 1) / 2, sum(inner) / n
        slope = sum((k - mean_k) * (t - mean_t) for k, t in enumerate(inner)) / \
            sum((k - mean_k) ** 2 for k in range(n))
        result.append({"frequency_hz": 1 / slope, "first_s": g[0], "last_s": g[-1],
                       "cycles": n - 1})
    return result


def whole_tones(tones):
    """The tones of `tones` (as tones_in gives them) that were heard whole: more than 100 cycles,
    where what a cut leaves of a tone, or a blip of the next one, has fewer."""
    return [t for t in tones if t["cycles"] > 100]


def heard_whole(samples, rate_hz=RATE_HZ):
    """The tones heard whole in the samples."""
    return whole_tones(tones_in(samples, rate_hz))


def first_onset_s(whole, first_hz):
    """Where the first of the tones heard whole (`whole`, as whole_tones gives them) begins, its
    pitch `first_hz`: a tone after silence begins at a rising zero crossing that is not counted,
    a cycle before its first counted one. None when no tone was heard whole."""
    return whole[0]["first_s"] - 1 / first_hz if whole else None


def silent_stretches_s(samples, rate_hz=RATE_HZ, threshold=64, min_s=0.001):
    """(start, length) of each stretch where every sample is near zero for longer than min_s."""
    stretches, start = [], None
    for i, v in enumerate(samples):
        if -threshold < v < threshold:
            if start is None:
                start = i
        else:
            if start is not None and (i - start) / rate_hz > min_s:
                stretches.append((start / rate_hz, (i - start) / rate_hz))
            start = None
    if start is not None and (len(samples) - start) / rate_hz > min_s:
        stretches.append((start / rate_hz, (len(samples) - start) / rate_hz))
    return stretches


def sound_start_s(samples, rate_hz=RATE_HZ, threshold=64):
    """When the sound begins: at its first sample that is not near zero (0 when none is)."""
    for i, v in enumerate(samples):
        if not -threshold < v < threshold:
            return i / rate_hz
    return 0.0


def sound_end_s(samples, rate_hz=RATE_HZ, threshold=64):
    """When the sound ends: just after its last sample that is not near zero (0 when none is)."""
    for i in range(len(samples) - 1, -1, -1):
        if not -threshold < samples[i] < threshold:
            return (i + 1) / rate_hz
    return 0.0


def level_dbfs(samples):
    peak = max((abs(v) for v in samples), default=0)
    return 20 * math.log10(peak / 32768) if peak else float("-inf")
