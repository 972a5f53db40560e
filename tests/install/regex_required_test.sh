#!/usr/bin/env bash
# kav-cli -E is documented, so no build drops it unasked: configuring fails
# and names the packages to install when RE2 cannot be found, and cpack
# refuses a build configured with -DKAV_REGEX=OFF.
# Usage: regex_required_test.sh SOURCE_DIR
set -euo pipefail
src=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}
small=(-DKAV_GUI=OFF -DKAV_TESTS=OFF -DKAV_BENCH=OFF -DKAV_HARDENING=OFF)

# No pkg-config to find RE2 with.
if cmake -S "$src" -B "$work/none" "${small[@]}" -DPKG_CONFIG_EXECUTABLE=/nonexistent >"$work/log" 2>&1; then
  fail "configuring without RE2 succeeded"
fi
tr -s ' \n' ' ' <"$work/log" | grep -q "install libre2-dev and pkg-config" ||
  { fail "configuring without RE2 does not name the packages"; cat "$work/log"; }

cmake -S "$src" -B "$work/off" "${small[@]}" -DKAV_REGEX=OFF >"$work/log" 2>&1 ||
  { cat "$work/log"; fail "configuring with -DKAV_REGEX=OFF failed"; }
if (cd "$work/off" && cpack -B "$work/packages") >"$work/log" 2>&1; then
  fail "cpack packaged a kav-cli without -E"
fi
tr -s ' \n' ' ' <"$work/log" | grep -q "kav-cli was built without -E" ||
  { fail "cpack does not say why it refuses"; cat "$work/log"; }
[ -z "$(find "$work/packages" -name '*.deb' 2>/dev/null)" ] || fail "cpack left a package"
exit "$failed"
