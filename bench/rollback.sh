#!/usr/bin/env bash
# The rollback of a 2,000-file --all-or-nothing run beside an --undo of the
# same run: a tree of 2,000 files (20 folders of 100, 4 KiB each) and, at
# its top, one read-only file, which the walk reaches last; with
# --read-only=abort the run replaces all 2,000 files, then stops there.
# Each round times that run with --all-or-nothing, which then puts the
# 2,000 files back: the rollback is timed from the summary line, which is
# written out before it begins, to the program's end. Then the same run
# without the option, and the --undo of it, whole, from its start. The two
# take turns in which comes first, round after round, so that a busy disk
# or machine weighs on each alike; medians and fastest of each are shown.
# Usage: bench/rollback.sh KAV_CLI
# RUNS sets the rounds (10); TMPDIR the file system (a tmpfs leaves out the
# disk's syncs).
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 KAV_CLI" >&2; exit 2; }
exec python3 - "${RUNS:-10}" "$1" <<'PY'
import os, shutil, statistics, subprocess, sys, tempfile, time

rounds, cli = int(sys.argv[1]), sys.argv[2]
cli = os.path.abspath(cli) if os.sep in cli else cli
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
    stop = f"{tree}/stop.txt"
    with open(stop, "wb") as out:
        out.write(b"the cat\n")
    os.chmod(stop, 0o444)
    env = dict(os.environ, XDG_STATE_HOME=os.path.join(scratch, "state"))
    run = [cli, "-q", "-R", "--read-only=abort", tree, "cat", "dog"]

    def timed(args, status):
        start = time.perf_counter()
        # In the tree: plain --undo takes back the latest run made there.
        done = subprocess.run(args, env=env, cwd=tree, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        took = time.perf_counter() - start
        if done.returncode != status:
            sys.exit(f"{' '.join(args)}: exit {done.returncode}\n{done.stdout.decode()}{done.stderr.decode()}")
        return took

    def rolled_back():
        child = subprocess.Popen(run[:1] + ["--all-or-nothing"] + run[1:], env=env, stdout=subprocess.PIPE)
        summary = child.stdout.readline()
        start = time.perf_counter()
        rest = child.stdout.read()
        child.wait()
        took = time.perf_counter() - start
        if child.returncode != 3 or not summary.startswith(b"Stopped: ") or b"Rolled back: 2000 files put back" not in rest:
            sys.exit(f"the run did not put back 2000 files: exit {child.returncode}\n{(summary + rest).decode()}")
        return took

    def undone():
        timed(run, 3)
        return timed([cli, "--undo"], 0)

    rollback, undo = [], []
    for n in range(rounds + 1):  # the first round warms up
        pair = (rolled_back(), undone()) if n % 2 else tuple(reversed((undone(), rolled_back())))
        if n > 0:
            rollback.append(pair[0])
            undo.append(pair[1])
        subprocess.run([cli, "--forget"], env=env, check=True, stdout=subprocess.DEVNULL)

    def ms(t):
        return f"median {statistics.median(t) * 1000:.0f} ms, fastest {min(t) * 1000:.0f} ms"
    print(f"rollback of the --all-or-nothing run: {ms(rollback)}")
    print(f"--undo of the run without it:         {ms(undo)}  ({len(undo)} rounds)")
finally:
    shutil.rmtree(scratch)
PY
