# SPDX-License-Identifier: MIT
"""What /proc tells of a running program: the processor time it has used,
how often it has slept and been woken, and whether it is stopped.  Read by
the suites and by the benchmarks alike."""
import os
import time


def usage(pid):
    """The CPU seconds (to the nanosecond) and the wake-ups (voluntary
    context switches) so far, summed over the process's threads."""
    cpu = wakeups = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
                cpu += int(f.read().split()[0]) / 1e9
            with open("/proc/%d/task/%s/status" % (pid, task)) as f:
                wakeups += sum(int(line.split()[1]) for line in f
                               if line.startswith("voluntary_ctxt_switches:"))
        except FileNotFoundError:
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
        except FileNotFoundError:
            pass    # it just ended
    return pids


def group_over(pgid, seconds):
    """The CPU seconds that the process group PGID uses in the next
    SECONDS."""
    pids = group(pgid)
    before = sum(usage(pid)[0] for pid in pids)
    time.sleep(seconds)
    return sum(usage(pid)[0] for pid in pids) - before


def stopped(pid):
    """Whether the process is stopped (SIGSTOP, or a stop of its own)."""
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rpartition(")")[2].split()[0] == "T"

