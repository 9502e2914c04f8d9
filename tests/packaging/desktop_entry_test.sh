#!/usr/bin/env bash
# The desktop entry passes desktop-file-validate, starts the client on the practice server, and
# names the icon the build installs.
# Usage: desktop_entry_test.sh ENTRY
set -uo pipefail
entry=$1
if ! command -v desktop-file-validate >/dev/null; then
  echo "SKIP: desktop-file-validate is missing (scripts/setup installs desktop-file-utils)"
  exit 77
fi
failed=0
out=$(desktop-file-validate "$entry" 2>&1)
if [ $? -ne 0 ] || [ -n "$out" ]; then
  echo "desktop-file-validate: $out"
  failed=1
fi
grep -qx 'Exec=xjclient --practice' "$entry" || { echo "Exec is not xjclient --practice"; failed=1; }
grep -qx 'Icon=xjclient' "$entry" || { echo "Icon is not xjclient"; failed=1; }
exit $failed
