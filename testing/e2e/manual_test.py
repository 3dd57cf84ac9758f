"""The manual page, docs/pellow.1: man renders it at 80 columns without a warning, and it names
every environment variable that the program itself reads."""

import glob
import os
import re
import shutil
import subprocess
import unittest

SOURCE_DIR = os.path.join(os.path.dirname(__file__), "..", "..")
MANUAL = os.path.join(SOURCE_DIR, "docs", "pellow.1")


@unittest.skipIf(shutil.which("man") is None or shutil.which("groff") is None,
                 "man and groff are needed (Debian: man-db, groff-base)")
class ManualTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8")
        cls.rendered = subprocess.run(["man", "--warnings", "-l", MANUAL], capture_output=True,
                                      text=True, env=env)

    def test_renders_without_warnings(self):
        self.assertEqual(self.rendered.returncode, 0)
        self.assertEqual(self.rendered.stderr, "")
        too_wide = [line for line in self.rendered.stdout.splitlines() if len(line) > 80]
        self.assertEqual(too_wide, [], "lines wider than the 80 columns asked for")

    def test_names_every_variable_the_program_reads(self):
        sources = glob.glob(os.path.join(SOURCE_DIR, "*.cpp")) + \
            glob.glob(os.path.join(SOURCE_DIR, "*", "*.cpp"))
        read = set()
        for path in sources:
            if path.endswith("_test.cpp"):
                continue
            with open(path, encoding="utf-8") as f:
                read |= set(re.findall(r'getenv\("([A-Z_]+)"\)', f.read()))
        self.assertTrue(read, "no getenv found: the search is broken")
        environment = self.rendered.stdout.split("\nENVIRONMENT\n", 1)[-1].split("\nFILES\n")[0]
        for name in sorted(read):
            self.assertRegex(environment, rf"\b{name}\b", f"{name} is not in ENVIRONMENT")


if __name__ == "__main__":
    unittest.main()
