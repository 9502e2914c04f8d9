#!/usr/bin/env bash
# qsrv.service passes systemd's own check and keeps its exposure to at most 2.0 of 10.
# The unit is checked with its ExecStart pointed at the built qsrv, as the package has it in /usr/bin.
# Usage: service_test.sh UNIT QSRV
set -uo pipefail
unit=$1 qsrv=$2
if ! command -v systemd-analyze >/dev/null; then
  echo "SKIP: systemd-analyze is missing (scripts/setup installs systemd)"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
grep -q '^ExecStart=/usr/bin/qsrv --listen ' "$unit" || { echo "ExecStart does not run qsrv --listen"; exit 1; }
sed "s|^ExecStart=/usr/bin/qsrv |ExecStart=$qsrv |" "$unit" >"$work/qsrv.service"
failed=0
if ! out=$(systemd-analyze verify --man=no "$work/qsrv.service" 2>&1) || [ -n "$out" ]; then
  echo "systemd-analyze verify: $out"
  failed=1
fi
# The threshold is in tenths.
if ! systemd-analyze security --offline=yes --threshold=20 "$work/qsrv.service" >"$work/security.txt" 2>&1; then
  cat "$work/security.txt"
  failed=1
fi
tail -n 1 "$work/security.txt"
exit $failed
