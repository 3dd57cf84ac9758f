"""A pellow.cfg that takes a while to read: its values after a long run of 00h bytes, which the
reader drops. The file is sparse, so it takes no disk, and its size is chosen for the build under
test (a sanitizer build reads several times slower) so that the read lasts about a second."""

import os
import subprocess
import tempfile
import time

import sound


def write(path, values, size_bytes):
    """`size_bytes` 00h bytes, then `values`."""
    with open(path, "wb") as f:
        f.truncate(size_bytes)
        f.seek(size_bytes)
        f.write(values)


def calibrated_size(binary, target_s=1.2, env=None):
    """A size of the file that `binary` takes about `target_s` to read here."""
    probe_bytes = 64 << 20
    with tempfile.TemporaryDirectory() as folder:
        write(os.path.join(folder, "pellow.cfg"), b"25,30,S\r\n", probe_bytes)
        run_env = dict(os.environ, **sound.null_env(folder), **(env or {}))
        started = time.monotonic()
        subprocess.run([binary], cwd=folder, env=run_env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        took_s = max(time.monotonic() - started, 0.01)
    return max(16 << 20, int(probe_bytes * target_s / took_s))
