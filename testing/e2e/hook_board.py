"""A board of a test's own whose hook runs pellow: a scratch folder for the test (removed after it)
with the board's folder in it, and runs of the real binary there as a board's hook starts it (a
session of its own, standard streams on /dev/null, PATH and the test's variables alone, its log
read through private_log.py). For the tests of what a run nobody watches does."""

import os
import shutil
import tempfile

import board
from private_log import run_as_hook

PELLOW = os.environ.get("PELLOW_BINARY", "pellow")


class HookBoard:
    """Mixed into a unittest.TestCase: `self.scratch`, `self.folder` (the board's) and
    hook_run."""

    def make_board(self, prefix):
        self.scratch = tempfile.mkdtemp(prefix=prefix)
        self.addCleanup(shutil.rmtree, self.scratch, True)
        self.folder = os.path.join(self.scratch, "board")
        os.makedirs(self.folder)

    def hook_run(self, config, variables, **options):
        """Runs pellow on `config` as the board's hook, with PATH and `variables`; `options` as
        run_as_hook takes them (during, bus). Returns the exit status, the run's length in
        seconds and its log lines."""
        board.write_config(self.folder, config)
        return run_as_hook(self.scratch, self.folder, dict(PATH=os.environ["PATH"], **variables),
                           PELLOW, **options)
