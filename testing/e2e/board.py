"""The board's side of a run: the folder pellow is started in, with its pellow.cfg, and the
configurations that choose each alert at any hour."""

import os

FULL = b"0,24,F\r\n"  # the full alert at any hour
SHORT = b"0,24,S\r\n"  # the short alert at any hour


def write_config(folder, config):
    """Writes `config` (bytes) as the pellow.cfg of `folder`; returns its path."""
    path = os.path.join(folder, "pellow.cfg")
    with open(path, "wb") as f:
        f.write(config)
    return path
