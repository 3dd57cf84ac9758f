"""A private CUPS scheduler for the printer-echo tests: its own server root, spool, cache, state,
logs and socket in a folder of its own, reached through CUPS_SERVER alone, never the machine's
print system. Its one queue, "paper", prints to a file: a pass-through filter hands each job's
bytes unchanged to the queue's file device (paper.txt, which each job writes anew) and notes the
job's number, title and bytes in jobs/, so that every job that reached paper can be read back in
order. The scheduler is started and stopped by the test; nothing of it is left behind."""

import glob
import os
import shutil
import signal
import subprocess
import tempfile

from polling import poll_until

QUEUE = "paper"
# The scheduler and lpadmin live in sbin, which a user's PATH on Debian leaves out.
TOOL_PATH = os.pathsep.join([os.environ.get("PATH", "/usr/bin:/bin"), "/usr/local/sbin",
                             "/usr/sbin", "/sbin"])

CUPSD_CONF = """Listen {socket}
LogLevel info
Browsing No
WebInterface No
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
"""
# FileDevice: a queue may print to a file. Started by root, the scheduler runs its filters as the
# user lp; started by anyone else, it runs them as that user, who owns the folder.
CUPS_FILES_CONF = """ServerRoot {folder}/root
RequestRoot {folder}/spool
TempDir {folder}/spool/tmp
CacheDir {folder}/cache
StateDir {folder}/state
AccessLog {folder}/log/access_log
ErrorLog {folder}/log/error_log
PageLog {folder}/log/page_log
Printcap {folder}/printcap
FileDevice Yes
"""
# A queue with no filter at all sends nothing to a file device: one pass-through filter is what
# carries the job's bytes there. Its arguments are the job's number, user, title, copies,
# options and, where the job is a file, its path.
PASS_THROUGH = """#!/bin/sh
printf '%s' "$3" > '{jobs}'/"$1".title
if [ -n "$6" ]; then cat "$6"; else cat; fi | tee '{jobs}'/"$1".txt
"""
PPD = """*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "PAPER.PPD"
*Manufacturer: "pellow tests"
*Product: "(Paper)"
*ModelName: "Paper"
*NickName: "Paper"
*ShortNickName: "Paper"
*PSVersion: "(3010.000) 0"
*cupsVersion: 2.4
*cupsFilter2: "text/plain application/vnd.cups-raw 0 {filter}"
*cupsFilter2: "application/octet-stream application/vnd.cups-raw 0 {filter}"
"""


def available():
    """Why a private scheduler cannot be had here, or None when it can."""
    for tool in ("cupsd", "lp", "lpadmin", "lpstat", "cupsreject"):
        if shutil.which(tool, path=TOOL_PATH) is None:
            return f"{tool} is not installed"
    return None


def lp_said(env):
    """The first line `lp` writes on its error output when given a job in `env`."""
    done = subprocess.run(["lp", "-t", "pellow"], input=b"", capture_output=True,
                          env=dict(os.environ, **env))
    lines = done.stderr.decode(errors="replace").strip().splitlines()
    return lines[0] if done.returncode != 0 and lines else None


class PrintServer:
    def __init__(self, default_queue=True):
        # Its own folder, which lp (the filters' user under root) must be able to pass through.
        self.folder = tempfile.mkdtemp(prefix="pellow-cups-")
        os.chmod(self.folder, 0o755)
        for sub in ("root", "spool/tmp", "cache", "state", "log", "bin", "jobs"):
            os.makedirs(os.path.join(self.folder, sub), exist_ok=True)
        self.jobs = os.path.join(self.folder, "jobs")
        os.chmod(self.jobs, 0o777)
        self.socket = os.path.join(self.folder, "cups.sock")
        self.paper = os.path.join(self.folder, "paper.txt")
        self.env = {"CUPS_SERVER": self.socket}
        self._write("cupsd.conf", CUPSD_CONF.format(socket=self.socket))
        self._write("cups-files.conf", CUPS_FILES_CONF.format(folder=self.folder))
        filter_path = self._write("bin/pass-through", PASS_THROUGH.format(jobs=self.jobs), 0o755)
        ppd = self._write("paper.ppd", PPD.format(filter=filter_path))
        self.process = subprocess.Popen(
            [shutil.which("cupsd", path=TOOL_PATH), "-f",
             "-c", os.path.join(self.folder, "cupsd.conf"),
             "-s", os.path.join(self.folder, "cups-files.conf")],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            # lpstat -r exits 0 whether or not the scheduler answers: its words tell.
            if not poll_until(lambda: self.answers() or self.process.poll() is not None, 10,
                              0.05) or not self.answers():
                raise RuntimeError("the print scheduler did not start")
            self.lp_tool("lpadmin", "-p", QUEUE, "-E", "-v", "file://" + self.paper, "-P", ppd,
                         check=True)
            if default_queue:
                self.lp_tool("lpadmin", "-d", QUEUE, check=True)
        except BaseException:
            self.close()
            raise

    def answers(self):
        """Whether the scheduler is up on its socket."""
        return self.lp_tool("lpstat", "-r").stdout.strip() == "scheduler is running"

    def _write(self, name, text, mode=0o644):
        path = os.path.join(self.folder, name)
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, mode)
        return path

    def lp_tool(self, *argv, check=False):
        """Runs one of CUPS's commands against this scheduler."""
        return subprocess.run([shutil.which(argv[0], path=TOOL_PATH)] + list(argv[1:]),
                              env=dict(os.environ, **self.env), capture_output=True,
                              text=True, check=check)

    def reject_jobs(self):
        self.lp_tool("cupsreject", QUEUE, check=True)

    def printed(self, count, timeout=15):
        """The jobs printed, in order, as (title, bytes), once `count` of them are done."""
        def done():
            finished = [path for path in glob.glob(os.path.join(self.jobs, "*.txt"))
                        if self._completed(os.path.basename(path)[:-4])]
            return finished if len(finished) >= count else None

        poll_until(done, timeout, 0.05)
        jobs = []
        for path in sorted(glob.glob(os.path.join(self.jobs, "*.txt")),
                           key=lambda p: int(os.path.basename(p)[:-4])):
            with open(path, "rb") as text, open(path[:-4] + ".title") as title:
                jobs.append((title.read(), text.read()))
        return jobs

    def _completed(self, job_number):
        listing = self.lp_tool("lpstat", "-W", "completed", "-o", QUEUE).stdout
        return any(line.split()[0] == f"{QUEUE}-{job_number}" for line in listing.splitlines()
                   if line.strip())

    def close(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
