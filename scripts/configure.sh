# Sourced by the build scripts. configure runs cmake's configure step
# quietly; when it fails, cmake's own output says why, so it is shown.
# lap says how long the step just ended took, so that a log shows where the
# time goes.
configure() {
  local log
  log=$(mktemp)
  if ! cmake "$@" >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    echo "Configuring failed: cmake $*" >&2
    exit 1
  fi
  rm -f "$log"
}

lap() {
  echo "$1: $((SECONDS - ${lap_start:-0})) s"
  lap_start=$SECONDS
}
