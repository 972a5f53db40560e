#!/usr/bin/env bash
# Installs the built programs into a scratch prefix and checks the tree a
# user gets: every file in its place and nothing else, programs that run,
# icons of the sizes their folders claim, manual pages and completions that
# know every option kav-cli --help lists, and the version of project() in
# every file that names one.
# Usage: install_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

sizes=(16 22 24 32 48 64 128 256)
expected=(
  bin/kav
  bin/kav-cli
  share/applications/org.example.kav.desktop
  share/bash-completion/completions/kav-cli
  share/doc/kav-cli/README.md
  share/doc/kav-cli/changelog.gz
  share/doc/kav-cli/copyright
  share/doc/kav/changelog.gz
  share/doc/kav/copyright
  share/fish/vendor_completions.d/kav-cli.fish
  share/icons/hicolor/scalable/apps/kav.svg
  share/man/man1/kav-cli.1.gz
  share/man/man1/kav.1.gz
  share/metainfo/org.example.kav.metainfo.xml
  share/zsh/vendor-completions/_kav-cli
)
for size in "${sizes[@]}"; do expected+=("share/icons/hicolor/${size}x${size}/apps/kav.png"); done
diff <(printf '%s\n' "${expected[@]}" | sort) <(cd "$prefix" && find . -type f | sed 's|^\./||' | sort) ||
  fail "the installed files differ from the list (< missing, > not expected)"

for program in kav kav-cli; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is not executable"
  if ldd "$prefix/bin/$program" | grep -q 'not found'; then fail "bin/$program misses a library"; fi
done

# The installed program works on its own.
[ "$("$prefix/bin/kav-cli" --version)" = "kav-cli $version" ] || fail "kav-cli --version does not name $version"
printf 'a grey cat\r\n' > "$prefix/t.txt"
XDG_STATE_HOME="$prefix/state" "$prefix/bin/kav-cli" "$prefix/t.txt" grey gray >/dev/null || fail "kav-cli did not run"
[ "$(cat "$prefix/t.txt")" = $'a gray cat\r' ] || fail "kav-cli did not replace"

# The menu entry starts an installed program and shows an installed icon.
desktop="$prefix/share/applications/org.example.kav.desktop"
grep -qx 'Exec=kav' "$desktop" || fail "the desktop entry does not start kav"
grep -qx 'Icon=kav' "$desktop" || fail "the desktop entry does not name the kav icon"
grep -qx 'Type=Application' "$desktop" || fail "the desktop entry is not an application"
grep -q '<launchable type="desktop-id">org.example.kav.desktop</launchable>' \
  "$prefix/share/metainfo/org.example.kav.metainfo.xml" || fail "the metainfo does not name the desktop entry"

# The version stands only in project(); every file that names it got it from there.
gzip -dc "$prefix/share/man/man1/kav-cli.1.gz" | sed -n 1p | grep -qF "\"kav $version\"" ||
  fail "kav-cli.1 does not name $version"
gzip -dc "$prefix/share/man/man1/kav.1.gz" | sed -n 1p | grep -qF "\"kav $version\"" || fail "kav.1 does not name $version"
for program in kav kav-cli; do
  gzip -dc "$prefix/share/doc/$program/changelog.gz" | sed -n 1p | grep -q "^kav ($version) " ||
    fail "the changelog of $program does not begin with $version"
done
grep -q "<release version=\"$version\" date=\"[0-9-]*\"/>" "$prefix/share/metainfo/org.example.kav.metainfo.xml" ||
  fail "the metainfo does not name $version"
if grep -rlI '@[A-Z][A-Z_]*@' "$prefix/share"; then fail "files above keep a placeholder"; fi

# A PNG's width and height stand big-endian in bytes 16 to 23.
for size in "${sizes[@]}"; do
  png="$prefix/share/icons/hicolor/${size}x${size}/apps/kav.png"
  read -r w h < <(od -An -tu1 -j16 -N8 "$png" |
    awk '{print $1*16777216 + $2*65536 + $3*256 + $4, $5*16777216 + $6*65536 + $7*256 + $8}')
  [ "$w" = "$size" ] && [ "$h" = "$size" ] || fail "the ${size}x${size} icon is ${w}x${h}"
done
grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/kav.svg" || fail "kav.svg is no SVG"

# Every long option of --help is in the manual page and both completions,
# and the completions offer none that --help lacks.
man_page=$(gzip -dc "$prefix/share/man/man1/kav-cli.1.gz" | sed 's/\\-/-/g')
gzip -dc "$prefix/share/man/man1/kav.1.gz" | head -1 | grep -q '^\.TH KAV 1' || fail "kav.1 is no manual page"
options=$("$prefix/bin/kav-cli" --help | grep -o -- '--[a-z][a-z-]*' | sort -u)
for option in $options; do
  grep -q -- "$option" <<<"$man_page" || fail "the manual page lacks $option"
  grep -q -- "$option" "$prefix/share/bash-completion/completions/kav-cli" || fail "bash completion lacks $option"
  grep -q -- "$option" "$prefix/share/zsh/vendor-completions/_kav-cli" || fail "zsh completion lacks $option"
done
for completion in share/bash-completion/completions/kav-cli share/zsh/vendor-completions/_kav-cli; do
  for option in $(grep -o -- '--[a-z][a-z-]*' "$prefix/$completion" | sort -u); do
    grep -qx -- "$option" <<<"$options" || fail "$completion offers $option, which kav-cli does not know"
  done
done
bash -n "$prefix/share/bash-completion/completions/kav-cli" || fail "the bash completion does not parse"

exit "$failed"
