#!/usr/bin/env bash
# Times kav-cli against sed, perl, sd and rg, and against the floors cp and cat,
# on generated corpora. Every timed run gets a fresh copy of the corpus (the
# copy is not timed), and the tools take turns round by round, so a slow
# spell of the machine hits them all alike. Prints medians, ratios and peak
# memory (as /usr/bin/time reports it: the largest process of the command).
#
# The five pairs are applied in order, each to every occurrence, without
# regard to case:
#   kav-cli   kav-cli -q -R -i DIR zephyr breeze quartz crystal ... (keeping its
#             journal for --undo in WORKDIR/run/state, on the corpus's file system)
#   kav-cli --no-undo  the same run keeping no journal
#   sed       sed -i -e 's/zephyr/breeze/gI' ... (five expressions, one pass)
#   perl      perl -pi -e 's/zephyr/breeze/gi; ...' (one pass)
#   sd        sd -s -f i zephyr breeze, once per pair (five passes; sd takes
#             one pair per call; -s fixed strings, -f i without case)
#   cp        cp -r of the tree: reading and writing every byte (rewrite floor)
#   cat       cat of every file to /dev/null (simulate floor)
#   rg -j1    rg -j1 -c -i -F -e zephyr -e quartz ...: the search users compare
#             a simulate run with, on one thread; it counts lines, not
#             occurrences, and does not apply pairs in order
#   rg        the same with rg's own choice of threads
#   base      kav-cli and kav-cli -n of another build (-b), side by side
#   window    the same run as kav-cli through the main window, offscreen
#             (bench/window_run; left out when it is not built), and its
#             start alone on an empty directory
# The words are plain letters, so the regular expressions of sed and perl
# mean the same as the fixed strings. Before timing, each rewriting tool runs
# once on a copy and its result is compared with kav-cli's, and the
# occurrences rg counts (--count-matches) with those kav-cli -n finds.
#
# Usage: bench/compare.sh [-r ROUNDS] [-s SCALE] [-w WORKDIR] [-k KAV_CLI]
#                         [-b BASE_KAV_CLI] [-p PAIRS] [-t TOOLS] [CASE...]
#   CASE: tree small many noeol dense (default: all). SCALE shrinks the
#   corpora for a quick look (default 1). WORKDIR (default /tmp/kav-bench)
#   keeps the generated corpora between calls. PAIRS replaces the five
#   pairs, as words for the shell ('' for an empty replacement); the
#   corpora's planted hits are those of the five. TOOLS: the names of the
#   tools to run, separated by commas (default: all; kav-cli always runs).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/corpus.sh"
rounds=5
scale=1
work=${KAV_BENCH_DIR:-/tmp/kav-bench}
kav=""
base=""
pairs_text=""
only=""
while getopts "r:s:w:k:b:p:t:" opt; do
  case $opt in
    r) rounds=$OPTARG ;;
    s) scale=$OPTARG ;;
    w) work=$OPTARG ;;
    k) kav=$OPTARG ;;
    b) base=$OPTARG ;;
    p) pairs_text=$OPTARG ;;
    t) only=",kav-cli,$OPTARG," ;;
    *) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
cases=("$@")
[ ${#cases[@]} -eq 0 ] && cases=(tree small many noeol dense)

if [ -z "$kav" ]; then
  for candidate in "$here"/../build-cli/cli/kav-cli "$here"/../build/cli/kav-cli; do
    [ -x "$candidate" ] && kav=$(cd "$(dirname "$candidate")" && pwd)/kav-cli && break
  done
fi
[ -x "$kav" ] || { echo "kav-cli not found; build it or pass -k" >&2; exit 2; }
[ -z "$base" ] || [ -x "$base" ] || { echo "base kav-cli not found: $base" >&2; exit 2; }
# The same run through the main window, offscreen, when it is built.
window=$(dirname "$kav")/../bench/window_run
[ -x "$window" ] && window=$(cd "$(dirname "$window")" && pwd)/window_run || window=""
# The tools compared with, installed when missing.
"$here/../scripts/deps.sh" sed perl sd ripgrep time python3 >&2
for tool in sed perl sd rg /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done

words=(zephyr breeze quartz crystal jackdaw crow vortex whirlpool klaxon horn)
[ -n "$pairs_text" ] && eval "words=($pairs_text)"
sed_args="" perl_expr="" sd_cmd="" rg_args=""
for ((i = 0; i < ${#words[@]}; i += 2)); do
  s=${words[i]} r=${words[i + 1]}
  sed_args+=" -e s/$s/$r/gI"
  perl_expr+="s/$s/$r/gi;"
  sd_cmd+="find @TREE@ -type f -name '*.txt' -exec sd -s -f i $s '$r' {} + && "
  rg_args+=" -e $s"
done
sd_cmd+="true"
kav_words=$(printf "%q " "${words[@]}")

# name|command, with @TREE@ for the tree and @COPY@ for a scratch path.
tools=(
  "kav-cli|'$kav' -q -R -i @TREE@ $kav_words"
  "kav-cli -n|'$kav' -q -R -i -n @TREE@ $kav_words"
  "sed -i|find @TREE@ -type f -name '*.txt' -exec sed -i$sed_args {} +"
  "perl -pi|find @TREE@ -type f -name '*.txt' -exec perl -pi -e '$perl_expr' {} +"
  "sd -s|$sd_cmd"
  "cp -r|cp -r @TREE@ @COPY@"
  "cat|find @TREE@ -type f -name '*.txt' -exec cat {} + >/dev/null"
  "kav-cli --no-undo|'$kav' -q -R -i --no-undo @TREE@ $kav_words"
  "rg -j1|rg -j1 -c -i -F$rg_args @TREE@ || [ \$? = 1 ]"
  "rg|rg -c -i -F$rg_args @TREE@ || [ \$? = 1 ]"
)
if [ -n "$base" ]; then
  # Builds before -i meant --ignore-case compared without regard to case by
  # default.
  base_i=""
  "$base" --help 2>/dev/null | grep -q -- --ignore-case && base_i=" -i"
  tools+=(
    "base|'$base' -q -R$base_i @TREE@ $kav_words"
    "base -n|'$base' -q -R$base_i -n @TREE@ $kav_words"
  )
fi
if [ -n "$window" ]; then
  tools+=(
    "window|QT_QPA_PLATFORM=offscreen '$window' -R @TREE@ $kav_words"
    "window -n|QT_QPA_PLATFORM=offscreen '$window' -R -n @TREE@ $kav_words"
    "window start|mkdir @COPY@ && QT_QPA_PLATFORM=offscreen '$window' -R -n @COPY@ $kav_words"
  )
fi

# kav-cli's journal: beside the corpus, and empty at each run.
export XDG_STATE_HOME="$work/run/state"

if [ -n "$only" ]; then
  kept=()
  for entry in "${tools[@]}"; do
    [[ $only == *",${entry%%|*},"* ]] && kept+=("$entry")
  done
  tools=("${kept[@]}")
fi

tree="$work/run/tree"
scratch="$work/run/copy"
prepare() {  # a fresh copy of case $1, on disk before the clock starts
  rm -rf "$work/run"
  mkdir -p "$work/run"
  cp -a "$work/corpus/$1" "$tree"
  sync
}
command_for() {  # the command of tool entry $1
  local cmd=${1#*|}
  cmd=${cmd//@TREE@/"'$tree'"}
  printf '%s' "${cmd//@COPY@/"'$scratch'"}"
}

mkdir -p "$work"
results="$work/results.txt"
: >"$results"
for name in "${cases[@]}"; do
  corpus_case "$name"
  files=$(find "$work/corpus/$case" -type f | wc -l)
  bytes=$(du -sb "$work/corpus/$case" | cut -f1)
  echo "== $case: $files files, $((bytes / 1000000)) MB; hits $(cat "$work/corpus/$case.hits")" >&2

  # Same result from every rewriting tool.
  prepare "$case"
  eval "$(command_for "${tools[0]}")" >/dev/null
  rm -rf "$work/expected"  # a run cut short leaves its own
  mv "$tree" "$work/expected"
  check=""
  checked=()
  for entry in "${tools[@]}"; do
    case ${entry%%|*} in "sed -i" | "perl -pi" | "sd -s" | "kav-cli --no-undo" | base | window) checked+=("$entry") ;; esac
  done
  for entry in "${checked[@]}"; do
    prepare "$case"
    eval "$(command_for "$entry")" >/dev/null
    if diff -rq "$work/expected" "$tree" >/dev/null; then check+=" ${entry%%|*}: same;"
    else check+=" ${entry%%|*}: DIFFERS;"; fi
    rm -rf "$work/run"
  done
  rm -rf "$work/expected"
  echo "   output compared with kav-cli:$check" >&2
  # What kav-cli -n finds is what rg counts, as long as no replacement
  # makes a later pair's search text.
  prepare "$case"
  found=$(eval "$(command_for "kav-cli -n|'$kav' -q -R -i -n @TREE@ $kav_words")" | sed -n 's/^Done: found \([0-9]*\),.*/\1/p')
  # rg's exit status 1: nothing found.
  counted=$({ rg --count-matches --no-filename -i -F$rg_args "$tree" || [ $? = 1 ]; } | awk '{ n += $1 } END { print n + 0 }')
  echo "   occurrences: kav-cli -n $found, rg --count-matches $counted" >&2

  for ((round = 1; round <= rounds; round++)); do
    for entry in "${tools[@]}"; do
      prepare "$case"
      cmd=$(command_for "$entry")
      start=$(date +%s%N)
      /usr/bin/time -f "%M %U %S" -o "$work/mem" sh -c "$cmd" >/dev/null
      end=$(date +%s%N)
      read -r kb user sys <"$work/mem"
      echo "$case|${entry%%|*}|$(((end - start) / 1000))|$kb|$user|$sys" >>"$results"
    done
    echo "   round $round done" >&2
  done
  rm -rf "$work/run"
done

# The table: median wall time, its ratios to sed -i, cat, cp -r and rg -j1,
# the median CPU time (user + system), and the largest peak resident memory.
# On a busy machine the CPU times compare more steadily than wall times.
python3 - "$results" <<'EOF'
import statistics, sys
runs = {}
order = []
for line in open(sys.argv[1]):
    case, tool, us, kb, user, system = line.rstrip("\n").split("|")
    case = case.split("-")[0]
    key = (case, tool)
    if key not in runs:
        runs[key] = []
        order.append(key)
    runs[key].append((int(us) / 1e6, int(kb), float(user) + float(system)))
med = {k: statistics.median(r[0] for r in v) for k, v in runs.items()}
cpu = {k: statistics.median(r[2] for r in v) for k, v in runs.items()}
peak = {k: max(r[1] for r in v) for k, v in runs.items()}
print(f"{'case':<6} {'tool':<17} {'median s':>9} {'vs sed -i':>10} {'vs cat':>8} {'vs cp -r':>9} "
      f"{'vs rg -j1':>10} {'CPU s':>7} {'peak MiB':>9} runs")
for case, tool in order:
    k = (case, tool)
    ratio = lambda ref: f"{med[k] / med[(case, ref)]:.2f}x" if (case, ref) in med else "-"
    print(f"{case:<6} {tool:<17} {med[k]:>9.3f} {ratio('sed -i'):>10} {ratio('cat'):>8} "
          f"{ratio('cp -r'):>9} {ratio('rg -j1'):>10} {cpu[k]:>7.2f} {peak[k] / 1024:>9.1f} {len(runs[k])}")
print()
def target(case, tool, ref, limit, what):
    if (case, tool) in med and (case, ref) in med:
        r = med[(case, tool)] / med[(case, ref)]
        c = cpu[(case, tool)] / cpu[(case, ref)] if cpu[(case, ref)] > 0 else float("nan")
        print(f"target {what}: {r:.2f}x (at most {limit}x) {'met' if r <= limit else 'MISSED'}; "
              f"CPU {c:.2f}x")
target("tree", "kav-cli", "sed -i", 0.7, "tree, kav-cli vs sed -i")
target("tree", "kav-cli -n", "cat", 2.0, "tree, kav-cli -n vs cat")
target("tree", "kav-cli", "kav-cli --no-undo", 1.1, "tree, kav-cli (undo on) vs kav-cli --no-undo")
target("small", "kav-cli", "sed -i", 0.3, "small, kav-cli vs sed -i")
for case in ("tree", "many"):
    target(case, "kav-cli -n", "rg -j1", 1.0, f"{case}, kav-cli -n vs rg -j1")
    target(case, "kav-cli -n", "rg", 1.0, f"{case}, kav-cli -n vs rg")
    target(case, "kav-cli", "base", 1.0, f"{case}, kav-cli vs base")
    target(case, "kav-cli -n", "base -n", 1.0, f"{case}, kav-cli -n vs base -n")
    for tool, ref in (("kav-cli", "base"), ("kav-cli -n", "base -n")):
        if (case, tool) in peak and (case, ref) in peak:
            print(f"peak memory {case}, {tool} vs {ref}: {peak[(case, tool)] / 1024:.1f} vs "
                  f"{peak[(case, ref)] / 1024:.1f} MiB")
# The window's process start (the toolkit's set-up, "window start": an empty
# directory) is a fixed cost; the run itself is the rest.
for case in ("tree", "small", "noeol", "dense"):
    for tool, ref in (("window", "kav-cli"), ("window -n", "kav-cli -n")):
        target(case, tool, ref, 1.2, f"{case}, {tool} vs {ref}")
        if (case, tool) in med and (case, ref) in med and (case, "window start") in med:
            r = (med[(case, tool)] - med[(case, "window start")]) / med[(case, ref)]
            print(f"target {case}, {tool} less its start vs {ref}: {r:.2f}x (at most 1.2x) "
                  f"{'met' if r <= 1.2 else 'MISSED'}")
for case in ("tree", "small", "many", "noeol", "dense"):
    for tool in ("kav-cli", "kav-cli -n"):
        if (case, tool) in peak:
            mib = peak[(case, tool)] / 1024
            print(f"peak memory {case}, {tool}: {mib:.1f} MiB (under 16) {'met' if mib < 16 else 'MISSED'}")
EOF
