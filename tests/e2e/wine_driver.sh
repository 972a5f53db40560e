# Drives kav.exe under Wine on a virtual X server: sourced after x11_driver.sh
# by the Windows end-to-end test and the screenshot script.

WINE_DPI=${WINE_DPI:-96}   # the dots per inch the windows are shown at

# Readies Wine to show windows on the virtual X server, at WINE_DPI. A Wine server still
# running from programs started without a display would keep them off the
# screen, so it is let end first. With no window manager, Wine draws the
# windows' frames itself (and does not wait for a manager to map them): the
# X window then holds frame and title bar.
prepare_wine() {
  wineserver -w
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$WINE_DPI" /f >/dev/null 2>&1
  wineserver -w
}

# Clicks at x, y of the client area of window $1, whose client area is
# $2 x $3 (its frame is as wide at the sides as below); all four at 96 dpi.
click_client() {
  local window=$1 X Y WIDTH HEIGHT SCREEN WINDOW
  local width=$(($2 * WINE_DPI / 96)) height=$(($3 * WINE_DPI / 96)) x=$(($4 * WINE_DPI / 96)) y=$(($5 * WINE_DPI / 96))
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

# What window $1 shows, as a checksum ("" once it is hidden).
window_look() {
  xwd -silent -id "$1" 2>/dev/null | md5sum | cut -c1-32 || true
}

# Presses a key in the shown dialog titled $1 and waits until the program
# has taken it: the dialog is hidden, or shows something else (the next
# question, a ticked box). A key pressed before that could reach the dialog
# while it is being hidden, and be lost.
answer() {
  local key=$2
  answer_by "$1" press "$key"
}

# Clicks at x, y of the client area of the shown dialog titled $1, whose
# client area is $2 x $3, and waits as answer does.
answer_click() {
  local title=$1 width=$2 height=$3 x=$4 y=$5
  answer_by "$title" click_client DIALOG "$width" "$height" "$x" "$y"
}

# Sends the dialog titled $1 Alt+F4 straight to its window, as a program
# that closes windows does, and waits as answer does.
answer_close() {
  answer_by "$1" close_request DIALOG
}

# Sends Alt+F4 to window $1 alone (not through the keyboard's focus). The
# X server then holds Alt and F4 down, and F4 repeats as a key held too long
# does: for a second the repeats reach the windows shown next, which must
# not take them, and then both keys are let go.
close_request() {
  xdotool key --window "$1" alt+F4
  sleep 1
  xdotool keyup F4 Alt_L
}

# Clicks the close box of window $1, which Wine draws at its top right.
click_close_box() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove --sync $((X + WIDTH - 13)) $((Y + 11)) click 1
}

# Clicks the close box of the shown dialog titled $1 and waits as answer does.
answer_close_box() {
  answer_by "$1" click_close_box DIALOG
}

# Runs a command against the shown dialog titled $1 (DIALOG in its words
# stands for the dialog's window) and waits until the program has taken it.
answer_by() {
  local title=$1 id before deadline=$((SECONDS + E2E_TIMEOUT)) word
  shift
  id=$(wait_window "$title")
  local command=()
  for word in "$@"; do
    [ "$word" = DIALOG ] && word=$id
    command+=("$word")
  done
  before=$(window_look "$id")
  "${command[@]}"
  while [ "$SECONDS" -lt "$deadline" ]; do
    [ -n "$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null)" ] || return 0
    [ "$(window_look "$id")" = "$before" ] || return 0
    sleep 0.1
  done
  die "\"$title\" did not take: $*"
}
