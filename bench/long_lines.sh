#!/usr/bin/env bash
# Times kav-cli on a file that is one long line against the same bytes cut
# into lines of about 80 bytes (each line end standing where a blank stood),
# rewriting, counting and previewing (--diff), and prints the median time and the peak memory
# (/usr/bin/time's maximum resident set) of each, with the ratio of the
# one-line time to the lines time. The two take turns round by round, each
# on a fresh copy (not timed). The rewrite of the one-line file is checked
# against that of the lines file with the line ends turned back into blanks
# (no search text holds a blank).
#
#   sparse  words from a small vocabulary, 4 pairs that hit about 1 word in 12
#   dense   the same words, the 4 pairs hitting about every other word
#
# Usage: bench/long_lines.sh [-s MIB] [-r ROUNDS] [-w WORKDIR] [-k KAV_CLI]
#                            [-b BASE_KAV_CLI] [CASE...]
#   MIB: the file's size (default 128). BASE_KAV_CLI: another build timed on
#   the one-line file beside it.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
mib=128
rounds=5
work=${KAV_BENCH_DIR:-/tmp/kav-bench}/long
kav=""
base=""
while getopts "s:r:w:k:b:" opt; do
  case $opt in
    s) mib=$OPTARG ;;
    r) rounds=$OPTARG ;;
    w) work=$OPTARG ;;
    k) kav=$OPTARG ;;
    b) base=$OPTARG ;;
    *) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
cases=("$@")
[ ${#cases[@]} -eq 0 ] && cases=(sparse dense)

if [ -z "$kav" ]; then
  for candidate in "$here"/../build-rel/cli/kav-cli "$here"/../build/cli/kav-cli; do
    [ -x "$candidate" ] && kav=$(cd "$(dirname "$candidate")" && pwd)/kav-cli && break
  done
fi
[ -x "$kav" ] || { echo "kav-cli not found; build it or pass -k" >&2; exit 2; }
"$here/../scripts/deps.sh" time python3 >&2

mkdir -p "$work"
export XDG_STATE_HOME="$work/state"

generate() {  # CASE: one.txt and lines.txt of $mib MiB in $work/$1
  local dir="$work/$1-$mib"
  [ -f "$dir/lines.txt" ] && return
  mkdir -p "$dir"
  python3 - "$1" "$mib" "$dir" <<'EOF'
import random, sys
case, mib, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
rng = random.Random(20261218)
hits = ["zephyr", "quartz", "lorem", "amet"]
filler = ["".join(rng.choice("bcdfghnprstu") for _ in range(rng.randint(2, 9))) for _ in range(500)]
share = 0.5 if case == "dense" else 1 / 12
words = [rng.choice(hits) if rng.random() < share else rng.choice(filler) for _ in range(200000)]
block = " ".join(words).encode() + b" "
size = mib << 20
with open(out + "/one.txt", "wb") as one, open(out + "/lines.txt", "wb") as lines:
    written = 0
    while written < size:
        piece = block[: size - written]
        one.write(piece)
        cut = bytearray(piece)
        at = 80
        while True:
            at = cut.find(b" ", at)
            if at < 0:
                break
            cut[at] = 10
            at += 80
        lines.write(bytes(cut))
        written += len(piece)
EOF
}

pairs=(zephyr breeze quartz crystal lorem LOREM amet x)

run() {  # BIN MODE FILE: prints "seconds kib"
  local bin=$1 mode=$2 file=$3 flags=(-q --no-undo)
  [ "$mode" = count ] && flags=(-q -n)
  [ "$mode" = diff ] && flags=(--diff)
  rm -rf "$work/run" && mkdir -p "$work/run" && cp "$file" "$work/run/f.txt" && sync
  /usr/bin/time -f "%e %M" -o "$work/time" "$bin" "${flags[@]}" "$work/run/f.txt" "${pairs[@]}" >/dev/null 2>&1
  cat "$work/time"
}

for c in "${cases[@]}"; do
  generate "$c"
  dir="$work/$c-$mib"
  # The one-line rewrite is the lines rewrite with its line ends made blanks.
  run "$kav" rewrite "$dir/one.txt" >/dev/null
  cp "$work/run/f.txt" "$work/one.out"
  run "$kav" rewrite "$dir/lines.txt" >/dev/null
  tr '\n' ' ' <"$work/run/f.txt" | cmp -s - "$work/one.out" && same=same || same=DIFFERS
  echo "== $c, $mib MiB: one-line rewrite against the lines rewrite: $same"
  [ "$same" = same ] || exit 1
  variants=("kav-cli rewrite|$kav|rewrite" "kav-cli -n|$kav|count" "kav-cli --diff|$kav|diff")
  [ -n "$base" ] && variants+=("base rewrite|$base|rewrite" "base -n|$base|count" "base --diff|$base|diff")
  for v in "${variants[@]}"; do
    IFS='|' read -r name bin mode <<<"$v"
    : >"$work/one.t" && : >"$work/lines.t"
    for ((r = 0; r < rounds; r++)); do
      run "$bin" "$mode" "$dir/one.txt" >>"$work/one.t"
      [ "${name#base}" = "$name" ] && run "$bin" "$mode" "$dir/lines.txt" >>"$work/lines.t"
    done
    paste -d' ' "$work/one.t" <(if [ -s "$work/lines.t" ]; then cat "$work/lines.t"; else sed 's/.*/0 0/' "$work/one.t"; fi) |
      awk -v name="$name" '
        function median(a, n,   i, j, t) {
          for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
          return a[int((n + 1) / 2)]
        }
        { n++; os[n] = $1; if ($2 > om) om = $2; ls[n] = $3; if ($4 > lm) lm = $4 }
        END {
          o = median(os, n); l = median(ls, n)
          if (l > 0) printf "%-16s one line %6.2f s %7.1f MiB | 80-byte lines %6.2f s %7.1f MiB | %.2fx\n", name, o, om / 1024, l, lm / 1024, o / l
          else printf "%-16s one line %6.2f s %7.1f MiB\n", name, o, om / 1024
        }'
  done
done
rm -rf "$work/run" "$work/one.out"
