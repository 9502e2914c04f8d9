#!/usr/bin/env bash
# qsrv-engine.socket hands each connection to its own qsrv-engine@.service, whose qsrv --uci has the
# connection as standard input and output; both pass systemd's own check, and the service keeps
# every confinement qsrv.service has (it needs the network even less) with its exposure at most 2.0.
# Usage: engine_socket_test.sh PACKAGING_DIR QSRV
set -uo pipefail
dir=$1 qsrv=$2
if ! command -v systemd-analyze >/dev/null; then
  echo "SKIP: systemd-analyze is missing (scripts/setup installs systemd)"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "$*"; failed=1; }
socket=$dir/qsrv-engine.socket service=$dir/qsrv-engine@.service
grep -qx 'Accept=yes' "$socket" || fail "the socket does not accept each connection itself"
grep -qx 'ExecStart=/usr/bin/qsrv --uci' "$service" || fail "ExecStart does not run qsrv --uci"
for stream in StandardInput StandardOutput; do
  grep -qx "$stream=socket" "$service" || fail "$stream is not the connection"
done
# The confinement lines of qsrv.service, but those of its state, files and network.
while read -r line; do
  grep -qxF "$line" "$service" || fail "qsrv-engine@.service lacks $line"
done < <(sed -n '/^DynamicUser=/,/^\[Install\]/p' "$dir/qsrv.service" |
  grep -vE '^(\[Install\]|LimitNOFILE=|RestrictAddressFamilies=|SystemCallFilter=~)')
cp "$socket" "$work/"
sed "s|^ExecStart=/usr/bin/qsrv |ExecStart=$qsrv |" "$service" >"$work/qsrv-engine@.service"
if ! out=$(cd "$work" && systemd-analyze verify --man=no qsrv-engine.socket qsrv-engine@.service 2>&1) ||
  [ -n "$out" ]; then
  fail "systemd-analyze verify: $out"
fi
if ! (cd "$work" && systemd-analyze security --offline=yes --threshold=20 qsrv-engine@.service \
  >"$work/security.txt" 2>&1); then
  cat "$work/security.txt"
  failed=1
fi
tail -n 1 "$work/security.txt"
exit $failed
