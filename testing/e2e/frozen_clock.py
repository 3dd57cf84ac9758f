"""A frozen wall clock for a run under test: libfaketime holds the time of day still while the
monotonic clock, which paces the run, stays real."""

import os

from sanitizer import SANITIZED

FAKETIME_LIB = next((p for p in ("/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
                                 "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1",
                                 "/usr/lib/faketime/libfaketime.so.1") if os.path.exists(p)), None)


def frozen_clock_env(stamp):
    """A wall clock frozen at `stamp` (YYYY-MM-DD hh:mm:ss[.ff]); the monotonic clock stays real.
    A sanitizer build's runtime must then let libfaketime be loaded ahead of it."""
    return {"LD_PRELOAD": FAKETIME_LIB, "FAKETIME": stamp, "FAKETIME_DONT_FAKE_MONOTONIC": "1",
            "FAKETIME_NO_CACHE": "1", "TZ": "UTC",
            "ASAN_OPTIONS": "verify_asan_link_order=0:" + SANITIZED["ASAN_OPTIONS"]}


def frozen_clocks_env(stamp):
    """Both clocks frozen at `stamp`, the monotonic one too, as libfaketime freezes them when told
    no more than a time."""
    env = frozen_clock_env(stamp)
    del env["FAKETIME_DONT_FAKE_MONOTONIC"]
    return env
