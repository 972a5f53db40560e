# Sourced by the build scripts. configure runs cmake's configure step
# quietly; when it fails, cmake's own output says why, so it is shown.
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
