#!/usr/bin/env bash
# Makes the Debian package from the build and checks it: its name, that its
# dependencies were found (the Qt libraries among them), that it holds the
# installed tree, that its programs run once unpacked, and that lintian finds
# no error in it. Exits 77 (skipped) where lintian is not installed;
# scripts/test installs it.
# Usage: package_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2

if ! command -v lintian >/dev/null; then
  echo "lintian is not installed (scripts/deps.sh lintian)"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cpack --config "$build/CPackConfig.cmake" -B "$work" >/dev/null

failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

deb="$work/kav_${version}_amd64.deb"
[ -f "$deb" ] || { echo "FAIL: no $(basename "$deb"); made: $(ls "$work")"; exit 1; }

depends=$(dpkg-deb -f "$deb" Depends)
names=$(sed 's/, /\n/g' <<<"$depends" | awk '{print $1}')
for package in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 qt6-qpa-plugins; do
  grep -qxF "$package" <<<"$names" || fail "Depends lacks $package: $depends"
done
# kav-cli -E links RE2, whose package name carries its soname.
grep -q '^libre2-' <<<"$names" || fail "Depends lacks RE2 (libre2-N): $depends"

contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for file in usr/bin/kav usr/bin/kav-cli usr/share/applications/kav.desktop \
            usr/share/icons/hicolor/scalable/apps/kav.svg usr/share/man/man1/kav-cli.1.gz \
            usr/share/man/man1/kav.1.gz usr/share/bash-completion/completions/kav-cli \
            usr/share/zsh/vendor-completions/_kav-cli usr/share/doc/kav/copyright; do
  grep -qx "\./$file" <<<"$contents" || fail "the package lacks /$file"
done

dpkg-deb -x "$deb" "$work/root"
[ "$("$work/root/usr/bin/kav-cli" --version)" = "kav-cli $version" ] || fail "the packaged kav-cli does not run"

lintian --fail-on error "$deb" || fail "lintian reports errors"
exit "$failed"
