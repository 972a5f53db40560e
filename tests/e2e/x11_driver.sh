# Drives the program on a virtual X server the way a person would: sourced by
# the end-to-end test and the screenshot script. There is no window manager,
# so a window's geometry is its client area and positions are exact.

E2E_TIMEOUT=${E2E_TIMEOUT:-30}   # seconds to wait for any one thing
XVFB_PID=""
KAV_PID=""
E2E_TMP=""

die() {
  echo "FAIL: $*" >&2
  exit 1
}

cleanup() {
  set +e  # keep the script's own exit status
  [ -n "$KAV_PID" ] && kill "$KAV_PID" 2>/dev/null && wait "$KAV_PID" 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
  if [ -n "$E2E_TMP" ]; then
    chmod -R u+w "$E2E_TMP" 2>/dev/null
    rm -rf "$E2E_TMP"
  fi
  return 0
}

# Makes E2E_TMP and arranges for everything to be cleaned up on exit.
e2e_setup() {
  E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/kav-e2e-XXXXXX")
  trap cleanup EXIT
}

# Starts Xvfb on a free display number (a screen of E2E_SCREEN, 1024x768x24
# unless set) and exports DISPLAY.
start_x() {
  local display_file="$E2E_TMP/display"
  : > "$display_file"
  Xvfb -displayfd 5 -screen 0 "${E2E_SCREEN:-1024x768x24}" -nolisten tcp 5>"$display_file" \
    >"$E2E_TMP/xvfb.log" 2>&1 &
  XVFB_PID=$!
  local waited=0
  until [ -s "$display_file" ]; do
    kill -0 "$XVFB_PID" 2>/dev/null || die "Xvfb did not start: $(cat "$E2E_TMP/xvfb.log")"
    sleep 0.1
    waited=$((waited + 1))
    [ "$waited" -lt $((E2E_TIMEOUT * 10)) ] || die "Xvfb gave no display number"
  done
  export DISPLAY=":$(head -n1 "$display_file")"
  unset WAYLAND_DISPLAY
  export QT_QPA_PLATFORM=xcb
}

# Starts the program in directory $2 and waits for its main window; sets
# MAIN_WINDOW.
start_kav() {
  local program=$1 directory=$2
  (cd "$directory" && exec "$program") >"$E2E_TMP/kav.log" 2>&1 &
  KAV_PID=$!
  MAIN_WINDOW=$(wait_window "Kavo 1.0")
}

# Prints the id of a visible window titled exactly $1 that is not $2 (a
# dialog gets a new window at each showing), waiting for it to appear.
wait_window() {
  local title=$1 not=${2:-none} deadline=$((SECONDS + E2E_TIMEOUT)) id
  while [ "$SECONDS" -lt "$deadline" ]; do
    [ -z "$KAV_PID" ] || kill -0 "$KAV_PID" 2>/dev/null || die "the program ended: $(cat "$E2E_TMP/kav.log")"
    for id in $(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null); do
      if [ "$id" != "$not" ]; then
        # Let the window take the keyboard focus before anything is typed.
        timeout 5 xdotool windowfocus --sync "$id" 2>/dev/null || true
        sleep 0.2
        echo "$id"
        return 0
      fi
    done
    sleep 0.1
  done
  die "no window \"$title\" appeared within ${E2E_TIMEOUT}s"
}

# Waits until no visible window is titled $1.
wait_window_gone() {
  local title=$1 deadline=$((SECONDS + E2E_TIMEOUT))
  while [ "$SECONDS" -lt "$deadline" ]; do
    [ -z "$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null)" ] && return 0
    sleep 0.1
  done
  die "window \"$title\" still shown after ${E2E_TIMEOUT}s"
}

# Clicks at x, y of window $1's client area.
click_at() {
  local window=$1 x=$2 y=$3 X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$window")"
  xdotool mousemove --sync $((X + x)) $((Y + y)) click 1
}

# Types keys (xdotool key names) into the focused window, one at a time.
press() {
  local key
  for key in "$@"; do
    xdotool key --clearmodifiers "$key"
    sleep 0.05
  done
}

type_text() {
  xdotool type --clearmodifiers --delay 15 "$1"
}

# Waits until file $1 holds exactly the bytes of file $2.
wait_file_equals() {
  local file=$1 expected=$2 deadline=$((SECONDS + E2E_TIMEOUT))
  while [ "$SECONDS" -lt "$deadline" ]; do
    cmp -s "$file" "$expected" && return 0
    sleep 0.1
  done
  echo "--- $file holds:" >&2
  od -c "$file" >&2
  echo "--- expected:" >&2
  od -c "$expected" >&2
  die "$file does not hold what it should"
}

# Waits until the program has ended by itself.
wait_kav_exit() {
  local deadline=$((SECONDS + E2E_TIMEOUT))
  while [ "$SECONDS" -lt "$deadline" ]; do
    if ! kill -0 "$KAV_PID" 2>/dev/null; then
      wait "$KAV_PID"
      local status=$?
      KAV_PID=""
      return "$status"
    fi
    sleep 0.1
  done
  die "the program did not end"
}
