#!/usr/bin/env bash
# Runs the console examples of README.md in their order on a copy of
# examples/, as a reader would from the top of a fresh clone, and compares
# what each command prints with what the README shows under it.
# Usage: readme_test.sh SOURCE_DIR KAV_CLI_DIR
set -euo pipefail
src=$(cd "$1" && pwd)
export PATH="$(cd "$2" && pwd):$PATH"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$src/examples" "$work/examples"
cd "$work"
# The runs' journals stay in the scratch folder, not the user's.
export XDG_STATE_HOME="$work/state"

failed=0
ran=0
command=""
expected=""
check() {
  [ -n "$command" ] || return 0
  ran=$((ran + 1))
  local actual
  actual=$(bash -c "$command" 2>&1) || true
  if [ "$actual" != "$expected" ]; then
    echo "README example gives other output: \$ $command"
    diff <(printf '%s\n' "$expected") <(printf '%s\n' "$actual") || true
    failed=1
  fi
  command=""
}

in_block=0
while IFS= read -r line; do
  if [ "$in_block" = 0 ]; then
    [ "$line" = '```console' ] && in_block=1
    continue
  fi
  case $line in
    '```')
      check
      in_block=0
      ;;
    '$ '*)
      check
      command=${line#'$ '}
      expected=""
      ;;
    *)
      expected+="${expected:+$'\n'}$line"
      ;;
  esac
done < "$src/README.md"

if [ "$ran" = 0 ]; then
  echo "README.md shows no console examples"
  exit 1
fi
exit "$failed"
