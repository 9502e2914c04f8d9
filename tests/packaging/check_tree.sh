#!/usr/bin/env bash
# An installed tree (a --prefix, or /usr of an unpacked package) holds every file where it belongs,
# and works from another folder: xjclient --practice starts the qsrv beside it, and F2 finds the
# data files in ../share/xjclient and enters client mode.
# Usage: check_tree.sh PREFIX VERSION
set -uo pipefail
prefix=$1 version=$2
failed=0
fail() { echo "$*"; failed=1; }

for file in bin/xjclient bin/qsrv bin/picpack bin/boxpack \
  share/xjclient/tradchar.dat share/xjclient/box.dat share/xjclient/LICENSE.liu-dahua-1125.txt \
  share/man/man1/xjclient.1.gz share/man/man1/qsrv.1.gz share/man/man1/picpack.1.gz \
  share/man/man1/boxpack.1.gz share/doc/xjclient/README.md share/doc/xjclient/copyright \
  share/doc/xjclient/game.png share/applications/xjclient.desktop; do
  [ -f "$prefix/$file" ] || fail "missing: $file"
done
for size in 16 32 48 64 128 256; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/xjclient.png
  if [ ! -f "$icon" ]; then
    fail "missing: the ${size}x${size} icon"
  elif command -v identify >/dev/null; then
    # A piece: square, transparent at the corner, opaque at the centre.
    shape=$(identify -format '%wx%h %[fx:p{0,0}.a] %[fx:p{w/2,h/2}.a]' "$icon")
    [ "$shape" = "${size}x${size} 0 1" ] || fail "the ${size}x${size} icon is $shape"
  fi
done
# Debian's form of a compressed page: maximum compression, no name or time stamp (gzip -9n).
for page in "$prefix"/share/man/man1/*.1.gz; do
  header=$(od -An -tx1 -N10 "$page" | tr -d ' \n')
  [ "$header" = "1f8b0800000000000203" ] || fail "$page is not gzip -9n: $header"
  zcat "$page" | grep -q '^\.TH ' || fail "$page is no manual page"
done

# The modules, where the programs look for them in an installed tree; the programs start without the
# libraries that the modules bring.
for module in xjclient-window.so xjclient-tls.so xjclient-png.so; do
  [ -n "$(find "$prefix"/lib* -name "$module" 2>/dev/null)" ] || fail "missing: the module $module"
done
for program in xjclient picpack; do
  LD_TRACE_LOADED_OBJECTS=1 "$prefix/bin/$program" | grep -E 'libSDL2|libssl|libpng' &&
    fail "$program needs a module's libraries to start"
done

qsrv_version=$("$prefix/bin/qsrv" --version) || fail "qsrv --version failed"
[ "$qsrv_version" = "qsrv $version" ] || fail "qsrv --version says: $qsrv_version"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/script" <<'SCRIPT'
idle 500
screen terminal.txt
png terminal.png
key F2
idle 500
state client.json
key ESC
wait 200
key ESC
SCRIPT
(cd "$work" && PATH=/usr/bin:/bin "$prefix/bin/xjclient" --practice --script script >stdout.txt 2>stderr.txt)
status=$?
[ "$status" -eq 0 ] || fail "xjclient ended with status $status"
[ ! -s "$work/stderr.txt" ] || fail "xjclient said: $(cat "$work/stderr.txt")"
grep -q '^Welcome to qsrv, guest\.' "$work/terminal.txt" 2>/dev/null ||
  fail "the practice server did not answer: $(cat "$work/terminal.txt" 2>/dev/null)"
grep -q '"mode": "graphics"' "$work/client.json" 2>/dev/null ||
  fail "F2 did not enter client mode: $(cat "$work/client.json" 2>/dev/null)"
[ -s "$work/terminal.png" ] || fail "xjclient wrote no picture (the PNG module)"

# The TLS module from the tree: a tls: line that nothing answers is refused by the network.
(cd "$work" && "$prefix/bin/xjclient" --headless --line tls:127.0.0.1:1 >tls.out 2>tls.err)
grep -q 'over TLS: .*refused' "$work/tls.err" || fail "the tls: line said: $(cat "$work/tls.err")"
# The window's module from the tree, on SDL's dummy driver.
SDL_VIDEODRIVER=dummy "$prefix/bin/xjclient" --line exec:cat >"$work/window.out" 2>"$work/window.err" &
window=$!
for ((i = 0; i < 100; i++)); do
  grep -q "$prefix/.*xjclient-window\.so" "/proc/$window/maps" 2>/dev/null && break
  sleep 0.1
done
grep -q "$prefix/.*xjclient-window\.so" "/proc/$window/maps" 2>/dev/null ||
  fail "the window did not load the tree's window module: $(cat "$work/window.err")"
kill "$window" 2>/dev/null
wait "$window" 2>/dev/null
exit $failed
