#!/usr/bin/env bash
# End-to-end: the program on a virtual X server, driven with mouse and keys.
# Run 1 types the directory, ticks options from the keyboard, clicks Start and
# answers each confirmation with Y or N. Run 2 turns confirmation off by key,
# meets two read-only files and skips both through the Yes/No/Abort prompt
# with its reuse box ticked. Run 3 is a preview (Shift+F5) closed with Esc,
# which leaves every file as it was. Run 4 is an all-or-nothing run stopped
# by Abort in the confirmation, which leaves the tree as before. Run 5 is
# started with F5 and taken back with Alt+U and Enter, which restores every
# file; kav-cli --runs lists the window's runs. Then Quit ends the program.
# Usage: e2e_test.sh path/to/kav path/to/kav-cli  (exit 77: the X tools are missing)
set -euo pipefail

kav=$(realpath "$1")
kav_cli=$(realpath "$2")
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

. "$(dirname "$0")/x11_driver.sh"
e2e_setup
start_x
export XDG_STATE_HOME=$E2E_TMP/state   # the journal of runs, the window's and kav-cli's

start=$E2E_TMP/start
work=$E2E_TMP/work
expected=$E2E_TMP/expected
mkdir -p "$start" "$work/sub" "$expected"
printf 'cat\r\ndog\r\n' > "$start/KAV.TXT"       # the default pairs file
printf 'cat cat\r\ncat\r\n' > "$work/a.txt"
printf 'Cat cat\n' > "$work/sub/b.txt"
printf 'cat\n' > "$work/skip.dat"

start_kav "$kav" "$start"

# The main window (client area 435 x 409): the directory box has the focus.
# Tab order: directory, Select, pattern, Simulate, Case sensitive, Whole
# word, Subdirectories, Confirmation.
press ctrl+a
type_text "$work"
press Tab Tab ctrl+a
type_text "*.txt"
press Tab Tab space Tab Tab space            # Case sensitive, Subdirectories
click_at "$MAIN_WINDOW" 40 20                # Start

# Subdirectories come first: b.txt has one case-sensitive match, then
# a.txt has three. Answers: b Y; a N, Y, Y.
dialog=none
for answer in y n y y; do
  dialog=$(wait_window "Confirm replacement" "$dialog")
  press "$answer"
done
printf 'Cat dog\n' > "$expected/b.txt"
printf 'cat dog\r\ndog\r\n' > "$expected/a.txt"
printf 'cat\n' > "$expected/skip.dat"
wait_file_equals "$work/a.txt" "$expected/a.txt"
wait_file_equals "$work/sub/b.txt" "$expected/b.txt"
wait_window_gone "Confirm replacement"
cmp -s "$work/skip.dat" "$expected/skip.dat" || die "skip.dat was touched"

# Run 2: two read-only files; confirmation off (directory box, then seven
# tabs to "Confirmation").
for name in ro1.txt ro2.txt; do
  printf 'cat\n' > "$work/$name"
  chmod 444 "$work/$name"
done
click_at "$MAIN_WINDOW" 200 70
press Tab Tab Tab Tab Tab Tab Tab space
click_at "$MAIN_WINDOW" 40 20                # Start
# The focus starts on the reuse box: tick it, then N skips this file and
# every later read-only file of the run without asking.
wait_window "File is ReadOnly or System" >/dev/null
press space n
printf 'dog dog\r\ndog\r\n' > "$expected/a.txt"
wait_file_equals "$work/a.txt" "$expected/a.txt"
wait_window_gone "File is ReadOnly or System"
for name in ro1.txt ro2.txt; do
  [ "$(cat "$work/$name")" = cat ] || die "$name was rewritten"
  [ ! -w "$work/$name" ] || [ "$(stat -c %a "$work/$name")" = 444 ] || die "$name lost its read-only bit"
done
cmp -s "$work/sub/b.txt" "$expected/b.txt" || die "b.txt changed in run 2"
[ -z "$(xdotool search --onlyvisible --name '^Confirm replacement$' 2>/dev/null)" ] ||
  die "run 2 asked for confirmation"
find "$work" -name '_KAVTMP_.$$$' | grep -q . && die "a temporary file was left"

# Run 3: Shift+F5 shows the preview of a run; Esc closes it, nothing changes.
chmod u+w "$work"/ro1.txt "$work"/ro2.txt
rm "$work"/ro1.txt "$work"/ro2.txt
printf 'a cat\r\n' > "$work/c.txt"
printf 'cat\n' > "$work/d.txt"
cp -a "$work" "$E2E_TMP/before"
click_at "$MAIN_WINDOW" 200 70               # the directory box has the focus
press shift+F5
dialog=$(wait_window "Preview")
press Escape
wait_window_gone "Preview"
diff -r "$E2E_TMP/before" "$work" >/dev/null || die "the preview changed the tree"

# Run 4: "All or nothing" and "Confirmation" ticked; Yes to the first
# replacement (one file), then Abort (the other): the file replaced is put back.
click_at "$MAIN_WINDOW" 334 132              # All or nothing
click_at "$MAIN_WINDOW" 318 112              # Confirmation
click_at "$MAIN_WINDOW" 40 20                # Start
dialog=$(wait_window "Confirm replacement")
press y
dialog=$(wait_window "Confirm replacement" "$dialog")
click_at "$dialog" 449 174                   # Abort
wait_window_gone "Confirm replacement"
sleep 0.5
diff -r "$E2E_TMP/before" "$work" >/dev/null || die "the stopped all-or-nothing run left changes"

# Run 5: Confirmation off again; F5 makes the run, Alt+U asks to take it
# back and Enter answers Yes: every file is as before the run.
click_at "$MAIN_WINDOW" 318 112              # Confirmation
click_at "$MAIN_WINDOW" 200 70               # the directory box has the focus
press F5
printf 'a dog\r\n' > "$expected/c.txt"
printf 'dog\n' > "$expected/d.txt"
wait_file_equals "$work/c.txt" "$expected/c.txt"
wait_file_equals "$work/d.txt" "$expected/d.txt"
sleep 0.5                                    # the run has ended: Undo is available
"$kav_cli" --runs | grep -qF "$work  'cat' -> 'dog'" || die "kav-cli --runs does not list the window's run"
press alt+u
wait_window "KAV" >/dev/null
press Return
wait_window_gone "KAV"
wait_file_equals "$work/c.txt" "$E2E_TMP/before/c.txt"
diff -r "$E2E_TMP/before" "$work" >/dev/null || die "Undo did not restore every file"

click_at "$MAIN_WINDOW" 250 20               # Quit
wait_kav_exit || die "the program ended with status $?"
echo "End-to-end test passed."
