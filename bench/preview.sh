#!/usr/bin/env bash
# A preview whose diff is about 200 MB, through the main window: the diff is
# kept in scratch space, the view shows its first 64 MiB, and the peak
# memory stays bounded whatever the diff's size. Prints the figures of two
# sizes side by side. Usage: bench/preview.sh [build directory]
set -euo pipefail
build=$(realpath "${1:-build}")
work=$(mktemp -d "${TMPDIR:-/tmp}/kav-preview-XXXXXX")
trap 'rm -rf "$work"' EXIT

# Every line changes: "-cat" and "+dog" make 10 bytes of diff per 4-byte line.
make_tree() {  # directory, megabytes of text
  mkdir -p "$1"
  head -c "$(($2 * 1024 * 1024))" < <(yes cat) > "$1/big.txt"
}
for mb in 4 80; do
  make_tree "$work/tree$mb" "$mb"
  echo "== a tree of $mb MB (a diff of about $((mb * 10 / 4)) MB)"
  "$build/bench/preview_run" "$work/tree$mb" cat dog
done
