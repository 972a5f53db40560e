#!/usr/bin/env bash
# Undo of a 2,000-file run, side by side: each kav-cli given rewrites a tree
# of 2,000 files (20 folders of 100, 4 KiB each), with a journal of its own,
# then its `--undo` is timed (and the run, which keeps every original). The programs take turns, round after round, so
# that a busy disk or machine weighs on each alike; the median and the
# fastest undo of each are shown.
# Usage: bench/undo.sh KAV_CLI [KAV_CLI...]   (say, an older build's and this one's)
# RUNS sets the rounds (10); TMPDIR the file system (a tmpfs leaves out the
# disk's syncs).
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 KAV_CLI [KAV_CLI...]" >&2; exit 2; }
exec python3 - "${RUNS:-10}" "$@" <<'PY'
import os, resource, shutil, statistics, subprocess, sys, tempfile, time

rounds, clis = int(sys.argv[1]), [os.path.abspath(c) if os.sep in c else c for c in sys.argv[2:]]
scratch = tempfile.mkdtemp()
try:
    tree = os.path.join(scratch, "tree")
    line = b"the cat sat on the mat, and the cat was content\n"
    text = line * (4096 // len(line))
    for d in range(20):
        os.makedirs(f"{tree}/d{d:02}")
        for f in range(100):
            with open(f"{tree}/d{d:02}/f{f:03}.txt", "wb") as out:
                out.write(text)
    times = {cli: [] for cli in clis}
    run_times = {cli: [] for cli in clis}
    cpu_times = {cli: [] for cli in clis}  # user and system, less swayed by a busy machine

    def cpu():
        r = resource.getrusage(resource.RUSAGE_CHILDREN)
        return r.ru_utime + r.ru_stime

    for n in range(rounds + 1):  # the first round warms up
        for i, cli in enumerate(clis):
            env = dict(os.environ, XDG_STATE_HOME=os.path.join(scratch, f"state{i}"))
            start = time.perf_counter()
            subprocess.run([cli, "-q", "-R", tree, "cat", "dog"], env=env, check=True, stdout=subprocess.DEVNULL)
            if n > 0:
                run_times[cli].append(time.perf_counter() - start)
            start, start_cpu = time.perf_counter(), cpu()
            # In the tree: plain --undo takes back the latest run made there.
            subprocess.run([cli, "--undo"], env=env, cwd=tree, check=True, stdout=subprocess.DEVNULL)
            if n > 0:
                times[cli].append(time.perf_counter() - start)
                cpu_times[cli].append(cpu() - start_cpu)
    for cli in clis:
        for what, t in (("--undo", times[cli]), ("--undo CPU", cpu_times[cli]), ("run", run_times[cli])):
            print(f"{cli} {what}: median {statistics.median(t) * 1000:.0f} ms, fastest {min(t) * 1000:.0f} ms, "
                  f"slowest {max(t) * 1000:.0f} ms ({len(t)} rounds)")
finally:
    shutil.rmtree(scratch)
PY
