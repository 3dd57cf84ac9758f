"""The Debian package as a sysop gets it: made with cpack from this build into a scratch folder,
unpacked with dpkg -x, and the program run from there on a pellow.cfg of its own, with its sound
caught by ALSA's file plugin."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import board  # noqa: E402
from board import SHORT  # noqa: E402
import sound  # noqa: E402

PELLOW = os.environ["PELLOW_BINARY"]
BUILD_DIR = os.path.dirname(PELLOW)
SOURCE_DIR = os.path.join(os.path.dirname(__file__), "..", "..")
TOOLS = ("cpack", "dpkg-deb", "dpkg-shlibdeps", "dpkg-parsechangelog")
MISSING = [tool for tool in TOOLS if shutil.which(tool) is None]


def package_of(library):
    """The installed package that holds the shared library `library` (a file name) as the
    program links it: the one for its own architecture's folder."""
    linked = subprocess.run(["ldd", PELLOW], capture_output=True, text=True, check=True).stdout
    path = next(line.split("=>")[1].split()[0] for line in linked.splitlines()
                if line.strip().startswith(library + " "))
    folder = os.path.basename(os.path.dirname(path))  # x86_64-linux-gnu, aarch64-linux-gnu ...
    found = subprocess.run(["dpkg-query", "-S", f"*/{library}"], capture_output=True, text=True,
                           check=True).stdout
    return next(line.split(":")[0] for line in found.splitlines()
                if line.endswith(f"/{folder}/{library}"))


@unittest.skipIf(MISSING, f"cannot make a Debian package here: {', '.join(MISSING)} missing "
                          "(dpkg-dev and cmake provide them)")
class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="pellow-package-")
        config = os.path.join(BUILD_DIR, "CPackConfig.cmake")
        made = subprocess.run(["cpack", "-G", "DEB", "--config", config, "-B", cls.scratch],
                              cwd=BUILD_DIR, capture_output=True, text=True, timeout=240)
        if made.returncode != 0:
            shutil.rmtree(cls.scratch, ignore_errors=True)
            raise AssertionError(f"cpack failed:\n{made.stdout}\n{made.stderr}")
        debs = [f for f in os.listdir(cls.scratch) if f.endswith(".deb")]
        cls.deb = os.path.join(cls.scratch, debs[0]) if len(debs) == 1 else None
        cls.root = os.path.join(cls.scratch, "root")
        if cls.deb:
            subprocess.run(["dpkg", "-x", cls.deb, cls.root], check=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def setUp(self):
        self.assertIsNotNone(self.deb, "cpack did not make exactly one .deb")

    def field(self, name):
        return subprocess.run(["dpkg-deb", "-f", self.deb, name], capture_output=True, text=True,
                              check=True).stdout.strip()

    def test_name_and_computed_dependencies(self):
        self.assertRegex(os.path.basename(self.deb), r"^pellow_\d+\.\d+\.\d+_[a-z0-9]+\.deb$")
        self.assertEqual(self.field("Package"), "pellow")
        depends = [d.strip().split()[0] for d in self.field("Depends").split(",")]
        # The packages of this release that hold the libraries the program links: libasound2 on
        # Debian 12, libasound2t64 on Debian 13; libmosquitto1 for MQTT, libcurl4 for HTTP.
        for library in ("libasound.so.2", "libcurl.so.4", "libmosquitto.so.1", "libc.so.6"):
            self.assertIn(package_of(library), depends, library)

    def test_files_in_their_places(self):
        self.assertTrue(os.access(os.path.join(self.root, "usr/bin/pellow"), os.X_OK))
        with open(os.path.join(self.root, "usr/share/doc/pellow/pellow.cfg"), "rb") as f:
            shipped = f.read()
        with open(os.path.join(SOURCE_DIR, "examples/pellow.cfg"), "rb") as f:
            self.assertEqual(shipped, f.read(), "the example lost its CR LF line ends")
        manual = os.path.join(self.root, "usr/share/man/man1/pellow.1.gz")
        if shutil.which("man"):
            rendered = subprocess.run(["man", "--warnings", "-l", manual], capture_output=True,
                                      text=True, env=dict(os.environ, MANWIDTH="80"))
            self.assertEqual(rendered.stderr, "")
            self.assertIn("pellow.cfg", rendered.stdout)
        else:
            self.assertTrue(os.path.exists(manual))

    def test_copyright_and_changelog_in_debian_form(self):
        docs = os.path.join(self.root, "usr/share/doc/pellow")
        with open(os.path.join(docs, "copyright")) as f:
            copyright_text = f.read()
        self.assertTrue(copyright_text.startswith(
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
        self.assertRegex(copyright_text, r"\nFiles: \*\nCopyright: .+\nLicense: \S+\n")
        changelog = os.path.join(docs, "changelog.gz")
        with open(changelog, "rb") as f:
            header = f.read(8)
        # gzip -n: no name and no time stamp, so that the same source makes the same package.
        self.assertEqual((header[:2], header[4:8]), (b"\x1f\x8b", b"\0\0\0\0"))
        parsed = subprocess.run(["dpkg-parsechangelog", "-l", changelog, "-S", "Version"],
                                capture_output=True, text=True)
        self.assertEqual((parsed.returncode, parsed.stderr), (0, ""))
        with open(os.path.join(SOURCE_DIR, "CMakeLists.txt")) as f:
            version = re.search(r"project\(pellow VERSION (\S+)", f.read()).group(1)
        self.assertEqual(parsed.stdout.strip(), version, "the changelog's newest entry is not "
                                                         "the project's version")

    def test_apt_would_install_it(self):
        if shutil.which("apt-get") is None:
            self.skipTest("apt-get is not installed")
        simulated = subprocess.run(["apt-get", "install", "-s", self.deb], capture_output=True,
                                   text=True, timeout=120)
        self.assertEqual(simulated.returncode, 0, simulated.stdout + simulated.stderr)
        self.assertIn("Inst pellow ", simulated.stdout)

    def test_the_unpacked_program_runs_the_short_alert(self):
        with tempfile.TemporaryDirectory() as folder:
            board.write_config(folder, SHORT)
            capture = os.path.join(folder, "sound.raw")
            env = dict(os.environ, TERM="xterm", **sound.capture_env(folder, capture))
            # A new session and no terminal: the lines go to standard output.
            run = subprocess.run([os.path.join(self.root, "usr/bin/pellow")], cwd=folder, env=env,
                                 stdin=subprocess.DEVNULL, capture_output=True,
                                 start_new_session=True, timeout=60)
            self.assertEqual(run.returncode, 0)
            self.assertEqual(run.stderr, b"")
            self.assertIn(b"The last caller has logged off.\r\n", run.stdout)
            self.assertIn(b"100% ", run.stdout)
            tones = sound.tones_in(sound.read_samples(capture))
            self.assertTrue(tones, "nothing was played")
            self.assertAlmostEqual(tones[0]["frequency_hz"], 1000, delta=5)


if __name__ == "__main__":
    unittest.main()
