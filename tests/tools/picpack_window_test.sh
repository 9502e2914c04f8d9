#!/usr/bin/env bash
# picpack in a real window under Xvfb: the preview, with the whole data file already written, stays
# until a key is pressed, and the key ends the tool with status 0; with --no-wait it ends at once.
#
# usage: picpack_window_test.sh PICPACK GLYPH_SOURCE
# Exit status 0 passed, 1 failed, 77 skipped (Xvfb or xdotool missing).
set -uo pipefail

readonly kDataBytes=$((14 * 706))

picpack=$(realpath "${1:?usage: picpack_window_test.sh PICPACK GLYPH_SOURCE}")
source=$(realpath "${2:?usage: picpack_window_test.sh PICPACK GLYPH_SOURCE}")
# shellcheck source=../support/window_test.sh
. "$(dirname "$(realpath "$0")")/../support/window_test.sh"
use_sdl_leak_suppressions
require_tools Xvfb xdotool
enter_work_dir
start_xvfb

"$picpack" "$source" wait.dat >wait.out 2>wait.err &
app_pid=$!
window=""
find_window() { window=$(xdotool search --onlyvisible --name '^picpack$' 2>/dev/null | head -1); [ -n "$window" ]; }
retry 200 find_window || fail "no picpack window: $(cat wait.err)"
data_complete() { [ "$(stat -c %s wait.dat 2>/dev/null)" = "$kDataBytes" ]; }
retry 100 data_complete || fail "the data file is not complete while the preview is shown"
sleep 1
kill -0 "$app_pid" 2>/dev/null || fail "picpack ended without a key"
xdotool windowfocus --sync "$window"
xdotool key space
retry 100 eval '! kill -0 "$app_pid" 2>/dev/null' || fail "picpack did not end after a key"
wait "$app_pid"
status=$?
app_pid=""
[ $status -eq 0 ] || fail "picpack ended with status $status: $(cat wait.err)"
[ -s wait.out ] && fail "picpack printed: $(cat wait.out)"

timeout 60 "$picpack" --no-wait "$source" nowait.dat >nowait.out 2>nowait.err
status=$?
[ $status -eq 0 ] || fail "picpack --no-wait ended with status $status: $(cat nowait.err)"
cmp -s wait.dat nowait.dat || fail "the two runs wrote different data files"
echo "passed"
