"""The environment a run under test needs when the build has AddressSanitizer in it, as
scripts/run-tests builds one for this suite: its leak check at exit would write a report onto
the screen the tests read and change the exit status they check. A plain build ignores it."""

SANITIZED = {"ASAN_OPTIONS": "detect_leaks=0"}
