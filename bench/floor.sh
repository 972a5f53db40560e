#!/usr/bin/env bash
# How near kav-cli comes to the floors: a count (kav-cli -n) against rg on one
# thread and on its own choice of threads, with pairs of every kind and with
# plain ones; a rewrite against a durable copy (cp -r TREE COPY && sync) and
# against sed -i, perl -pi and sd. Cases (bench/gen_corpus.py): tree (2,000
# files, 200 MB) and many (100,000 small files). Every rewrite gets a fresh
# copy of the corpus, on disk before the clock starts; the tools take turns
# round by round, so a slow spell of the machine hits them all alike. Prints
# the median wall and CPU times, the ratios, and the load of the machine
# before and after.
#
# The five pairs, without regard to case, have the kinds that send a line
# past a quick count: an ordinary one, a capital in the search text, a
# replacement equal to its search text, a longer one, an empty one:
#   zephyr breeze  Quartz crystal2  jackdaw jackdaw  vortex whirl_pool  klaxon ''
# The plain pairs are three ordinary ones:
#   zephyr breeze  quartz crystal  vortex whirlpool
# rg -c counts lines, not occurrences, and applies no pairs: the search alone.
#
# Usage: bench/floor.sh [-r ROUNDS] [-s SCALE] [-w WORKDIR] [-k KAV_CLI] [-l] [CASE...]
#   CASE: tree many (default: both). SCALE shrinks the corpora for a quick
#   look (default 1). WORKDIR (default /tmp/kav-bench, shared with
#   compare.sh) keeps the corpora between calls. -l: one busy process shares
#   the machine for the whole measurement.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/corpus.sh"
rounds=5
scale=1
work=${KAV_BENCH_DIR:-/tmp/kav-bench}
kav=""
busy=0
while getopts "r:s:w:k:l" opt; do
  case $opt in
    r) rounds=$OPTARG ;;
    s) scale=$OPTARG ;;
    w) work=$OPTARG ;;
    k) kav=$OPTARG ;;
    l) busy=1 ;;
    *) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
cases=("$@")
[ ${#cases[@]} -eq 0 ] && cases=(tree many)

if [ -z "$kav" ]; then
  for candidate in "$here"/../build-cli/cli/kav-cli "$here"/../build/cli/kav-cli; do
    [ -x "$candidate" ] && kav=$(cd "$(dirname "$candidate")" && pwd)/kav-cli && break
  done
fi
[ -x "$kav" ] || { echo "kav-cli not found; build it or pass -k" >&2; exit 2; }
"$here/../scripts/deps.sh" sed perl sd ripgrep time python3 >&2
for tool in sed perl sd rg /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done

five=(zephyr breeze Quartz crystal2 jackdaw jackdaw vortex whirl_pool klaxon '')
plain=(zephyr breeze quartz crystal vortex whirlpool)
rg_for() {  # rg's patterns for the pairs "$@"
  local args="" i
  for ((i = 1; i <= $#; i += 2)); do args+=" -e ${!i}"; done
  printf '%s' "$args"
}
sed_args="" perl_expr="" sd_cmd=""
for ((i = 0; i < ${#five[@]}; i += 2)); do
  s=${five[i]} r=${five[i + 1]}
  sed_args+=" -e s/$s/$r/gI"
  perl_expr+="s/$s/$r/gi;"
  sd_cmd+="find @TREE@ -type f -exec sd -s -f i $s '$r' {} + && "
done
sd_cmd+="true"
five_words=$(printf "%q " "${five[@]}")
plain_words=$(printf "%q " "${plain[@]}")

# name|rewrites (1: needs a fresh copy)|command, with @TREE@ and @COPY@.
tools=(
  "kav-cli -n five|0|'$kav' -q -R -i -n @TREE@ $five_words"
  "kav-cli -n plain|0|'$kav' -q -R -i -n @TREE@ $plain_words"
  "rg -j1 five|0|rg -j1 -c -i -F$(rg_for "${five[@]}") @TREE@ || [ \$? = 1 ]"
  "rg five|0|rg -c -i -F$(rg_for "${five[@]}") @TREE@ || [ \$? = 1 ]"
  "rg -j1 plain|0|rg -j1 -c -i -F$(rg_for "${plain[@]}") @TREE@ || [ \$? = 1 ]"
  "rg plain|0|rg -c -i -F$(rg_for "${plain[@]}") @TREE@ || [ \$? = 1 ]"
  "kav-cli|1|'$kav' -q -R -i @TREE@ $five_words"
  "cp -r && sync|1|cp -r @TREE@ @COPY@ && sync"
  "sed -i|1|find @TREE@ -type f -exec sed -i$sed_args {} +"
  "perl -pi|1|find @TREE@ -type f -exec perl -pi -e '$perl_expr' {} +"
  "sd|1|$sd_cmd"
)

# kav-cli's journal: beside the corpus, on its file system.
export XDG_STATE_HOME="$work/floor/state"
tree="$work/floor/tree"
scratch="$work/floor/copy"
prepare() {  # a fresh copy of case $1, on disk before the clock starts
  rm -rf "$work/floor"
  mkdir -p "$work/floor"
  cp -a "$work/corpus/$1" "$tree"
  sync
}
command_for() {
  local cmd=${1#*|}
  cmd=${cmd#*|}
  cmd=${cmd//@TREE@/"'$tree'"}
  printf '%s' "${cmd//@COPY@/"'$scratch'"}"
}

spinner=""
stop_spinner() { [ -z "$spinner" ] || kill "$spinner" 2>/dev/null || true; }
trap stop_spinner EXIT
if [ "$busy" = 1 ]; then
  sh -c 'while :; do :; done' &
  spinner=$!
fi

mkdir -p "$work"
results="$work/floor-results.txt"
: >"$results"
echo "machine: $(nproc) cores; load before: $(cut -d' ' -f1-3 /proc/loadavg)$([ "$busy" = 1 ] && echo ', with one busy process')" >"$work/floor-load.txt"
for name in "${cases[@]}"; do
  corpus_case "$name"
  echo "== $case: $(find "$work/corpus/$case" -type f | wc -l) files, $(($(du -sb "$work/corpus/$case" | cut -f1) / 1000000)) MB" >&2
  prepare "$case"
  dirty=""
  for ((round = 1; round <= rounds; round++)); do
    for entry in "${tools[@]}"; do
      rest=${entry#*|}
      [ -n "$dirty" ] && prepare "$case"
      dirty=""
      [ "${rest%%|*}" = 1 ] && dirty=1
      start=$(date +%s%N)
      /usr/bin/time -f "%U %S" -o "$work/floor-time" sh -c "$(command_for "$entry")" >/dev/null
      end=$(date +%s%N)
      read -r user sys <"$work/floor-time"
      echo "$name|${entry%%|*}|$(((end - start) / 1000))|$user|$sys" >>"$results"
    done
    echo "   round $round done" >&2
  done
  rm -rf "$work/floor"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)" >>"$work/floor-load.txt"
stop_spinner

python3 - "$results" "$work/floor-load.txt" <<'EOF'
import statistics, sys
runs, order = {}, []
for line in open(sys.argv[1]):
    case, tool, us, user, system = line.rstrip("\n").split("|")
    if (case, tool) not in runs:
        runs[(case, tool)] = []
        order.append((case, tool))
    runs[(case, tool)].append((int(us) / 1e6, float(user) + float(system)))
wall = {k: statistics.median(r[0] for r in v) for k, v in runs.items()}
cpu = {k: statistics.median(r[1] for r in v) for k, v in runs.items()}
print(open(sys.argv[2]).read().strip())
print(f"{'case':<5} {'tool':<18} {'wall s':>8} {'CPU s':>7} runs")
for k in order:
    print(f"{k[0]:<5} {k[1]:<18} {wall[k]:>8.3f} {cpu[k]:>7.2f} {len(runs[k])}")
print()
def ratio(case, tool, ref, limit=None, cpu_limit=None):
    a, b = (case, tool), (case, ref)
    if a not in wall or b not in wall:
        return
    w = wall[a] / wall[b]
    c = cpu[a] / cpu[b] if cpu[b] > 0 else float("nan")
    text = f"{case:<5} {tool} vs {ref}: wall {w:.2f}x"
    if limit is not None:
        text += f" (at most {limit}x: {'met' if w <= limit else 'MISSED'})"
    text += f", CPU {c:.2f}x"
    if cpu_limit is not None:
        text += f" (at most {cpu_limit}x: {'met' if c <= cpu_limit else 'MISSED'})"
    print(text)
for case in ("tree", "many"):
    for kind in ("five", "plain"):
        ratio(case, f"kav-cli -n {kind}", f"rg -j1 {kind}", cpu_limit=1.0)
        ratio(case, f"kav-cli -n {kind}", f"rg {kind}", limit=1.0)
    ratio(case, "kav-cli -n five", "kav-cli -n plain", limit=1.0)
    ratio(case, "kav-cli", "cp -r && sync", limit=2.0)
    ratio(case, "kav-cli", "sed -i", limit=0.25)
    ratio(case, "kav-cli", "perl -pi")
    ratio(case, "kav-cli", "sd")
EOF
