#!/usr/bin/env bash
# The programs' modules are loaded only by the runs that use them: xjclient and picpack need none of
# the window's, TLS's or PNG's libraries to start; a headless run maps none of them until it writes
# a picture (then only the PNG module) or opens a tls: line (then only the TLS module); a window,
# on SDL's dummy driver (no display server needed), loads the window's module and SDL2 with it. A
# program without its modules beside it says which one it could not load, and ends without a crash.
#
# usage: modules_test.sh XJCLIENT PICPACK
set -uo pipefail
xjclient=$(realpath "${1:?usage: modules_test.sh XJCLIENT PICPACK}")
picpack=$(realpath "${2:?usage: modules_test.sh XJCLIENT PICPACK}")
# shellcheck source=../support/window_test.sh
. "$(dirname "$(realpath "$0")")/../support/window_test.sh"
use_sdl_leak_suppressions
enter_work_dir

# What each module brings, as the names of the files mapped.
readonly kWindow='xjclient-window\.so|libSDL2|libX11|libpulse|libwayland'
readonly kTls='xjclient-tls\.so|libssl|libcrypto'
readonly kPng='xjclient-png\.so|libpng'

for program in "$xjclient" "$picpack"; do
  needed=$(LD_TRACE_LOADED_OBJECTS=1 "$program")
  grep -qE "$kWindow|$kTls|$kPng" <<<"$needed" &&
    fail "$(basename "$program") needs a module's libraries to start: $needed"
done

# A headless run fed its script through a pipe, so that its maps are read at known points.
mkfifo script
"$xjclient" --headless --script script --line exec:cat >headless.out 2>headless.err &
app_pid=$!
exec 3>script
maps() { cat "/proc/$app_pid/maps" 2>/dev/null; }
echo "screen started.txt" >&3
retry 100 test -s started.txt || fail "the headless run did not start: $(cat headless.err)"
maps=$(maps)
[ -n "$maps" ] || fail "the headless run ended early: $(cat headless.err)"
for brought in "$kWindow" "$kTls" "$kPng"; do
  grep -qE "$brought" <<<"$maps" && fail "a headless run maps what it does not use: $brought"
done
echo "png shot.png" >&3
retry 100 test -s shot.png || fail "the headless run wrote no picture: $(cat headless.err)"
maps=$(maps)
grep -q 'xjclient-png\.so' <<<"$maps" || fail "a picture written does not load the PNG module"
grep -q 'libpng' <<<"$maps" || fail "a picture written does not load libpng"
grep -qE "$kWindow|$kTls" <<<"$maps" && fail "a picture written loads more than the PNG module"
echo "key ESC" >&3
exec 3>&-
wait "$app_pid" || fail "the headless run ended with status $?: $(cat headless.err)"
app_pid=""

# A tls: line to a server that takes the connection and never answers: the program waits for the
# handshake, with the TLS module loaded.
python3 -c '
import socket, sys, time
server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen()
print(server.getsockname()[1], flush=True)
connection = server.accept()
time.sleep(20)' >port.txt &
listener_pid=$!
retry 100 test -s port.txt || fail "the listener did not start"
"$xjclient" --headless --line "tls:127.0.0.1:$(cat port.txt)" >tls.out 2>tls.err &
app_pid=$!
retry 100 sh -c "grep -q 'xjclient-tls\.so' /proc/$app_pid/maps" ||
  fail "a tls: line does not load the TLS module: $(cat tls.err)"
maps=$(maps)
kill "$listener_pid" 2>/dev/null
grep -q 'libssl' <<<"$maps" || fail "a tls: line does not load OpenSSL"
grep -qE "$kWindow|$kPng" <<<"$maps" && fail "a tls: line loads more than the TLS module"
kill "$app_pid" 2>/dev/null
wait "$app_pid" 2>/dev/null
app_pid=""

SDL_VIDEODRIVER=dummy "$xjclient" --line exec:cat >window.out 2>window.err &
app_pid=$!
retry 100 sh -c "grep -q 'libSDL2' /proc/$app_pid/maps" ||
  fail "a window run does not load SDL2: $(cat window.err)"
grep -q 'xjclient-window\.so' "/proc/$app_pid/maps" ||
  fail "a window run loads SDL2 without the window's module"
kill "$app_pid" 2>/dev/null
wait "$app_pid" 2>/dev/null
app_pid=""

# The program alone, without its modules: each use says which module it needs and why it could not
# be loaded, and the run ends with a failure, not a signal.
mkdir alone
cp "$xjclient" alone/xjclient
printf 'png alone.png\nkey ESC\n' >png.script
cases=(
  "SDL_VIDEODRIVER=dummy alone/xjclient --line exec:cat|the window needs xjclient-window.so, which could not be loaded: "
  "alone/xjclient --headless --script png.script --line exec:cat|cannot write alone.png: PNG files need xjclient-png.so, which could not be loaded: "
  "alone/xjclient --headless --line tls:127.0.0.1:1|over TLS: TLS needs xjclient-tls.so, which could not be loaded: "
)
for case in "${cases[@]}"; do
  command=${case%%|*} said=${case#*|}
  env -u DISPLAY -u WAYLAND_DISPLAY sh -c "$command" </dev/null >alone.out 2>alone.err
  status=$?
  [ $status -ge 1 ] && [ $status -lt 128 ] || fail "$command ended with status $status"
  grep -qF "$said" alone.err || fail "$command said: $(cat alone.err)"
  grep -qF 'cannot open shared object file' alone.err || fail "$command gave no reason: $(cat alone.err)"
done
exit 0
