#!/usr/bin/env bash
# Times kav-cli -E against sed -E -i, sd and rg -c on the tree corpus of
# compare.sh (2,000 files, 200 MB), side by side in one run: the tools take
# turns round by round, each run on a fresh copy (the copy is not timed).
# Also the literal runs of compare.sh (and of another build with -b), to
# show they keep their speed, and a hostile pattern on a long line.
#
# Three patterns with groups, applied in order, with regard to case:
#   zephyr ([a-u]+)     ->  $1 zephyr     (sed: \1 zephyr)
#   (qu)artz            ->  ${1}ick       (sed: \1ick)
#   ([a-u]+) (jackdaw)  ->  $2 $1         (sed: \2 \1)
# The third has no text every match starts with, so every line goes to
# the matcher. sd takes one pattern per call: three passes. rg -c counts
# the lines that hold a match of any pattern.
#   kav-cli -E       kav-cli -q -R -E DIR (three pairs), keeping its journal
#   kav-cli -E -n    the same, counting only
#   sed -E -i        find DIR -name '*.txt' -exec sed -E -i -e ... {} + (one pass)
#   sd               find ... -exec sd PATTERN REPLACEMENT {} +, once per pattern
#   rg -c            rg -c -e ... DIR
#   kav-cli, kav-cli -n, base, base -n   compare.sh's five literal pairs
#   hostile          kav-cli -E -n on one line of 1,000,000 'a's, '(a+)+$'
#   optional tail    kav-cli -E -n, 'a(.*Z)?' on one line of LENGTH 'a's
#   word refused     kav-cli -E -n -w, 'a+' on LENGTH 'a's and a 'b'
#   alternatives     kav-cli -E -n, '(a|b)*c|b' on 'abab...' (LENGTH bytes)
# The last three replace all their matches on a line of LENGTH bytes (-l,
# 100,000 unless told: the first and last still take time quadratic in the
# line, minutes for 1,000,000); -H times only them, without the tree.
# Before timing, the trees kav-cli -E, sed and sd make are compared.
#
# Usage: bench/regex.sh [-r ROUNDS] [-w WORKDIR] [-k KAV_CLI] [-b BASE_KAV_CLI] [-l LENGTH] [-H]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
rounds=3
work=${KAV_BENCH_DIR:-/tmp/kav-bench}
kav=""
base=""
length=100000
lines_only=""
while getopts "r:w:k:b:l:H" opt; do
  case $opt in
    r) rounds=$OPTARG ;;
    w) work=$OPTARG ;;
    k) kav=$OPTARG ;;
    b) base=$OPTARG ;;
    l) length=$OPTARG ;;
    H) lines_only=1 ;;
    *) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2 ;;
  esac
done
if [ -z "$kav" ]; then
  for candidate in "$here"/../build-cli/cli/kav-cli "$here"/../build/cli/kav-cli; do
    [ -x "$candidate" ] && kav=$(cd "$(dirname "$candidate")" && pwd)/kav-cli && break
  done
fi
[ -x "$kav" ] || { echo "kav-cli not found; build it or pass -k" >&2; exit 2; }
"$here/../scripts/deps.sh" sed sd ripgrep time python3 >&2

corpus="$work/corpus/tree"
if [ -z "$lines_only" ] && [ ! -d "$corpus" ]; then
  echo "generating tree ..." >&2
  mkdir -p "$work/corpus"
  rm -rf "$corpus.partial"
  python3 "$here/gen_corpus.py" tree "$corpus.partial" >"$work/corpus/tree.hits"
  mv "$corpus.partial" "$corpus"
fi
hostile="$work/corpus/hostile"
if [ ! -f "$hostile/a.txt" ]; then
  mkdir -p "$hostile"
  python3 -c "print('a' * 1000000)" >"$hostile/a.txt"
fi

words="zephyr breeze quartz crystal jackdaw crow vortex whirlpool klaxon horn"
kav_pairs="'zephyr ([a-u]+)' '\$1 zephyr' '(qu)artz' '\${1}ick' '([a-u]+) (jackdaw)' '\$2 \$1'"
sed_args="-e 's/zephyr ([a-u]+)/\\1 zephyr/g' -e 's/(qu)artz/\\1ick/g' -e 's/([a-u]+) (jackdaw)/\\2 \\1/g'"
sd_cmd="find @TREE@ -type f -name '*.txt' -exec sd 'zephyr ([a-u]+)' '\$1 zephyr' {} + &&
  find @TREE@ -type f -name '*.txt' -exec sd '(qu)artz' '\${1}ick' {} + &&
  find @TREE@ -type f -name '*.txt' -exec sd '([a-u]+) (jackdaw)' '\$2 \$1' {} +"
tools=(
  "kav-cli -E|'$kav' -q -R -E @TREE@ $kav_pairs"
  "sed -E -i|find @TREE@ -type f -name '*.txt' -exec sed -E -i $sed_args {} +"
  "sd|$sd_cmd"
  "kav-cli -E -n|'$kav' -q -R -E -n @TREE@ $kav_pairs"
  "rg -c|rg -c -e 'zephyr ([a-u]+)' -e '(qu)artz' -e '([a-u]+) (jackdaw)' @TREE@ || [ \$? = 1 ]"
  "kav-cli|'$kav' -q -R -i @TREE@ $words"
  "kav-cli -n|'$kav' -q -R -i -n @TREE@ $words"
)
if [ -n "$base" ]; then
  tools+=("base|'$base' -q -R -i @TREE@ $words" "base -n|'$base' -q -R -i -n @TREE@ $words")
fi
tools+=("hostile|'$kav' -q -E -n '$hostile' '(a+)+\$' X")
long_lines="$work/corpus/lines-$length"
if [ ! -d "$long_lines" ]; then
  mkdir -p "$long_lines.partial"
  python3 - "$long_lines.partial" "$length" <<'PY'
import sys
d, n = sys.argv[1], int(sys.argv[2])
open(d + "/a.txt", "w").write("a" * n + "\n")
open(d + "/ab.txt", "w").write("a" * (n - 1) + "b\n")
open(d + "/abab.txt", "w").write(("ab" * (n // 2 + 1))[:n] + "\n")
PY
  mv "$long_lines.partial" "$long_lines"
fi
line_tools=(
  "optional tail|'$kav' -q -E -n '$long_lines/a.txt' 'a(.*Z)?' X"
  "word refused|'$kav' -q -E -n -w '$long_lines/ab.txt' 'a+' X"
  "alternatives|'$kav' -q -E -n '$long_lines/abab.txt' '(a|b)*c|b' X"
)
if [ -n "$lines_only" ]; then
  tools=("${line_tools[@]}")
else
  tools+=("${line_tools[@]}")
fi

export XDG_STATE_HOME="$work/run/state"
tree="$work/run/tree"
prepare() {
  rm -rf "$work/run"
  mkdir -p "$work/run"
  cp -a "$corpus" "$tree"
  sync
}
command_for() { local cmd=${1#*|}; printf '%s' "${cmd//@TREE@/"'$tree'"}"; }

if [ -n "$lines_only" ]; then
  # Only the long lines: no tree to copy.
  prepare() { :; }
  echo "== lines of $length bytes" >&2
else
  echo "== tree: $(find "$corpus" -type f | wc -l) files, $(($(du -sb "$corpus" | cut -f1) / 1000000)) MB" >&2
  check=""
  prepare
  eval "$(command_for "${tools[0]}")" >/dev/null
  mv "$tree" "$work/expected"
  for entry in "${tools[1]}" "${tools[2]}"; do
    prepare
    eval "$(command_for "$entry")" >/dev/null
    if diff -rq "$work/expected" "$tree" >/dev/null; then check+=" ${entry%%|*}: same;"; else check+=" ${entry%%|*}: DIFFERS;"; fi
  done
  rm -rf "$work/expected"
  echo "   output compared with kav-cli -E:$check" >&2
fi

results="$work/regex-results.txt"
: >"$results"
for ((round = 1; round <= rounds; round++)); do
  for entry in "${tools[@]}"; do
    prepare
    cmd=$(command_for "$entry")
    start=$(date +%s%N)
    /usr/bin/time -f "%M %U %S" -o "$work/mem" sh -c "$cmd" >/dev/null
    end=$(date +%s%N)
    read -r kb user sys <"$work/mem"
    echo "${entry%%|*}|$(((end - start) / 1000))|$kb|$user|$sys" >>"$results"
  done
  echo "   round $round done" >&2
done
rm -rf "$work/run"

python3 - "$results" <<'PY'
import statistics, sys
runs, order = {}, []
for line in open(sys.argv[1]):
    tool, us, kb, user, system = line.rstrip("\n").split("|")
    if tool not in runs:
        runs[tool] = []
        order.append(tool)
    runs[tool].append((int(us) / 1e6, int(kb), float(user) + float(system)))
med = {k: statistics.median(r[0] for r in v) for k, v in runs.items()}
cpu = {k: statistics.median(r[2] for r in v) for k, v in runs.items()}
peak = {k: max(r[1] for r in v) for k, v in runs.items()}
print(f"{'tool':<15} {'median s':>9} {'CPU s':>7} {'peak MiB':>9} runs")
for k in order:
    print(f"{k:<15} {med[k]:>9.3f} {cpu[k]:>7.2f} {peak[k] / 1024:>9.1f} {len(runs[k])}")
print()
def target(tool, ref, limit):
    if tool in med and ref in med:
        r = med[tool] / med[ref]
        c = cpu[tool] / cpu[ref] if cpu[ref] > 0 else float("nan")
        print(f"target {tool} vs {ref}: {r:.2f}x (at most {limit}x) {'met' if r <= limit else 'MISSED'}; CPU {c:.2f}x")
target("kav-cli -E", "sed -E -i", 1.0)
target("kav-cli -E", "sd", 1.0)
target("kav-cli -E -n", "rg -c", 2.0)
target("kav-cli", "base", 1.0)
target("kav-cli -n", "base -n", 1.0)
PY
