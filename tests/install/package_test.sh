#!/usr/bin/env bash
# Makes the two Debian packages from the build and checks them: their names,
# that kav-cli depends on no Qt library and kav on kav-cli and Qt, which
# files each holds, that the programs run once unpacked, that lintian finds
# no error, no warning and no missing hardening, that the metainfo is valid
# AppStream, and that both install and remove cleanly with dpkg (in a scratch
# root that knows this system's installed packages, so dependencies are
# checked for real). Exits 77 (skipped) where lintian or appstreamcli is not
# installed; scripts/test installs them.
# Usage: package_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2

for tool in lintian appstreamcli; do
  if ! command -v $tool >/dev/null; then
    echo "$tool is not installed (scripts/deps.sh lintian appstream)"
    exit 77
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Made under a strict umask, which must not reach the packaged modes.
(umask 027 && cpack --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack" 2>&1) ||
  { cat "$work/cpack"; exit 1; }

failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

arch=$(dpkg --print-architecture)
cli="$work/kav-cli_${version}_${arch}.deb"
gui="$work/kav_${version}_${arch}.deb"
diff <(printf '%s\n' "$(basename "$cli")" "$(basename "$gui")" | sort) <(cd "$work" && ls -- *.deb | sort) ||
  { echo "FAIL: cpack made other packages than kav-cli and kav (< missing, > not expected)"; exit 1; }

names() { dpkg-deb -f "$1" Depends | sed 's/, /\n/g' | awk '{print $1}'; }
for package in libc6 libstdc++6; do
  names "$cli" | grep -qxF "$package" || fail "kav-cli does not depend on $package"
done
if names "$cli" | grep -i qt; then fail "kav-cli depends on Qt"; fi
for package in libqt6core6 libqt6gui6 libqt6widgets6 qt6-qpa-plugins; do
  names "$gui" | grep -qxF "$package" || fail "kav does not depend on $package"
done
dpkg-deb -f "$gui" Depends | grep -qF "kav-cli (= $version)" || fail "kav does not depend on kav-cli $version"

# Each file is in the one package it belongs to, and the two together hold
# what `cmake --install` puts in place.
files() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./usr/||' | sort; }
cli_files=(bin/kav-cli share/man/man1/kav-cli.1.gz share/bash-completion/completions/kav-cli
           share/zsh/vendor-completions/_kav-cli share/doc/kav-cli/copyright
           share/doc/kav-cli/changelog.gz share/doc/kav-cli/README.md
           share/fish/vendor_completions.d/kav-cli.fish)
gui_files=(bin/kav share/man/man1/kav.1.gz share/applications/org.example.kav.desktop
           share/metainfo/org.example.kav.metainfo.xml share/icons/hicolor/scalable/apps/kav.svg
           share/doc/kav/copyright share/doc/kav/changelog.gz)
for size in 16 22 24 32 48 64 128 256; do gui_files+=("share/icons/hicolor/${size}x${size}/apps/kav.png"); done
diff <(printf '%s\n' "${cli_files[@]}" | sort) <(files "$cli") || fail "kav-cli holds other files (< missing, > not expected)"
diff <(printf '%s\n' "${gui_files[@]}" | sort) <(files "$gui") || fail "kav holds other files (< missing, > not expected)"

for deb in "$cli" "$gui"; do
  modes=$(dpkg-deb -c "$deb" | awk '$1 !~ /^(drwxr-xr-x|-rw-r--r--|-rwxr-xr-x)$/ || $2 != "root/root"')
  [ -z "$modes" ] || fail "$(basename "$deb") holds files of other modes or owners: $modes"
done
# kav-cli -E links RE2, whose package name carries its soname.
names "$cli" | grep -q '^libre2-' || fail "kav-cli's Depends lacks RE2 (libre2-N): $(dpkg-deb -f "$cli" Depends)"
# Both fold case by utf8proc.
for deb in "$cli" "$gui"; do
  names "$deb" | grep -q '^libutf8proc' || fail "$(basename "$deb")'s Depends lacks utf8proc: $(dpkg-deb -f "$deb" Depends)"
done

dpkg-deb -x "$cli" "$work/unpacked"
dpkg-deb -x "$gui" "$work/unpacked"
[ "$("$work/unpacked/usr/bin/kav-cli" --version)" = "kav-cli $version" ] || fail "the packaged kav-cli does not run"
if ldd "$work/unpacked/usr/bin/kav-cli" | grep -i qt; then fail "the packaged kav-cli loads Qt"; fi
appstreamcli validate --no-net "$work/unpacked/usr/share/metainfo/org.example.kav.metainfo.xml" >"$work/validate" 2>&1 ||
  { cat "$work/validate"; fail "appstreamcli does not accept the metainfo"; }

# Informational tags are shown; only the hardening ones among them fail.
lintian -I --fail-on error,warning "$cli" "$gui" >"$work/lintian" 2>&1 || fail "lintian reports errors or warnings"
cat "$work/lintian"
if grep 'hardening-' "$work/lintian"; then fail "lintian finds missing hardening"; fi

# Installed and removed in a scratch root whose dpkg database lists this
# system's packages: the window's package alone is refused for want of
# kav-cli, kav-cli cannot go while the window needs it, and nothing is left
# behind.
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/log"
cp /var/lib/dpkg/status "$root/var/lib/dpkg/status"
# Their file lists stay empty: only the two packages' files are in the root.
dpkg-query --admindir="$root/var/lib/dpkg" -W -f '${db:Status-Abbrev} ${binary:Package}\n' |
  awk '$1 ~ /^.i/ {print $2}' | sed "s|.*|$root/var/lib/dpkg/info/&.list|" | xargs touch
dpkg_root() { dpkg --root="$root" --log="$root/var/log/dpkg.log" --force-not-root "$@"; }
if dpkg_root -i "$gui" >"$work/dpkg" 2>&1; then fail "kav installed without kav-cli"; fi
dpkg_root -r kav >/dev/null 2>&1 || true
dpkg_root -i "$cli" >"$work/dpkg" 2>&1 || { cat "$work/dpkg"; fail "kav-cli does not install"; }
dpkg_root -i "$gui" >"$work/dpkg" 2>&1 || { cat "$work/dpkg"; fail "kav does not install"; }
for file in "${cli_files[@]}" "${gui_files[@]}"; do
  [ -f "$root/usr/$file" ] || fail "/usr/$file is not installed"
done
[ "$("$root/usr/bin/kav-cli" --version)" = "kav-cli $version" ] || fail "the installed kav-cli does not run"
audit=$(dpkg_root --audit kav-cli kav 2>&1)
[ -z "$audit" ] || fail "dpkg finds the installed packages faulty: $audit"
if dpkg_root -r kav-cli >/dev/null 2>&1; then fail "kav-cli was removed while kav needs it"; fi
dpkg_root -P kav >"$work/dpkg" 2>&1 || { cat "$work/dpkg"; fail "kav does not remove"; }
dpkg_root -P kav-cli >"$work/dpkg" 2>&1 || { cat "$work/dpkg"; fail "kav-cli does not remove"; }
if dpkg-query --admindir="$root/var/lib/dpkg" -W kav-cli kav >/dev/null 2>&1; then
  fail "dpkg still knows the packages after purging them"
fi
left=$(find "$root" -path "$root/var" -prune -o -print | sed "s|^$root||" | grep . || true)
[ -z "$left" ] || fail "removing left behind: $left"

exit "$failed"
