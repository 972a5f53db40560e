#!/usr/bin/env bash
# Takes the pictures in docs/: the main window and each dialog, shown by
# driving the program on a virtual X server, and the preview dialog on a
# light and a dark palette. Not part of the tests.
# Usage: scripts/screenshots.sh [path/to/kav [path/to/preview_run]]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/deps.sh xvfb xdotool imagemagick
if [ $# -ge 2 ]; then
  kav=$(realpath "$1")
  preview_run=$(realpath "$2")
else
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAV_BENCH=ON >/dev/null
  cmake --build build -j "$(nproc)" --target kav preview_run
  kav=$root/build/app/kav
  preview_run=$root/build/bench/preview_run
fi

. tests/e2e/x11_driver.sh
e2e_setup
start_x
mkdir -p docs

shot() {  # window id, file name
  sleep 0.3  # let the window finish painting
  import -window "$1" "$root/docs/$2"
  echo "docs/$2"
}

start=$E2E_TMP/start
work=$E2E_TMP/projects/website
mkdir -p "$start" "$work/pages"
printf 'colour\ncolor\nteh\nthe\n' > "$start/KAV.TXT"
printf 'Pick the colour of teh page.\nThe colour stays.\n' > "$work/notes.txt"
printf 'A colour chart.\n' > "$work/pages/chart.txt"
start_kav "$kav" "$start"

press ctrl+a
type_text "$work"
press Tab Tab ctrl+a
type_text "*.txt"
press Tab Tab Tab Tab space                  # Subdirectories
click_at "$MAIN_WINDOW" 40 20                # Start
dialog=$(wait_window "Confirm replacement")
shot "$dialog" confirm-dialog.png
press y
dialog=$(wait_window "Confirm replacement" "$dialog")
click_at "$dialog" 244 174                   # Yes always
wait_window_gone "Confirm replacement"
sleep 0.5
shot "$MAIN_WINDOW" main-window.png

printf 'The colour list.\n' > "$work/locked.txt"
chmod 444 "$work/locked.txt"
click_at "$MAIN_WINDOW" 40 20                # Start
dialog=$(wait_window "File is ReadOnly or System")
shot "$dialog" yes-no-abort.png
press n
wait_window_gone "File is ReadOnly or System"

click_at "$MAIN_WINDOW" 375 69               # Select
dialog=$(wait_window "Select directory")
shot "$dialog" directory-picker.png
press Escape
wait_window_gone "Select directory"

click_at "$MAIN_WINDOW" 185 20               # Help
dialog=$(wait_window "About")
shot "$dialog" about-box.png
press Return
wait_window_gone "About"

click_at "$MAIN_WINDOW" 250 20               # Quit
wait_kav_exit

# The preview of a run over the same tree, light and dark.
printf 'Pick the colour of teh page.\nThe colour stays.\n' > "$work/notes.txt"
printf 'A colour chart.\n' > "$work/pages/chart.txt"
chmod u+w "$work/locked.txt"
for look in light dark; do
  name=preview.png
  flags=()
  if [ "$look" = dark ]; then name=preview-dark.png; flags=(--dark); fi
  QT_QPA_PLATFORM=offscreen "$preview_run" --shot "$root/docs/$name" "${flags[@]}" "$work" \
    colour color teh the >/dev/null
  echo "docs/$name"
done
