# SPDX-License-Identifier: MIT
"""What /proc tells of a running program: the processor time it has used,
how often it has slept and been woken, and whether it is stopped.  Read by
the suites and by the benchmarks alike.

Run as a program (proc.py PID), it waits until the process PID has stopped
itself, for a shell script: its status is 0 once it has, 1 when the
process ended first or had not stopped within WAIT seconds.
"""
import os
import sys
import time

WAIT = 120    # seconds a program may take to stop itself
# What reading /proc raises for a process or thread that has just ended:
# the open finds no entry, or the read finds no process behind it.
GONE = (FileNotFoundError, ProcessLookupError)


def usage(pid):
    """The CPU seconds (to the nanosecond) and the wake-ups (voluntary
    context switches) so far, summed over the process's threads; none for
    a process that has ended."""
    cpu = wakeups = 0
    try:
        tasks = os.listdir("/proc/%d/task" % pid)
    except GONE:
        return cpu, wakeups
    for task in tasks:
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
                cpu += int(f.read().split()[0]) / 1e9
            with open("/proc/%d/task/%s/status" % (pid, task)) as f:
                wakeups += sum(int(line.split()[1]) for line in f
                               if line.startswith("voluntary_ctxt_switches:"))
        except GONE:
            pass    # the thread just ended
    return cpu, wakeups


def over(pid, seconds):
    """The CPU seconds, wall seconds and wake-ups of the next SECONDS."""
    cpu0, wakeups0 = usage(pid)
    wall0 = time.perf_counter()
    time.sleep(seconds)
    cpu1, wakeups1 = usage(pid)
    return cpu1 - cpu0, time.perf_counter() - wall0, wakeups1 - wakeups0


def group(pgid):
    """The processes of the process group PGID."""
    pids = []
    for name in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/stat" % name) as f:
                if int(f.read().rpartition(")")[2].split()[2]) == pgid:
                    pids.append(int(name))
        except GONE:
            pass    # it just ended
    return pids


def group_over(pgid, seconds):
    """The CPU seconds that the process group PGID uses in the next
    SECONDS; one that ends meanwhile adds nothing."""
    before = {pid: usage(pid)[0] for pid in group(pgid)}
    time.sleep(seconds)
    return sum(max(usage(pid)[0] - used, 0) for pid, used in before.items())


def state(pid):
    """The process's state, as ps shows it: R running, S asleep, T
    stopped..."""
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rpartition(")")[2].split()[0]


def stopped(pid):
    """Whether the process is stopped (SIGSTOP, or a stop of its own)."""
    return state(pid) == "T"


def held(pid, timeout=WAIT):
    """Waits until the process PID has stopped itself (sdlfault's stop);
    whether it did, before it ended and within TIMEOUT seconds."""
    give_up = time.monotonic() + timeout
    while time.monotonic() < give_up:
        try:
            now = state(pid)
        except GONE:
            return False
        if now in ("T", "Z"):
            return now == "T"
        time.sleep(0.01)
    return False


def doing(pid):
    """What the process was doing, as a give-up tells it: whether it was
    working or waiting, and the processor time it has used so far."""
    try:
        now = state(pid)
        with open("/proc/%d/wchan" % pid) as f:
            waits_in = f.read()
    except GONE:
        return "it has ended"
    return "it was %s%s, after %.2f s of processor time" % (
        {"R": "running", "S": "asleep", "D": "in the kernel",
         "T": "stopped"}.get(now, "in state " + now),
        " in " + waits_in if now != "R" and waits_in not in ("", "0") else "",
        usage(pid)[0])



if __name__ == "__main__":
    sys.exit(0 if held(int(sys.argv[1])) else 1)
