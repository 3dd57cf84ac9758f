"""Waiting for something the test cannot be told of, only look at: a line on the screen, a state
in /proc, a file that appears."""

import time


def poll_until(condition, timeout_s, interval_s):
    """Calls `condition` until it returns something true or `timeout_s` has passed, sleeping
    `interval_s` between calls; returns what it returned last (None when it was never called).
    With an interval of 0 it never sleeps: for a wait that must see the change at once, or a
    condition that waits by itself (a select with a timeout)."""
    deadline = time.monotonic() + timeout_s
    value = None
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        if interval_s:
            time.sleep(interval_s)
    return value
