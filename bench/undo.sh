#!/usr/bin/env bash
# Undo of a 2,000-file run, side by side: each kav-cli given rewrites a tree
# of 2,000 files (20 folders of 100, 4 KiB each) before every timed
# `--undo`, with a journal of its own. hyperfine times the undos.
# Usage: bench/undo.sh KAV_CLI [KAV_CLI...]   (say, an older build's and this one's)
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 KAV_CLI [KAV_CLI...]" >&2; exit 2; }
runs=${RUNS:-10}
# TMPDIR picks the file system (a tmpfs leaves out the disk's syncs).
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

python3 - "$scratch/tree" <<'PY'
import os, sys
root = sys.argv[1]
line = b"the cat sat on the mat, and the cat was content\n"
text = line * (4096 // len(line))
for d in range(20):
    os.makedirs(f"{root}/d{d:02}")
    for f in range(100):
        with open(f"{root}/d{d:02}/f{f:03}.txt", "wb") as out:
            out.write(text)
PY

prepares=() names=() commands=()
for cli in "$@"; do
  n=${#commands[@]}
  state="$scratch/state$n"
  mkdir -p "$state"
  # Before each undo the run it takes back: the tree holds "cat" again
  # after every undo.
  prepares+=(--prepare "XDG_STATE_HOME=$state $cli -q -R $scratch/tree cat dog >/dev/null")
  names+=(--command-name "$cli --undo")
  commands+=("XDG_STATE_HOME=$state $cli --undo >/dev/null")
done
hyperfine --runs "$runs" --warmup 1 "${prepares[@]}" "${names[@]}" "${commands[@]}"
