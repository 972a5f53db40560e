#!/usr/bin/env bash
# Makes the Debian packages twice from the same build, a second apart and
# under another time zone, locale and umask (022, then 077), and checks that
# the two runs give the same bytes, and that every file of the packages is dated by the
# last commit (or, outside a git clone, by the newest changelog entry).
# Usage: reproducible_test.sh BUILD_DIR
set -euo pipefail
build=$1
src=$(cd "$(dirname "$0")/../.." && pwd)
unset SOURCE_DATE_EPOCH

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pack() {
  local dir=$1
  shift
  env "$@" cpack --config "$build/CPackConfig.cmake" -B "$work/$dir" >"$work/cpack" 2>&1 ||
    { cat "$work/cpack"; exit 1; }
}
(umask 022 && pack 1 TZ=UTC LC_ALL=C)
sleep 1
(umask 077 && pack 2 TZ=Pacific/Kiritimati LC_ALL=C.UTF-8)

failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

debs=$(cd "$work/1" && ls -- *.deb)
[ -n "$debs" ] || { echo "FAIL: cpack made no package"; exit 1; }
[ "$debs" = "$(cd "$work/2" && ls -- *.deb)" ] || fail "the two runs made packages of other names"

if epoch=$(git -C "$src" log -1 --format=%ct 2>/dev/null); then
  source="the last commit"
else
  epoch=$(date -u -d "$(sed -n 's/^ -- .*>  //p' "$src/data/debian/changelog" | head -1)" +%s)
  source="the newest changelog entry"
fi
want=$(TZ=UTC date -d "@$epoch" '+%Y-%m-%d %H:%M:%S')
for deb in $debs; do
  cmp -s "$work/1/$deb" "$work/2/$deb" || fail "$deb differs from one run to the next"
  # Whatever the umask: members and files as a package's are.
  wrong=$(ar tv "$work/2/$deb" | awk '$1 != "rw-r--r--"' || true)
  [ -z "$wrong" ] || fail "$deb: archive members of other modes than 0644: $wrong"
  # The archive's members, then the files in its two tar archives.
  wrong=$(LC_ALL=C TZ=UTC ar tv "$work/1/$deb" | awk '{print $4, $5, $7, $6}' |
    grep -vxF "$(LC_ALL=C TZ=UTC date -d "@$epoch" '+%b %-d %Y %H:%M')" || true)
  [ -z "$wrong" ] || fail "$deb: archive members not dated by $source: $wrong"
  for member in control.tar.gz data.tar.gz; do
    wrong=$(ar p "$work/1/$deb" "$member" | TZ=UTC tar tvz --full-time | awk '{print $4, $5}' | grep -vxF "$want" || true)
    [ -z "$wrong" ] || fail "$deb: files of $member not dated by $source"
  done
done
exit "$failed"
