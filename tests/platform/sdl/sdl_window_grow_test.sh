#!/usr/bin/env bash
# The real window on a screen without a window manager (Xvfb at 1280x1024): the text console at
# scale 2 (1280x800) opens centred, F2 grows it to the graphics screen (1280x960), and the grown
# window must lie whole on the screen, the typed line and the TERM MODE button at its bottom
# included; ESC and ESC again end the program.
#
# usage: sdl_window_grow_test.sh XJCLIENT
# Exit status 0 passed, 1 failed, 77 skipped (Xvfb or xdotool missing).
set -uo pipefail

readonly kScreenWidth=1280 kScreenHeight=1024

xjclient=$(realpath "${1:?usage: sdl_window_grow_test.sh XJCLIENT}")
# shellcheck source=../../support/window_test.sh
. "$(dirname "$(realpath "$0")")/../../support/window_test.sh"
use_sdl_leak_suppressions
require_tools Xvfb xdotool
enter_work_dir
start_xvfb "${kScreenWidth}x${kScreenHeight}"

# Client mode finds its piece images beside the program.
"$xjclient" --line exec:cat --scale 2 >window.out 2>window.err &
app_pid=$!
window=""
find_window() { window=$(xdotool search --onlyvisible --name '^xjclient$' 2>/dev/null | head -1); [ -n "$window" ]; }
retry 100 find_window || fail "no window appeared: $(cat window.err)"

# "X Y WIDTH HEIGHT" of the window on the screen.
geometry() {
  xdotool getwindowgeometry "$window" |
    awk '/Position:/ {split($2, p, ","); x = p[1]; y = p[2]} /Geometry:/ {split($2, s, "x"); print x, y, s[1], s[2]}'
}
read -r x y width height <<<"$(geometry)"
[ "${width}x${height}" = "1280x800" ] || fail "the window opened at ${width}x${height}, not 1280x800"

xdotool windowfocus --sync "$window"
xdotool key F2
grown() { read -r x y width height <<<"$(geometry)"; [ "$height" = 960 ]; }
retry 100 grown || fail "F2 did not grow the window to the graphics screen: ${width}x${height}"
# The window's own move follows its growth: give it the time an X round trip takes.
whole() {
  read -r x y width height <<<"$(geometry)"
  [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + width)) -le $kScreenWidth ] &&
    [ $((y + height)) -le $kScreenHeight ]
}
retry 20 whole ||
  fail "the grown window is ${width}x${height} at ($x, $y): $((y + height - kScreenHeight)) rows below the screen"

xdotool key Escape
sleep 0.3
xdotool key Escape
expect_clean_end "ESC twice"
echo "passed: grown at F2 to ${width}x${height}, whole on the ${kScreenWidth}x${kScreenHeight} screen at ($x, $y)"
