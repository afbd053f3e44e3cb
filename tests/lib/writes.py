# SPDX-License-Identifier: MIT
"""A program's standard error as the writes that made it: the program
writes to a socket that keeps each write(2) a message of its own, so a
line written in pieces shows as several, whatever the timing."""
import socket
import subprocess
import tempfile

from lib.tally import WAIT


def stderr_writes(command, env, timeout=WAIT):
    """Runs COMMAND in ENV; returns its exit status, its standard output
    and the writes it made on its standard error, each as text."""
    ours, theirs = socket.socketpair(socket.AF_UNIX, socket.SOCK_SEQPACKET)
    with ours, tempfile.TemporaryFile("w+") as out:
        with theirs:
            proc = subprocess.Popen(command, env=env,
                                    stdin=subprocess.DEVNULL,
                                    stdout=out, stderr=theirs)
        ours.settimeout(timeout)
        writes = []
        try:
            # An empty message: every copy of the other end is closed.
            while data := ours.recv(1 << 16):
                writes.append(data.decode())
        finally:
            if proc.poll() is None:
                proc.kill()
        status = proc.wait()
        out.seek(0)
        return status, out.read(), writes
