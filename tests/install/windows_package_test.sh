#!/usr/bin/env bash
# The Windows installer and zip, as a Windows user meets them, under Wine in
# a fresh prefix: what msiinfo shows of the package; installing it; the
# installed kav-cli found through PATH in a new console and rewriting a tree
# as kav-cli does on Linux, -E included; the Start-menu shortcut; the same
# version installed again, a newer one over it; uninstalling, which leaves
# nothing of ours. Then the zip.
# Usage: tests/install/windows_package_test.sh BUILD_WIN LINUX_KAV_CLI
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(cd "$1" && pwd)
linux_cli=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")

version=$(sed -n 's/^project(kav VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "no version in project()"; exit 1; }
name=kav-$version-win64
msi=$build/$name.msi
zip=$build/$name.zip
stage=$build/package/$name

fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all
# No menu entries or file associations in the user's Linux desktop.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
cleanup() { wineserver -k 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

# --- What the package says of itself. (Under pipefail, a grep -q that stops
# reading early could fail the pipe: matches go to /dev/null instead.)
table() { msiinfo export "$msi" "$1" | tr -d '\r' | tail -n +4; }
property() { table Property | awk -F'\t' -v p="$1" '$1 == p { print $2 }'; }
[ "$(property ProductName)" = KAV ] || fail "ProductName: $(property ProductName)"
[ "$(property ProductVersion)" = "$version" ] || fail "ProductVersion: $(property ProductVersion)"
[ "$(property Manufacturer)" = Orvane ] || fail "Manufacturer: $(property Manufacturer)"
[ "$(property ALLUSERS)" = 1 ] || fail "not a per-machine package"
[ "$(property ARPPRODUCTICON)" = kav.ico ] || fail "no icon for Apps & Features"
upgrade_code=$(property UpgradeCode)
[ "$upgrade_code" = "{5A3C3F0E-6B1D-4B52-9B67-2F1A9C0D4E71}" ] || fail "UpgradeCode changed: $upgrade_code"
product_code=$(property ProductCode)
msiinfo suminfo "$msi" | grep -x "Template: x64;1033" >/dev/null || fail "not a 64-bit package"
table Directory | grep -P '^INSTALLDIR\tProgramFiles64Folder\tKAV$' >/dev/null || fail "not installed in Program Files\\KAV"
for file in kav.exe kav-cli.exe LICENSE.txt README.txt; do
  table File | cut -f3 | grep -x "$file" >/dev/null || fail "$file not in the package"
done
table Shortcut | grep -P '^KavShortcut\tProgramMenuFolder\tKAV\t\w+\t\[INSTALLDIR\]kav.exe\t.*\tPersonalFolder\t' >/dev/null \
  || fail "Start-menu shortcut: $(table Shortcut)"
table Environment | grep -P '^\w+\t=-\*PATH\t\[~\];\[INSTALLDIR\]\t' >/dev/null || fail "no system PATH entry"
table Upgrade | grep -P "^\\Q$upgrade_code\\E\t\t$version\t" >/dev/null || fail "older versions are not upgraded"

# kav-cli.exe's version resource (UTF-16 strings) and manifest.
strings -el -n 3 "$build/cli/kav-cli.exe" >"$work/resource"
for text in FileVersion ProductName FileDescription LegalCopyright "$version" "Copyright (c) 2026 The KAV developers"; do
  grep -qxF "$text" "$work/resource" || fail "kav-cli.exe's version resource has no '$text'"
done
grep -aq '<longPathAware[^>]*>true</longPathAware>' "$build/cli/kav-cli.exe" || fail "kav-cli.exe is not long-path aware"
grep -aq 'requestedExecutionLevel level="asInvoker"' "$build/cli/kav-cli.exe" || fail "kav-cli.exe asks to be raised"

# --- Installed under Wine.
wineboot --init >/dev/null 2>&1
wine_user=$(wine cmd /c echo %USERNAME% 2>/dev/null | tr -d '\r')
programs="$WINEPREFIX/drive_c/Program Files/KAV"
# All users' Start menu on Windows; Wine's msi puts a per-machine
# package's shortcuts in the installing user's.
shortcuts=("$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/KAV.lnk"
           "$WINEPREFIX/drive_c/users/$wine_user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/KAV.lnk")
shortcut() { for lnk in "${shortcuts[@]}"; do [ ! -f "$lnk" ] || echo "$lnk"; done; }
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
env_key='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
system_path() { wine reg query "$env_key" /v PATH 2>/dev/null | tr -d '\r' | sed -n 's/^ *PATH *REG_[A-Z_]* *//p'; }
path_before=$(system_path)
ours() { grep -o -i -F 'C:\Program Files\KAV' <<<"$1" | wc -l; }
uninstall_value() { wine reg query "$uninstall_key\\$1" /v "$2" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$2 *REG_[A-Z_]* *//p"; }
msiexec() { wine msiexec "$@" >/dev/null 2>&1; }
# What kav-cli --version prints in a new console, found through PATH; Wine's
# cmd does not always fail when it finds no such program.
console_version() { (cd "$work" && wine cmd /c kav-cli --version 2>/dev/null | tr -d '\r'); }
# A product code as Windows Installer writes it in registry key names.
packed() { python3 -c 'import sys; g = sys.argv[1].strip("{}").replace("-", ""); p = [g[0:8], g[8:12], g[12:16]] + [g[i:i + 2] for i in range(16, 32, 2)]; print("".join(x[::-1] for x in p))' "$1"; }
restart() { wineserver -k 2>/dev/null || true; wineserver -w; wineboot -r >/dev/null 2>&1; }

msiexec /i "$msi" /qn || fail "msiexec /i failed ($?)"
for file in kav.exe kav-cli.exe LICENSE.txt README.txt; do
  cmp "$stage/$file" "$programs/$file" || fail "$file not installed as packaged"
done
[ "$(uninstall_value "$product_code" DisplayName)" = KAV ] || fail "not in Apps & Features"
[ "$(uninstall_value "$product_code" DisplayVersion)" = "$version" ] || fail "Apps & Features shows another version"
[ "$(uninstall_value "$product_code" Publisher)" = Orvane ] || fail "Apps & Features shows no publisher"
uninstall_value "$product_code" UninstallString | grep -i "msiexec" >/dev/null || fail "Apps & Features cannot uninstall"
# The icon Apps & Features shows, kept by Windows Installer.
icon="$WINEPREFIX/drive_c/windows/Installer/$product_code/kav.ico"
cmp winui/kav.ico "$icon" || fail "no icon for Apps & Features"
# The product's registration, under its packed code, which the uninstall
# must take away again.
wine reg export HKLM "$work/installed.reg" /y >/dev/null 2>&1
iconv -f UTF-16 -t UTF-8 "$work/installed.reg" | grep -i -F "$(packed "$product_code")" >/dev/null || fail "no product registration"
path_installed=$(system_path)
[ "$(ours "$path_installed")" = 1 ] || fail "system PATH after install: $path_installed"
[ "${path_installed#"$path_before"}" != "$path_installed" ] || fail "PATH lost what it held: $path_installed"

# The shortcut leads to kav.exe and starts in the user's documents.
[ "$(shortcut | wc -l)" = 1 ] || fail "no Start-menu shortcut, or more than one"
python3 - "$(shortcut)" "$wine_user" <<'EOF' || fail "the shortcut does not lead to kav.exe in the user's documents"
import sys
data = open(sys.argv[1], 'rb').read()
texts = data.decode('latin-1') + data.decode('utf-16-le', 'replace') + data[1:].decode('utf-16-le', 'replace')
assert 'C:\\Program Files\\KAV\\kav.exe'.lower() in texts.lower(), 'target'
assert ('C:\\users\\%s\\Documents' % sys.argv[2]).lower() in texts.lower(), 'start folder'
EOF

# A new console after a restart finds kav-cli through PATH; its rewrite of a
# tree, literal and -E, is the Linux program's to the byte.
restart
[ "$(console_version)" = "kav-cli $version" ] || fail "kav-cli not found through PATH in a new console"
mkdir -p "$work/tree/sub"
printf 'a cat\r\nconcat CAT\rcat\n\x1atail cat' >"$work/tree/crlf.txt"
printf 'v1.2 v3.4\nкот cat 猫\n' >"$work/tree/sub/unicode.txt"
cp -a "$work/tree" "$work/linux"
cp -a "$work/tree" "$work/windows"
export XDG_STATE_HOME="$work/state"
run_both() {  # OPTION, then the pairs
  local option=$1
  shift
  "$linux_cli" --no-undo "$option" "$work/linux" -- "$@" >/dev/null
  wine cmd /c kav-cli --no-undo "$option" "Z:${work//\//\\}\\windows" -- "$@" >/dev/null || fail "kav-cli through PATH: $*"
}
run_both -w cat 'dög' кот котёнок
run_both -E '(?i)v(\d)\.(\d)' 'w$2.$1' '(\p{Cyrillic}+)' '[$1]'
diff -r "$work/linux" "$work/windows" || fail "kav-cli.exe rewrote the tree otherwise"
cmp -s "$work/tree/crlf.txt" "$work/windows/crlf.txt" && fail "nothing was rewritten"

# The same version again is refused (1638) or repairs; nothing is doubled.
msiexec /i "$msi" /qn && again=0 || again=$?
[ "$again" = 0 ] || [ "$again" = 1638 ] || fail "installing the same version again gave $again"
rebuilt="$work/same/$name.msi"
mkdir -p "$work/same"
cp -a "$stage" "$work/same/stage"
cp winui/kav.ico "$work/same/stage"
cmake -DVERSION="$version" -DSTAGE="$work/same/stage" -DWXS=data/windows/kav.wxs -DOUT="$rebuilt" \
  -P cmake/windows_msi.cmake >/dev/null
msiexec /i "$rebuilt" /qn && again=0 || again=$?
[ "$again" = 0 ] || [ "$again" = 1638 ] || fail "installing a rebuilt package of the same version gave $again"
[ "$(ours "$(system_path)")" = 1 ] || fail "system PATH after a second install: $(system_path)"

# A newer version replaces the older one in place.
newer=${version%.*}.$((${version##*.} + 1))
mkdir -p "$work/newer"
cp -a "$work/same/stage" "$work/newer/stage"
echo "the newer README" >"$work/newer/stage/README.txt"
cmake -DVERSION="$newer" -DSTAGE="$work/newer/stage" -DWXS=data/windows/kav.wxs -DOUT="$work/newer/new.msi" \
  -P cmake/windows_msi.cmake >/dev/null
newer_code=$(msiinfo export "$work/newer/new.msi" Property | tr -d "\r" | awk -F'\t' '$1 == "ProductCode" { print $2 }')
[ "$newer_code" != "$product_code" ] || fail "the newer version has the same ProductCode"
msiexec /i "$work/newer/new.msi" /qn || fail "installing $newer over $version failed"
cmp "$work/newer/stage/README.txt" "$programs/README.txt" || fail "the upgrade left the old files"
[ -z "$(uninstall_value "$product_code" DisplayName)" ] || fail "$version is still installed beside $newer"
[ "$(uninstall_value "$newer_code" DisplayVersion)" = "$newer" ] || fail "$newer is not in Apps & Features"
[ "$(ours "$(system_path)")" = 1 ] || fail "system PATH after the upgrade: $(system_path)"
[ -n "$(shortcut)" ] || fail "the upgrade lost the shortcut"

# Uninstalled, nothing of ours is left.
msiexec /x "$newer_code" /qn || fail "msiexec /x failed"
[ ! -e "$programs" ] || fail "left in Program Files: $(ls "$programs")"
[ -z "$(shortcut)" ] || fail "the shortcut is left"
[ -z "$(find "$WINEPREFIX/drive_c/windows/Installer" -name kav.ico)" ] || fail "the icon is left"
# No key or value in the registry names the product, its install folder or
# its maker.
packed=$(packed "$newer_code")
for hive in HKLM HKCU HKCR; do
  wine reg export "$hive" "$work/$hive.reg" /y >/dev/null 2>&1
  if iconv -f UTF-16 -t UTF-8 "$work/$hive.reg" | grep -i -F -e "${newer_code//[\{\}]/}" -e "$packed" -e 'Program Files\\KAV' -e Orvane; then
    fail "left in $hive"
  fi
done
[ -z "$(uninstall_value "$newer_code" DisplayName)" ] || fail "still in Apps & Features"
! wine reg query 'HKLM\Software\Orvane' >/dev/null 2>&1 || fail "registry key HKLM\\Software\\Orvane left"
# Wine's msi leaves the separator of the entry it removed (";;" at the end);
# Windows does not. Empty entries mean nothing in PATH.
path_after=$(system_path | sed 's/;;*/;/g; s/;$//')
[ "$path_after" = "$path_before" ] || fail "system PATH after uninstall: $(system_path) (was $path_before)"
restart
[ -z "$(console_version)" ] || fail "kav-cli is still found through PATH"

# --- The zip unpacks to the same programs, which run.
mkdir -p "$work/zip"
(cd "$work/zip" && cmake -E tar xf "$zip")
[ "$(cd "$work/zip" && find . -type f | sort | tr '\n' ' ')" = \
  "./$name/LICENSE.txt ./$name/README.txt ./$name/kav-cli.exe ./$name/kav.exe " ] || fail "zip holds: $(cd "$work/zip" && find .)"
cmp "$work/zip/$name/kav.exe" "$build/winui/kav.exe" || fail "the zip's kav.exe is not the one built"
[ "$(wine "$work/zip/$name/kav-cli.exe" --version | tr -d '\r')" = "kav-cli $version" ] || fail "the zip's kav-cli.exe does not run"
printf 'x1 y\n' >"$work/zipped.txt"
wine "$work/zip/$name/kav-cli.exe" -E --no-undo "$work/zipped.txt" '([a-z])(\d)' '$2$1' >/dev/null
[ "$(cat "$work/zipped.txt")" = "1x y" ] || fail "the zip's kav-cli.exe -E: $(cat "$work/zipped.txt")"
echo "Windows installer and zip passed under Wine."
