#!/usr/bin/env bash
# A preview whose diff is about 200 MB in kav.exe under Wine, beside one of
# about 10 MB: the diff is kept in scratch space and the view holds its first
# 64 MiB once, so the peak memory stays bounded whatever the diff's size.
# Prints, for each, the time until the preview dialog shows and the peak
# memory of kav.exe. scripts/wine-test makes the build and the Wine prefix.
# Usage: bench/win32_preview.sh [build-win directory]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build-win}")
[ -x "$build/winui/kav.exe" ] && [ -d "$build/wineprefix" ] || { echo "run scripts/wine-test first" >&2; exit 1; }
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" E2E_TIMEOUT=${E2E_TIMEOUT:-600}

. tests/e2e/x11_driver.sh
. tests/e2e/wine_driver.sh
e2e_setup
start_x
prepare_wine
printf 'cat\r\ndog\r\n' >"$E2E_TMP/KAV.TXT"
cat >"$E2E_TMP/kav" <<SCRIPT
#!/bin/sh
exec wine "$build/winui/kav.exe"
SCRIPT
chmod +x "$E2E_TMP/kav"

# Every line changes: "-cat" and "+dog" make 10 bytes of diff per 4-byte line.
for mb in 4 80; do
  tree=$E2E_TMP/tree$mb
  mkdir -p "$tree"
  head -c "$((mb * 1024 * 1024))" < <(yes cat) >"$tree/big.TXT"
  start_kav "$E2E_TMP/kav" "$E2E_TMP"
  type_text "$(windows_path "$tree")"
  started=$SECONDS
  press shift+F5
  wait_shown "Preview"
  shown=$((SECONDS - started))
  peak=$(awk '/^VmHWM/ { print $2 / 1024 " MiB" }' "/proc/$KAV_PID/status")
  echo "a tree of $mb MB (a diff of about $((mb * 10 / 4)) MB): the preview shown after ${shown}s, peak memory $peak"
  answer "Preview" Escape
  wait_window_gone "Preview"
  press ctrl+q
  wait_kav_exit
  KAV_PID=""
  rm -rf "$tree"
done
