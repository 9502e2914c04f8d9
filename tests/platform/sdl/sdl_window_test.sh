#!/usr/bin/env bash
# The real window: xjclient in terminal mode under Xvfb, typed into with xdotool, its window
# captured and compared pixel for pixel against the headless rendering of the same keys. The
# window must show the same picture (scaled 2x), with the cursor blinking at the right cell.
#
# usage: sdl_window_test.sh XJCLIENT
# Exit status 0 passed, 1 failed, 77 skipped (Xvfb, xdotool, xwd or ImageMagick missing).
set -uo pipefail

readonly kScale=2
# The keys, as the headless script writes them and as xdotool types them. ASCII only: for other
# characters xdotool maps a spare key for a moment, and a busy client may read the key after the
# mapping has gone (the unit tests cover UTF-8 text). After the last key the command line holds
# "abc" and an echoed TAB, so the cursor waits at column 5 of row 25.
readonly kTyped="Hello, World! 123 [x] {y} ~"
readonly kCursorColumn=5 kCursorRow=25

xjclient=$(realpath "${1:?usage: sdl_window_test.sh XJCLIENT}")
# shellcheck source=../../support/window_test.sh
. "$(dirname "$(realpath "$0")")/../../support/window_test.sh"
use_sdl_leak_suppressions
require_tools Xvfb xdotool xwd convert compare
enter_work_dir

# The reference: the same keys in the headless host.
cat >keys.script <<EOF
type $kTyped
key ENTER
type abcx
key BACKSPACE
key TAB
key F5
key LEFT
idle 300
png reference.png
key ESC
EOF
"$xjclient" --headless --script keys.script --line exec:cat >headless.out 2>headless.err ||
  fail "the headless run ended with status $?: $(cat headless.err)"
[ -s reference.png ] || fail "the headless run wrote no reference.png"
convert reference.png -sample $((kScale * 100))% reference_scaled.png

start_xvfb

"$xjclient" --line exec:cat --scale $kScale >window.out 2>window.err &
app_pid=$!
window=""
find_window() { window=$(xdotool search --onlyvisible --name '^xjclient$' 2>/dev/null | head -1); [ -n "$window" ]; }
retry 100 find_window || fail "no window appeared: $(cat window.err)"

size=$(xdotool getwindowgeometry "$window" | awk '/Geometry:/ {print $2}')
[ "$size" = "$((640 * kScale))x$((400 * kScale))" ] ||
  fail "the window is $size, not the text console at scale $kScale"

xdotool windowfocus --sync "$window"
xdotool type --delay 20 "$kTyped"
xdotool key Return
xdotool type --delay 20 abcx
xdotool key BackSpace Tab F5 Left

# Differences between a capture and the scaled reference: the count of pixels and their bounding
# box. The cursor, drawn as the two underline rows of its cell, is the only difference allowed.
readonly cursor_box="$((8 * kScale))x$((2 * kScale))+$(((kCursorColumn - 1) * 8 * kScale))+$((((kCursorRow - 1) * 16 + 13) * kScale))"
seen_plain=0
seen_cursor=0
last=""
compare_capture() {
  xwd -id "$window" -silent >capture.xwd 2>/dev/null || return 1
  convert xwd:capture.xwd capture.png || return 1
  local count box
  count=$(compare -metric AE capture.png reference_scaled.png null: 2>&1)
  box=$(convert capture.png reference_scaled.png -compose difference -composite -threshold 0 \
    -format '%@' info: 2>/dev/null)
  last="$count pixels differ, within $box"
  if [ "$count" = 0 ]; then
    seen_plain=1
  elif [ "$count" = $((16 * kScale * kScale)) ] && [ "$box" = "$cursor_box" ]; then
    seen_cursor=1
  else
    cp capture.png mismatch.png
  fi
  [ $seen_plain = 1 ] && [ $seen_cursor = 1 ]
}
# The echo comes back through cat and the cursor blinks about four times a second: both phases
# must show up within a few seconds.
retry 100 compare_capture ||
  fail "the window never showed both cursor phases over the reference (last: $last; cursor off seen $seen_plain, on seen $seen_cursor, cursor cell $cursor_box)"

# Alt+Enter asks for full screen, which no window manager carries out here: the window keeps its
# size while SDL takes the screen's, and the picture must stay whole and in place in the window as
# it really is; and so again once back.
for phase in "full screen" "back from full screen"; do
  xdotool key alt+Return
  seen_plain=0
  seen_cursor=0
  retry 100 compare_capture ||
    fail "$phase: the window does not show the picture whole and in place (last: $last)"
done

# Ctrl+G types a BEL: the bell rings (silently where there is no sound card, and without a word
# on standard error).
xdotool key ctrl+g
sleep 0.3
xdotool key Escape
expect_clean_end ESC
[ -s window.err ] && fail "the program wrote to standard error: $(cat window.err)"

# A scale larger than the screen (1600x1200) is brought down to the largest that fits, and said.
"$xjclient" --line exec:cat --scale 8 >window.out 2>window.err &
app_pid=$!
retry 100 find_window || fail "no window appeared at --scale 8: $(cat window.err)"
size=$(xdotool getwindowgeometry "$window" | awk '/Geometry:/ {print $2}')
[ "$size" = "1280x800" ] || fail "at --scale 8 the window is $size, not the text console at scale 2"
xdotool windowfocus --sync "$window"
xdotool key Escape
wait "$app_pid"
app_pid=""
[ "$(cat window.err)" = "xjclient: --scale 8 does not fit the screen (1600x1200); the window is at scale 2" ] ||
  fail "at --scale 8 standard error says: $(cat window.err)"

echo "passed: the window matches the headless rendering at scale $kScale, cursor at ($kCursorColumn, $kCursorRow), in and out of full screen"
