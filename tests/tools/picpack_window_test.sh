#!/usr/bin/env bash
# picpack in a real window under Xvfb: the preview, with the whole data file already written, stays
# until a key is pressed, and the key ends the tool with status 0; with --no-wait it ends at once.
#
# usage: picpack_window_test.sh PICPACK GLYPH_SOURCE
# Exit status 0 passed, 1 failed, 77 skipped (Xvfb or xdotool missing).
set -uo pipefail

readonly kSkip=77
readonly kDataBytes=$((14 * 706))

picpack=$(realpath "${1:?usage: picpack_window_test.sh PICPACK GLYPH_SOURCE}")
source=$(realpath "${2:?usage: picpack_window_test.sh PICPACK GLYPH_SOURCE}")
here=$(dirname "$(realpath "$0")")
# A sanitizer build reports what SDL's system libraries keep until exit; those are not ours.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/../platform/sdl_lsan.supp:print_suppressions=0"

for tool in Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed" >&2
    exit $kSkip
  fi
done

work=$(mktemp -d)
xvfb_pid=""
tool_pid=""
cleanup() {
  if [ -n "$tool_pid" ]; then
    kill "$tool_pid" 2>/dev/null
    wait "$tool_pid" 2>/dev/null
  fi
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# Waits up to $1 tenths of a second for the command after it to succeed.
retry() {
  local tenths=$1
  shift
  for ((i = 0; i < tenths; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

cd "$work" || exit 1
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>display.txt 2>xvfb.err &
xvfb_pid=$!
retry 100 test -s display.txt || fail "Xvfb did not start: $(cat xvfb.err)"
export DISPLAY=":$(head -1 display.txt)"

"$picpack" "$source" wait.dat >wait.out 2>wait.err &
tool_pid=$!
window=""
find_window() { window=$(xdotool search --onlyvisible --name '^picpack$' 2>/dev/null | head -1); [ -n "$window" ]; }
retry 200 find_window || fail "no picpack window: $(cat wait.err)"
data_complete() { [ "$(stat -c %s wait.dat 2>/dev/null)" = "$kDataBytes" ]; }
retry 100 data_complete || fail "the data file is not complete while the preview is shown"
sleep 1
kill -0 "$tool_pid" 2>/dev/null || fail "picpack ended without a key"
xdotool windowfocus --sync "$window"
xdotool key space
retry 100 eval '! kill -0 "$tool_pid" 2>/dev/null' || fail "picpack did not end after a key"
wait "$tool_pid"
status=$?
tool_pid=""
[ $status -eq 0 ] || fail "picpack ended with status $status: $(cat wait.err)"
[ -s wait.out ] && fail "picpack printed: $(cat wait.out)"

timeout 60 "$picpack" --no-wait "$source" nowait.dat >nowait.out 2>nowait.err
status=$?
[ $status -eq 0 ] || fail "picpack --no-wait ended with status $status: $(cat nowait.err)"
cmp -s wait.dat nowait.dat || fail "the two runs wrote different data files"
echo "passed"
