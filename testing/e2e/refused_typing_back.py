"""Runs a command on a system that refuses TIOCSTI, the call that types keys into a terminal, as
a kernel with dev.tty.legacy_tiocsti=0 refuses it to an unprivileged process: a seccomp filter
makes the call fail with EIO for the command and everything it starts, root included.

Usage: refused_typing_back.py COMMAND [ARGUMENT...]; execs the command under the filter."""

import ctypes
import os
import platform
import struct
import sys

TIOCSTI = 0x5412
# The architecture seccomp names and the number of ioctl on it, for the machines the tests know.
IOCTL_BY_MACHINE = {"x86_64": (0xC000003E, 16), "aarch64": (0xC00000B7, 29)}

PR_SET_NO_NEW_PRIVS = 38
PR_SET_SECCOMP = 22
SECCOMP_MODE_FILTER = 2
SECCOMP_RET_ALLOW = 0x7FFF0000
SECCOMP_RET_ERRNO = 0x00050000
EIO = 5
# Where seccomp_data holds the call's number, its architecture and the low half of its second
# argument (the machines above are little-endian).
NR_AT, ARCH_AT, REQUEST_AT = 0, 4, 24
LOAD_WORD = 0x20  # BPF_LD | BPF_W | BPF_ABS
JUMP_IF_EQUAL = 0x15  # BPF_JMP | BPF_JEQ | BPF_K
RETURN = 0x06  # BPF_RET | BPF_K


def unavailable():
    """Why the filter cannot be had here, or None when it can."""
    if platform.machine() not in IOCTL_BY_MACHINE:
        return f"the number of ioctl on {platform.machine()} is not known here"
    return None


def refuse_typing_back():
    arch, ioctl = IOCTL_BY_MACHINE[platform.machine()]

    def op(code, k, if_equal=0, otherwise=0):
        return struct.pack("HBBI", code, if_equal, otherwise, k)

    program = b"".join([
        op(LOAD_WORD, ARCH_AT), op(JUMP_IF_EQUAL, arch, 0, 5),
        op(LOAD_WORD, NR_AT), op(JUMP_IF_EQUAL, ioctl, 0, 3),
        op(LOAD_WORD, REQUEST_AT), op(JUMP_IF_EQUAL, TIOCSTI, 0, 1),
        op(RETURN, SECCOMP_RET_ERRNO | EIO),
        op(RETURN, SECCOMP_RET_ALLOW),
    ])

    class Program(ctypes.Structure):
        _fields_ = [("len", ctypes.c_ushort), ("filter", ctypes.c_void_p)]

    code = ctypes.create_string_buffer(program)
    libc = ctypes.CDLL(None, use_errno=True)
    filter_program = Program(len(program) // 8, ctypes.addressof(code))
    if (libc.prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 or
            libc.prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, ctypes.byref(filter_program), 0,
                       0) != 0):
        raise OSError(ctypes.get_errno(), "the seccomp filter was refused")


if __name__ == "__main__":
    refuse_typing_back()
    os.execvp(sys.argv[1], sys.argv[1:])
