"""What a recording of an alert must show, wherever it was recorded (ALSA's file plugin, a sound
server's monitor): every tone heard whole at its pitch and length, back to back and in step with
the timeline, no silence inside the sound, and the sound ended a blip after the last stage."""

import array

import sound
from timeline import END_AFTER_LAST_STAGE_S, PERIOD_S, TONE_S, stage_s, tones_s

# How closely the heard sound keeps to the timeline.
IN_STEP_S = 0.005
# How closely the sound's end follows the timeline's: the run ends a blip into the tone after the
# last one heard whole, written so into the sound. Through ALSA's file plugin the frames written are
# the frames heard, and the end falls within a millisecond. Through a sound server the end is placed,
# as every stage is, by the delay the server reports, which a loaded machine or a sanitizer build
# leaves a few milliseconds stale: there it keeps to the timeline as closely as the stages do.
EXACT_END_WITHIN_S = 0.001
# The largest block pellow asks a sound server for (its own PipeWire stream's; ALSA's plugins
# take 1024 frames), and a millisecond for where it falls.
SERVER_BLOCK_S = 2048 / sound.RATE_HZ + 0.001


def problems(samples, expected_hz, end_within_s=IN_STEP_S):
    """What is wrong with the recorded alert whose tones are `expected_hz`, as a list of lines
    (empty when nothing is). `end_within_s`: how closely the sound's end must follow the
    timeline's (EXACT_END_WITHIN_S where the frames written are the frames heard)."""
    tones = sound.tones_in(samples)
    full = sound.whole_tones(tones)
    if len(full) != len(expected_hz):
        return [f"{len(full)} tones heard in full, not {len(expected_hz)}: "
                f"{[(round(t['frequency_hz'] or 0), t['cycles']) for t in tones]}"]
    found = []
    for i, (tone, hz) in enumerate(zip(full, expected_hz)):
        if abs(tone["frequency_hz"] - hz) > 0.05:
            found.append(f"tone {i + 1} at {tone['frequency_hz']:.3f} Hz, not {hz:.3f}")
        # Its first to its last purely own rising crossing: the length less up to two cycles at
        # the start and one at the end. The first crossing of the blip that follows the last tone
        # may come a period after its last and be counted as its own.
        last = i == len(full) - 1
        length_s = tone["last_s"] - tone["first_s"]
        shortest_s = TONE_S - 3.05 / hz
        longest_s = TONE_S + 0.2 / hz + (PERIOD_S if last else 0)
        if not shortest_s < length_s < longest_s:
            found.append(f"tone {i + 1} heard {length_s * 1000:.1f} ms")
    for i in range(1, len(full)):
        if full[i]["first_s"] - full[i - 1]["last_s"] > 3.05 / min(expected_hz):
            found.append(f"a gap before tone {i + 1}")
    inside = [s for s in sound.silent_stretches_s(samples)
              if full[0]["first_s"] < s[0] < full[-1]["last_s"]]
    if inside:
        found.append(f"silence inside the sound: {inside}")
    # The tones begin every 330 periods: a gap or an error in a length would add up over the run.
    span_s = full[-1]["first_s"] - full[0]["first_s"]
    if abs(span_s - tones_s(len(full) - 1)) > IN_STEP_S:
        found.append(f"the last tone begins {(span_s - tones_s(len(full) - 1)) * 1000:+.1f} ms "
                     "from its start on the timeline")
    # The last whole tone ends a period after the last stage, and only its blip follows it.
    onset_s = sound.first_onset_s(full, expected_hz[0])
    last_end_s = full[-1]["last_s"] + 1 / expected_hz[-1] - onset_s
    if not -IN_STEP_S < last_end_s - tones_s(len(expected_hz)) < IN_STEP_S + PERIOD_S:
        found.append(f"the last tone ends {(last_end_s - tones_s(len(expected_hz))) * 1000:+.1f}"
                     " ms from its end on the timeline")
    after_s = sound.sound_end_s(samples) - onset_s - stage_s(len(expected_hz))
    if abs(after_s - END_AFTER_LAST_STAGE_S) > end_within_s:
        found.append(f"the sound ends {after_s * 1000:+.2f} ms after the last stage, not "
                     f"{END_AFTER_LAST_STAGE_S * 1000:+.2f}")
    level = sound.level_dbfs(samples)
    if not -14 < level < -6:
        found.append(f"the sound peaks at {level:.1f} dBFS")
    return found


def without_missed_cycles(samples, missed):
    """The recording less the silences of the cycles a sound server reported pellow's stream
    missed: at most `missed` silences inside the sound, each one server block long at most, are
    cut out, so that what follows each is judged where it would have been heard. With more
    silences than that, or a longer one, the recording as it is."""
    start_s, end_s = sound.sound_start_s(samples), sound.sound_end_s(samples)
    silences = [(at_s, length_s) for at_s, length_s in sound.silent_stretches_s(samples)
                if start_s < at_s and at_s + length_s < end_s]
    if len(silences) > missed or any(length_s > SERVER_BLOCK_S for _, length_s in silences):
        return samples
    kept, taken = array.array("h"), 0
    for at_s, length_s in silences:
        cut = round(at_s * sound.RATE_HZ)
        kept += samples[taken:cut]
        taken = cut + round(length_s * sound.RATE_HZ)
    return kept + samples[taken:]
