"""An unprivileged user of the machine lent to one test, as a desktop user whose login made its
/run/user folder: the machine's own `nobody`, so that no account is added to /etc/passwd and its
kin (nor to their "-" backups). The test gets a home for it in its scratch folder, and the
/run/user folder that systemd-logind makes at a login (mode 0700, the user's own), which is
removed again; a machine where that folder exists already (a session of nobody's) skips the
test rather than touch it. The user is lent to one test at a time, across every suite that runs
beside this one (the sanitizer build's among them): the lender holds a lock on /run/user itself,
which leaves nothing behind, while it looks and while the loan lasts."""

import fcntl
import os
import pwd
import shutil

LENT_USER = "nobody"


def _hold_the_loan():
    """Waits for and takes the lock on /run/user; closing the returned descriptor gives it back."""
    os.makedirs("/run/user", exist_ok=True)
    descriptor = os.open("/run/user", os.O_RDONLY | os.O_DIRECTORY)
    fcntl.flock(descriptor, fcntl.LOCK_EX)
    return descriptor


def unavailable():
    """Why no user can be lent here, or None."""
    if os.geteuid() != 0:
        return "needs root to act as another user with a /run/user folder"
    try:
        uid = pwd.getpwnam(LENT_USER).pw_uid
    except KeyError:
        return f"the machine has no user {LENT_USER}"
    loan = _hold_the_loan()
    try:
        if os.path.exists(f"/run/user/{uid}"):
            return f"{LENT_USER} has a /run/user folder of its own here"
    finally:
        os.close(loan)
    return None


class BorrowedUser:
    """The lent user, with a home in `scratch` and its /run/user folder; `remove` takes both
    away."""

    def __init__(self, scratch):
        entry = pwd.getpwnam(LENT_USER)
        self.name, self.uid, self.gid = LENT_USER, entry.pw_uid, entry.pw_gid
        self.home = os.path.join(scratch, "user-home")
        os.chmod(scratch, 0o755)  # the user reaches its home through it
        os.makedirs(self.home)
        os.chown(self.home, self.uid, self.gid)
        self.runtime_dir = f"/run/user/{self.uid}"
        self._loan = _hold_the_loan()
        os.mkdir(self.runtime_dir, 0o700)
        os.chown(self.runtime_dir, self.uid, self.gid)

    def remove(self):
        shutil.rmtree(self.runtime_dir, ignore_errors=True)
        os.close(self._loan)
