"""The tone timeline that the program keeps and that the tests and the benchmarks measure it
against: the tone clock's counts, the tone-timer period, the chime's pitches and lengths, when
each stage of an alert is shown and where the sound ends."""

# pellow's tone clock; a pitch is this clock divided by a whole divisor.
TONE_CLOCK_HZ = 1193180
# Tone-clock counts in one tone-timer period (1/32 of a clock tick of 65536 counts).
COUNTS_PER_PERIOD = 2048
PERIOD_S = COUNTS_PER_PERIOD / TONE_CLOCK_HZ  # about 1.7164 ms

# A chime tone is asked for 10 ticks and sounds 33 periods for each.
TONE_PERIODS = 330
TONE_S = TONE_PERIODS * PERIOD_S  # about 0.566 s

# The chime asks for 1000, 750 and 550 Hz; the divisor drops the fraction, so these are heard.
CHIME_HZ = [TONE_CLOCK_HZ / (TONE_CLOCK_HZ // hz) for hz in (1000, 750, 550)]
# 1000.15, 750.43, 550.11
SHORT_ALERT_HZ = CHIME_HZ + CHIME_HZ[:1]  # one chime and the first tone of the next
FULL_ALERT_HZ = (CHIME_HZ * 10)[:28]

# Each stage's percentage and how many tones have been asked for before it.
FULL_STAGES = [("00%", 0), ("20%", 4), ("40%", 10), ("60%", 16), ("80%", 22), ("100%", 28)]
SHORT_STAGES = [("00%", 0), ("50%", 1), ("100%", 4)]


def tones_s(count):
    """How long `count` chime tones last, back to back."""
    return count * TONE_S


def stage_s(tones):
    """When the stage that follows `tones` tones is shown, from the first tone's start: one
    period before the last of them ends."""
    return tones_s(tones) - PERIOD_S


SHORT_ALERT_S = tones_s(len(SHORT_ALERT_HZ))  # 2.27 s of tones

# The run ends a blip into the tone after the last one heard whole: it sounds this many periods.
BLIP_PERIODS = 2
# So the sound ends this long after the last stage: the last whole tone's final period, and the
# blip.
END_AFTER_LAST_STAGE_S = (1 + BLIP_PERIODS) * PERIOD_S
