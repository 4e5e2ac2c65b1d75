#!/usr/bin/env python3
"""Instructions per IO proc call for a 512-frame cycle, counted by callgrind (repeatable where
wall time is not), against its peer in the same run: the copy of the cycle's samples that the
proc must make (the memcpy calls inside proc). Prints both per call, proc_over_copy and the load
average (callgrind's counts do not depend on it, the run's length does). No target is stated for
proc_over_copy.

Usage: proc_instructions_bench [RECORDING_BENCH]
"""
import os
import re
import subprocess
import sys
import tempfile

RECORDING_BENCH = "@CMAKE_CURRENT_BINARY_DIR@/recording_bench"
PROC = "ostrelle::proc("


def calls_from(profile, caller_prefix=None, callee_prefix=None):
    """Sums (calls, inclusive instructions) of call records matching caller and callee prefixes."""
    names, caller, callee = {}, None, None
    calls = instructions = 0
    lines = profile.split("\n")
    for index, line in enumerate(lines):
        record = re.match(r"^(c?fn)=\((\d+)\)(?: (.*))?$", line)
        if record:
            kind, ident, name = record.groups()
            if name:
                names[ident] = name
            if kind == "fn":
                caller, callee = names.get(ident, ""), None
            else:
                callee = names.get(ident, "")
            continue
        if not line.startswith("calls=") or callee is None:
            continue
        if caller_prefix and not caller.startswith(caller_prefix):
            continue
        if callee_prefix and not callee.startswith(callee_prefix):
            continue
        calls += int(line.split("=")[1].split()[0])
        instructions += int(lines[index + 1].split()[1])
    return calls, instructions


def main(program=RECORDING_BENCH):
    load_before = os.getloadavg()
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "callgrind.out")
        subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out, program,
                        "--benchmark_filter=BM_ProcCycle", "--benchmark_min_time=0.05"],
                       check=True, timeout=600, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(out) as text:
            profile = text.read()
    proc_calls, proc_instructions = calls_from(profile, callee_prefix=PROC)
    copy_calls, copy_instructions = calls_from(profile, caller_prefix=PROC, callee_prefix="__mem")
    if proc_calls == 0 or copy_instructions == 0:
        sys.exit("proc_instructions_bench: no proc calls or copies in the profile")
    per_call, copy_per_call = proc_instructions / proc_calls, copy_instructions / proc_calls
    print("proc: %d calls, %.0f instructions per call" % (proc_calls, per_call))
    print("peer, its sample copies (%.1f memcpy per call): %.0f instructions per call" %
          (copy_calls / proc_calls, copy_per_call))
    print("proc_over_copy %.2f; no target stated" % (per_call / copy_per_call))
    print("load average before %.2f, %.2f, %.2f, after %.2f, %.2f, %.2f (%d cores)"
          % (*load_before, *os.getloadavg(), len(os.sched_getaffinity(0))))


if __name__ == "__main__":
    main(*sys.argv[1:2])
