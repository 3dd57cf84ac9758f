"""A sound server's recording laid on the monotonic clock by the way its file grows, so that what
is heard can be set against what the terminal shows (a stage drawn at a moment of the run)."""

import os
import threading
import time

import sound


class GrowthClock:
    """Watches a recording grow, every half millisecond, to lay its samples on the monotonic
    clock. A server's recorder takes the sink's sound a block at a time, as a cycle of its graph
    begins, so the block that made the file grow at `seen` began to be heard no later than then:
    the recording's start is at the latest min(seen - frames before the block / rate), and the
    bound is good to the recorder's own scheduling, well under a millisecond on an idle machine.
    (That the sink's monitor reaches the recorder in the cycle it is played, and not one later,
    the recording shows itself: laid this way, the stages and the onsets agree with where the cut
    at the last stage ends the sound.)"""

    def __init__(self, path):
        self.path, self.seen, self.done = path, [], False
        self.thread = threading.Thread(target=self.watch, daemon=True)
        self.thread.start()

    def watch(self):
        last = -1
        while not self.done:
            try:
                size = os.path.getsize(self.path)
            except OSError:
                size = -1
            if size != last:
                self.seen.append((time.monotonic(), size))
                last = size
            time.sleep(0.0005)

    def start_s(self, data_offset):
        """The monotonic time of the recording's first sample, or None when it grew too little to
        tell."""
        self.done = True
        self.thread.join()
        held = [(at, (size - data_offset) // 2) for at, size in self.seen if size > data_offset]
        # From its second second on: a recorder that starts writes what it holds at once.
        blocks = [(at, before) for (_, before), (at, after) in zip(held, held[1:])
                  if after > before and before > sound.RATE_HZ]
        return min((at - before / sound.RATE_HZ for at, before in blocks), default=None)
