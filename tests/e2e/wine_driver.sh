# Drives kav.exe under Wine on a virtual X server: sourced after x11_driver.sh
# by the Windows end-to-end test and the screenshot script.

# Readies Wine to show windows on the virtual X server. A Wine server still
# running from programs started without a display would keep them off the
# screen, so it is let end first. With no window manager, Wine draws the
# windows' frames itself (and does not wait for a manager to map them): the
# X window then holds frame and title bar.
prepare_wine() {
  wineserver -w
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
}

# Clicks at x, y of the client area of window $1, whose client area is
# $2 x $3 (its frame is as wide at the sides as below).
click_client() {
  local window=$1 width=$2 height=$3 x=$4 y=$5 X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$window")"
  local border=$(((WIDTH - width) / 2))
  xdotool mousemove --sync $((X + border + x)) $((Y + HEIGHT - height - border + y)) click 1
}

# A path of this machine as Wine's Z: drive shows it.
windows_path() {
  local path=${1//\//\\}
  printf 'Z:%s' "$path"
}

# Waits for a dialog, which keeps one X window for all its showings, to be
# shown; then lets it take the keyboard.
wait_shown() {
  wait_window "$1" >/dev/null
}

# Presses a key in a shown dialog and gives the program time to take it
# before the dialog can be shown again for the next question.
answer() {
  press "$@"
  sleep 1
}

