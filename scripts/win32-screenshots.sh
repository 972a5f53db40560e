#!/usr/bin/env bash
# Takes the pictures of the Windows program in docs/ (win32-*.png): the main
# window and each dialog of kav.exe under Wine, shown by driving it on a
# virtual X server. Not part of the tests; scripts/wine-test makes the build
# and the Wine prefix it uses. At another DPI than 96 the pictures go to a
# folder of their own, to be looked at (every caption whole); so do those
# taken in a dark colour scheme (dark).
# Usage: scripts/win32-screenshots.sh [DPI [FOLDER [dark]]]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
export WINE_DPI=${1:-96}
shots=${2:-docs}
scheme=${3:-light}
[ "$WINE_DPI" = 96 ] && [ "$scheme" = light ] || shots=${2:-build-win/screenshots-$WINE_DPI-$scheme}
# A screen the windows fit on at the larger sizes.
[ "$WINE_DPI" -le 144 ] || export E2E_SCREEN=2048x1536x24

scripts/deps.sh xvfb xdotool x11-apps imagemagick wine
[ -x build-win/winui/kav.exe ] && [ -d build-win/wineprefix ] || { echo "run scripts/wine-test first" >&2; exit 1; }
export WINEPREFIX="$root/build-win/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

. tests/e2e/x11_driver.sh
. tests/e2e/wine_driver.sh
e2e_setup
start_x
# A dark scheme: the system colours the windows are drawn in. The user's
# registry is put back afterwards.
dark_colours=(ButtonFace "45 45 48" ButtonText "230 230 230" Window "30 30 30" WindowText "230 230 230"
  HotTrackingColor "120 170 255" GrayText "130 130 130" ButtonHilight "90 90 90" ButtonLight "70 70 70"
  ButtonShadow "20 20 20" ButtonDkShadow "10 10 10" Highlight "40 90 160" HighlightText "255 255 255"
  InfoWindow "60 60 60" InfoText "230 230 230" Menu "45 45 48" MenuText "230 230 230")
saved_registry=""
if [ "$scheme" = dark ]; then
  wineserver -w
  saved_registry=$(mktemp)
  cp "$WINEPREFIX/user.reg" "$saved_registry"
  for ((i = 0; i < ${#dark_colours[@]}; i += 2)); do
    wine reg add 'HKCU\Control Panel\Colors' /v "${dark_colours[i]}" /d "${dark_colours[i + 1]}" /f >/dev/null 2>&1
  done
fi
prepare_wine
# The tests show the windows at 96 dpi and in Wine's colours, in the same prefix.
put_back_registry() {
  [ -n "$saved_registry" ] || return 0
  wineserver -w
  cp "$saved_registry" "$WINEPREFIX/user.reg"
  rm -f "$saved_registry"
}
trap 'cleanup; put_back_registry; WINE_DPI=96 prepare_wine' EXIT
mkdir -p "$shots"
shots=$(cd "$shots" && pwd)

shot() {  # window id, file name
  sleep 0.5  # let the window finish painting
  import -window "$1" "$shots/$2"
  echo "${shots#"$root"/}/$2"
}

start=$E2E_TMP/start
work=$E2E_TMP/projects/website
mkdir -p "$start" "$work/pages"
printf 'colour\r\ncolor\r\nteh\r\nthe\r\n' >"$start/KAV.TXT"
printf 'Pick the colour of teh page.\nThe colour stays.\n' >"$work/notes.txt"
printf 'A colour chart.\n' >"$work/pages/chart.txt"
cat >"$E2E_TMP/kav" <<SCRIPT
#!/bin/sh
exec wine "$root/build-win/winui/kav.exe"
SCRIPT
chmod +x "$E2E_TMP/kav"
start_kav "$E2E_TMP/kav" "$start"

type_text "$(windows_path "$work")"
press Tab Tab
type_text "*.txt"
press Tab Tab Tab Tab space   # Subdirectories
press shift+F5
shot "$(wait_window "Preview")" win32-preview.png
answer "Preview" Escape
wait_window_gone "Preview"
press F5
wait_shown "Confirm replacement"
shot "$(wait_window "Confirm replacement")" win32-confirm-dialog.png
# Yes to every question of the run: the next one comes within moments.
shown_soon() {
  local tries
  for tries in 1 2 3 4 5 6 7 8 9 10; do
    [ -n "$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null)" ] && return 0
    sleep 0.3
  done
  return 1
}
while shown_soon "Confirm replacement"; do
  answer "Confirm replacement" y
done
wait_window_gone "Confirm replacement"
sleep 1
shot "$MAIN_WINDOW" win32-main-window.png

printf 'The colour list.\n' >"$work/locked.txt"
chmod 444 "$work/locked.txt"
click_client "$MAIN_WINDOW" 435 409 200 70   # the directory box takes the keys again
press F5
shot "$(wait_window "File is ReadOnly or System")" win32-yes-no-abort.png
answer "File is ReadOnly or System" n
wait_window_gone "File is ReadOnly or System"

click_client "$MAIN_WINDOW" 435 409 375 69   # Select
shot "$(wait_window "Select directory")" win32-directory-picker.png
answer "Select directory" Escape
wait_window_gone "Select directory"

click_client "$MAIN_WINDOW" 435 409 185 20   # Help
shot "$(wait_window "About")" win32-about-box.png
answer "About" Return
wait_window_gone "About"

click_client "$MAIN_WINDOW" 435 409 250 20   # Quit
wait_kav_exit
