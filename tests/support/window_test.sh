# What the real-window tests share, sourced by each: skipping when a tool is missing, a work folder
# and an Xvfb display of their own, waiting, failing with the files kept, and cleaning up the program
# under test before its display.
#
# A test sets `app_pid` to the program it started (and empties it once it has waited for it).

readonly kSkip=77
work=""
xvfb_pid=""
app_pid=""
keep=0

# Skips the test (status 77) unless every named tool is installed.
require_tools() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "skipped: $tool is not installed" >&2
      exit $kSkip
    fi
  done
}

# A sanitizer build reports what SDL's system libraries keep until exit; those are not ours.
use_sdl_leak_suppressions() {
  local here
  here=$(dirname "$(realpath "${BASH_SOURCE[0]}")")
  export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/../platform/sdl/sdl_lsan.supp:print_suppressions=0"
}

cleanup() {
  # The program first: it ends cleanly only while its display is still there.
  if [ -n "$app_pid" ]; then
    kill "$app_pid" 2>/dev/null
    wait "$app_pid" 2>/dev/null
  fi
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  [ -n "$work" ] || return
  if [ $keep -eq 0 ]; then rm -rf "$work"; else echo "files kept in $work" >&2; fi
}

fail() {
  echo "FAILED: $*" >&2
  keep=1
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

# Makes the work folder, the current one from now on, removed at exit unless a check failed.
enter_work_dir() {
  work=$(mktemp -d)
  trap cleanup EXIT
  cd "$work" || exit 1
}

# A display of our own, of $1 (WIDTHxHEIGHT, 1600x1200 when not given): Xvfb picks a free number
# and writes it to descriptor 3.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 "${1:-1600x1200}x24" -nolisten tcp 3>display.txt 2>xvfb.err &
  xvfb_pid=$!
  retry 100 test -s display.txt || fail "Xvfb did not start: $(cat xvfb.err)"
  export DISPLAY=":$(head -1 display.txt)"
}

# Waits up to five seconds for the program in $app_pid to end after $1 (what was done to end it),
# and fails unless it ended with status 0.
expect_clean_end() {
  local status
  for ((i = 0; i < 50; i++)); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$app_pid" 2>/dev/null && fail "$1 did not end the program"
  wait "$app_pid"
  status=$?
  app_pid=""
  [ $status -eq 0 ] || fail "the program ended with status $status: $(cat window.err)"
}
