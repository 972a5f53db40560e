#!/usr/bin/env bash
# Globs that take a matcher which goes back to every star time exponential
# in the stars, against the names and paths that make them do so: kav-cli
# -n -R over a small tree, once with each glob given with -g and once with
# it in the tree's .gitignore (a cloned repository's). Each run is timed
# (median of RUNS, 5) and its files taken are counted, so that a build
# whose globs take other files shows.
#   stars 5 / 6 / 30  '*a' 5, 6 or 30 times and '*b', against 100 and 250 'a's
#   double star       '**/d/' 8 times and 'x', against a path 60 folders deep
# Usage: bench/globs.sh [KAV_CLI]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
kav=${1:-}
if [ -z "$kav" ]; then
  for candidate in "$here"/../build-cli/cli/kav-cli "$here"/../build/cli/kav-cli; do
    [ -x "$candidate" ] && kav=$candidate && break
  done
fi
[ -x "$kav" ] || { echo "kav-cli not found; build it or pass it" >&2; exit 2; }
exec python3 - "$kav" "${RUNS:-5}" <<'PY'
import os, shutil, statistics, subprocess, sys, tempfile, time

kav, rounds = sys.argv[1], int(sys.argv[2])
scratch = tempfile.mkdtemp()
try:
    tree = os.path.join(scratch, "tree")
    deep = "/".join(["d"] * 60)
    names = ["a" * 100, "a" * 250, "a" * 100 + "b", deep + "/x", deep + "/y", "c.txt"]
    for name in names:
        path = os.path.join(tree, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as out:
            out.write("cat\n")
    os.makedirs(os.path.join(tree, ".git"))
    globs = {
        "stars 5": "*a" * 5 + "*b",
        "stars 6": "*a" * 6 + "*b",
        "stars 30": "*a" * 30 + "*b",
        "double star": "**/d/" * 8 + "x",
    }
    env = dict(os.environ, XDG_STATE_HOME=os.path.join(scratch, "state"))
    print(f"{'glob':<12} {'as':<10} {'median s':>9} {'files':>6}")
    for label, glob in globs.items():
        for way in ("-g", ".gitignore"):
            ignore = os.path.join(tree, ".gitignore")
            if way == "-g":
                if os.path.exists(ignore):
                    os.remove(ignore)
                args = [kav, "-n", "-q", "-R", "-g", glob, tree, "cat", "dog"]
            else:
                with open(ignore, "w") as out:
                    out.write(glob + "\n")
                args = [kav, "-n", "-q", "-R", tree, "cat", "dog"]
            times = []
            for _ in range(rounds):
                start = time.perf_counter()
                done = subprocess.run(args, capture_output=True, text=True, env=env, timeout=600)
                times.append(time.perf_counter() - start)
            files = done.stdout.strip().rsplit(" in ", 1)[-1].split(" ")[0] if " in " in done.stdout else "?"
            print(f"{label:<12} {way:<10} {statistics.median(times):>9.3f} {files:>6}")
finally:
    shutil.rmtree(scratch)
PY
