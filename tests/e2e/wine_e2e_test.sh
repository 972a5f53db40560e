#!/usr/bin/env bash
# End-to-end: kav.exe under Wine on a virtual X server, driven with mouse and
# keys. Run 1 types the directory, ticks options from the keyboard, starts
# with F5 and answers the confirmations (No, then Yes). The keys run answers
# one question after another with Enter, Esc, Y, N, Alt+Y, Alt+N and a close
# request against the button that has the focus. Run 2 turns confirmation
# off and answers the read-only prompt the same way. Run 3 is refused a
# close request and then stopped with the Stop button in the middle of a
# tree of files. Run 4, started with
# Ctrl+Return, rewrites a mixed tree that kav-cli rewrites on Linux too: the
# two must come out the same byte for byte, and kav-cli.exe --undo takes the
# window's run back. Run 5 is a preview (Shift+F5) closed with Esc, which
# changes nothing; run 6 is made with F5 and taken back with Alt+U and Enter;
# run 7, all or nothing, is stopped part way and leaves every file as it
# was. Then the about box and Esc, F1 and Ctrl+Q.
# Usage: wine_e2e_test.sh kav.exe kav-cli.exe linux-kav-cli
# (WINEPREFIX set to an initialised prefix; exit 77: the X tools are missing)
set -euo pipefail

kav_exe=$(realpath "$1")
kav_cli_exe=$(realpath "$2")
linux_cli=$(realpath "$3")
for tool in Xvfb xdotool xwd wine; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

. "$(dirname "$0")/x11_driver.sh"
. "$(dirname "$0")/wine_driver.sh"
e2e_setup
start_x
prepare_wine

# Waits until the files under $1 stop changing and no temporary file is left.
wait_tree_settled() {
  local before="" now deadline=$((SECONDS + E2E_TIMEOUT))
  while [ "$SECONDS" -lt "$deadline" ]; do
    # The temporary file may be renamed away between listing and reading.
    now=$(find "$1" -type f ! -name '_KAVTMP_.$$$' -exec md5sum {} + | sort)
    if [ "$now" = "$before" ] && ! find "$1" -name '_KAVTMP_.$$$' | grep -q .; then
      return 0
    fi
    before=$now
    sleep 1
  done
  die "the files under $1 kept changing"
}

start=$E2E_TMP/start
work=$E2E_TMP/work
expected=$E2E_TMP/expected
mkdir -p "$start" "$work/sub" "$expected"
printf 'cat\r\ndog\r\n' >"$start/KAV.TXT"   # the default pairs file
printf 'cat cat\r\ncat\r\n' >"$work/a.txt"
printf 'Cat cat\n' >"$work/sub/b.txt"
printf 'cat\n' >"$work/skip.dat"

export XDG_STATE_HOME=$E2E_TMP/state   # kav-cli's journal on Linux
cat >"$E2E_TMP/kav" <<EOF
#!/bin/sh
exec wine "$kav_exe"
EOF
chmod +x "$E2E_TMP/kav"
start_kav "$E2E_TMP/kav" "$start"

# Run 1. The directory box has the focus, its text selected. Tab order:
# directory, Select, pattern, Simulate, Case sensitive, Whole word,
# Subdirectories, Confirmation.
type_text "$(windows_path "$work")"
press Tab Tab
type_text "*.txt"
press Tab Tab space Tab Tab space   # Case sensitive, Subdirectories
press F5
# Subdirectories come first: b.txt has one case-sensitive match, then a.txt
# has three. Answers: b Yes; a No, Yes, Yes.
for key in y n y y; do
  wait_shown "Confirm replacement"
  answer "Confirm replacement" "$key"
done
printf 'Cat dog\n' >"$expected/b.txt"
printf 'cat dog\r\ndog\r\n' >"$expected/a.txt"
wait_file_equals "$work/a.txt" "$expected/a.txt"
wait_file_equals "$work/sub/b.txt" "$expected/b.txt"
wait_window_gone "Confirm replacement"
wait_tree_settled "$work"   # the run is over
[ "$(cat "$work/skip.dat")" = cat ] || die "skip.dat was touched"

# The keys run: one question per line of k.txt. Enter answers with the
# button that has the focus (a click or an access letter moves it there),
# Esc always answers No, and a close request answers as the close box does:
# this occurrence is replaced and the next is asked about. The focus starts
# on "&Yes", where run 1's last Y left it; Tab order: Yes, No, Abort, Yes
# always.
keys=$E2E_TMP/keys
mkdir -p "$keys"
for i in $(seq 1 15); do printf 'cat %s\r\n' "$i"; done >"$keys/k.txt"
click_client "$MAIN_WINDOW" 435 409 200 70
press End shift+Home
type_text "$(windows_path "$keys")"
press F5
confirm="Confirm replacement"
no_button="592 198 347 174"
wait_shown "$confirm"
answer "$confirm" Return                # 1 Yes
answer_click "$confirm" $no_button      # 2 No
answer "$confirm" Return                # 3 No: Enter after a click on No
answer "$confirm" Escape                # 4 No
answer "$confirm" y                     # 5 Yes
answer "$confirm" Return                # 6 Yes
answer "$confirm" alt+n                 # 7 No
answer "$confirm" Return                # 8 No
answer "$confirm" alt+y                 # 9 Yes
answer "$confirm" n                     # 10 No
wait_shown "$confirm"
press Tab Tab                           # to "Yes always"
answer_close "$confirm"                 # 11 closed: replaced, and asked on
wait_shown "$confirm"
press Tab Tab Tab                       # to "Abort"
answer "$confirm" Escape                # 12 No, with the focus on Abort
answer "$confirm" y                     # 13 Yes
wait_shown "$confirm"
press shift+Tab                         # to "Yes always"
answer "$confirm" Return                # 14 Yes always: 15 is not asked
for i in 1 5 6 9 11 13 14 15; do yes_lines[i]=1; done
for i in $(seq 1 15); do
  if [ -n "${yes_lines[i]:-}" ]; then printf 'dog %s\r\n' "$i"; else printf 'cat %s\r\n' "$i"; fi
done >"$expected/k.txt"
wait_file_equals "$keys/k.txt" "$expected/k.txt"
wait_window_gone "$confirm"
kill -0 "$KAV_PID" 2>/dev/null || die "the program ended after a close request to a question"

# Run 2: six read-only files; confirmation off (the directory box, then
# seven tabs to "Confirmation"). The files come in the order the system
# lists them, so what is checked is how many were processed.
readonly_files="ro1.txt ro2.txt ro3.txt ro4.txt ro5.txt ro6.txt"
for name in $readonly_files; do
  printf 'cat\n' >"$work/$name"
  chmod 444 "$work/$name"
done
click_client "$MAIN_WINDOW" 435 409 200 70
press End shift+Home
type_text "$(windows_path "$work")"
press Tab Tab Tab Tab Tab Tab Tab space
press F5
# The focus starts on the reuse box, which does not take Enter: Enter
# answers Yes. After a click on No, Enter answers No; a close request is No
# too. Then Y, and back on the box (Shift+Tab from Yes) a tick with N skips
# this file and every later one without asking.
prompt="File is ReadOnly or System"
wait_shown "$prompt"
answer "$prompt" Return                      # Yes
answer_click "$prompt" 399 142 199 120       # No
answer "$prompt" Return                      # No
answer_close_box "$prompt"                   # No
answer "$prompt" y                           # Yes
wait_shown "$prompt"
press shift+Tab
answer "$prompt" space
answer "$prompt" n                           # No, and the last file unasked
printf 'dog dog\r\ndog\r\n' >"$expected/a.txt"
wait_file_equals "$work/a.txt" "$expected/a.txt"
wait_window_gone "$prompt"
wait_tree_settled "$work"
processed=0
for name in $readonly_files; do
  case "$(cat "$work/$name")/$(stat -c %a "$work/$name")" in
    cat/444) ;;
    dog/*) processed=$((processed + 1)) ;;
    *) die "$name is neither skipped nor processed" ;;
  esac
done
[ "$processed" = 2 ] || die "$processed read-only files were processed, 2 were answered Yes"
cmp -s "$work/sub/b.txt" "$expected/b.txt" || die "b.txt changed in run 2"

# Run 3: Stop ends a run over many files. Every file is then either as it
# was or wholly rewritten, the one in hand untouched, and some are left.
long=$E2E_TMP/long
mkdir -p "$long"
# Fills $long with 1500 files of 40 lines, all as $expected/original.txt, and starts a
# run over them; returns once the run has rewritten one.
start_long_run() {
  local i line='the cat sat on the mat with another cat' deadline
  for i in $(seq -w 1 1500); do
    printf '%s\r\n%.0s' "$line" {1..40} >"$long/f$i.txt"
  done
  printf '%s\r\n%.0s' "$line" {1..40} >"$expected/original.txt"
  click_client "$MAIN_WINDOW" 435 409 200 70
  press End shift+Home
  type_text "$(windows_path "$long")"
  press F5
  deadline=$((SECONDS + E2E_TIMEOUT))
  until grep -lq dog "$long"/*.txt 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || die "the run over $long rewrote nothing"
    sleep 0.05
  done
}
start_long_run
sed 's/cat/dog/g' "$expected/original.txt" >"$expected/rewritten.txt"
# A close request to the main window during the run is refused as Quit is:
# the program goes on and the run with it.
before=$(grep -l dog "$long"/*.txt | wc -l)
click_close_box "$MAIN_WINDOW"
sleep 1
kill -0 "$KAV_PID" 2>/dev/null || die "a close request ended the program in the middle of a run"
[ "$(grep -l dog "$long"/*.txt | wc -l)" -gt "$before" ] || die "the run did not go on after a close request"
click_client "$MAIN_WINDOW" 435 409 105 20   # Stop
wait_tree_settled "$long"
rewritten=0
for file in "$long"/*.txt; do
  if cmp -s "$file" "$expected/rewritten.txt"; then
    rewritten=$((rewritten + 1))
  elif ! cmp -s "$file" "$expected/original.txt"; then
    die "$file is neither as it was nor rewritten"
  fi
done
[ "$rewritten" -gt 0 ] && [ "$rewritten" -lt 1500 ] ||
  die "Stop did not end the run part way ($rewritten of 1500 files rewritten)"
echo "run 3 stopped after $rewritten of 1500 files"

# Run 4: the same mixed tree rewritten by the window under Wine and by
# kav-cli on Linux (case-sensitive, as ticked in run 1; every file of the
# tree is a *.txt one).
tree=$E2E_TMP/tree
mkdir -p "$tree/sub/deeper" "$tree/Ünïcødé"
printf 'a cat\r\nconcat CAT\rcat\n\x1atail cat' >"$tree/crlf.txt"
{ printf 'x%.0s' {1..40000}; printf ' cat\r\n'; } >"$tree/sub/long.TXT"   # a line beyond 32 KiB
printf 'the Cat sat\nno line end: cat' >"$tree/sub/deeper/a.txt"
printf 'кот cat 猫\n' >"$tree/Ünïcødé/ünï.txt"
printf 'nothing here\n' >"$tree/sub/quiet.txt"
cp -a "$tree" "$E2E_TMP/linux"
cp -a "$tree" "$E2E_TMP/windows"
"$linux_cli" -R "$E2E_TMP/linux" cat dog >/dev/null
click_client "$MAIN_WINDOW" 435 409 200 70
press End shift+Home
type_text "$(windows_path "$E2E_TMP/windows")"
press ctrl+Return
deadline=$((SECONDS + E2E_TIMEOUT))
until diff -r "$E2E_TMP/linux" "$E2E_TMP/windows" >/dev/null; do
  [ "$SECONDS" -lt "$deadline" ] || { diff -r "$E2E_TMP/linux" "$E2E_TMP/windows" >&2 || true; die "the window's run differs from kav-cli's"; }
  sleep 0.2
done
wait_tree_settled "$E2E_TMP/windows"
diff -r "$E2E_TMP/linux" "$E2E_TMP/windows"

# kav-cli.exe takes the window's last run back, asked in the run's folder.
(cd "$E2E_TMP/windows" && wine "$kav_cli_exe" --undo >/dev/null)
diff -r "$tree" "$E2E_TMP/windows" || die "kav-cli --undo did not take back the window's run"

# Run 5: Shift+F5 shows the preview of the same run; Esc closes it and no
# file changes.
click_client "$MAIN_WINDOW" 435 409 200 70   # the directory box has the focus
press shift+F5
wait_shown "Preview"
answer "Preview" Escape
wait_window_gone "Preview"
diff -r "$tree" "$E2E_TMP/windows" || die "the preview changed the tree"

# Run 6: F5 makes the run; Alt+U asks to take it back, Enter answers Yes,
# and every file is as before the run.
press F5
deadline=$((SECONDS + E2E_TIMEOUT))
until diff -r "$E2E_TMP/linux" "$E2E_TMP/windows" >/dev/null; do
  [ "$SECONDS" -lt "$deadline" ] || die "run 6 did not rewrite the tree"
  sleep 0.2
done
wait_tree_settled "$E2E_TMP/windows"
# Undo becomes available once the run has ended: until then Alt+U does nothing.
deadline=$((SECONDS + E2E_TIMEOUT))
until xdotool search --onlyvisible --name '^KAV$' >/dev/null 2>&1; do
  [ "$SECONDS" -lt "$deadline" ] || die "Alt+U asked nothing"
  press alt+u
  sleep 1
done
answer "KAV" Return
wait_window_gone "KAV"
deadline=$((SECONDS + E2E_TIMEOUT))
until diff -r "$tree" "$E2E_TMP/windows" >/dev/null; do
  if [ "$SECONDS" -ge "$deadline" ]; then
    diff -r "$tree" "$E2E_TMP/windows" >&2 || true
    die "Undo did not restore every file"
  fi
  sleep 0.2
done

# Run 7: "All or nothing" ticked, a run over many files is stopped part way:
# the files it replaced are put back, and the tree is as before.
click_client "$MAIN_WINDOW" 435 409 340 132   # All or nothing
start_long_run
click_client "$MAIN_WINDOW" 435 409 105 20   # Stop
deadline=$((SECONDS + E2E_TIMEOUT))
while grep -lq dog "$long"/*.txt 2>/dev/null; do
  [ "$SECONDS" -lt "$deadline" ] || die "the stopped all-or-nothing run left files replaced"
  sleep 0.2
done
wait_tree_settled "$long"
for file in "$long"/*.txt; do
  cmp -s "$file" "$expected/original.txt" || die "$file is not as it was before the all-or-nothing run"
done

# The about box has no cancel button: Esc leaves it open, also from its
# usage text; OK closes it. F1 shows it too.
click_client "$MAIN_WINDOW" 435 409 185 20   # Help
about=$(wait_window "About")
click_client "$about" 360 399 100 200
press Escape
sleep 0.5
[ -n "$(xdotool search --onlyvisible --name '^About$' 2>/dev/null)" ] || die "Esc closed the about box"
click_client "$about" 360 399 306 376        # OK
wait_window_gone "About"
click_client "$MAIN_WINDOW" 435 409 200 70
press F1
wait_shown "About"
answer "About" Return
wait_window_gone "About"

press ctrl+q                                 # Quit
wait_kav_exit || die "the program ended with status $?"
echo "Windows end-to-end test passed."
