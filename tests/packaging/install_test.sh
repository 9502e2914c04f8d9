#!/usr/bin/env bash
# `cmake --install` of this build into a scratch prefix gives a tree that works from anywhere.
# Usage: install_test.sh BUILD_DIR VERSION CHECK_TREE
set -uo pipefail
build=$1 version=$2 check_tree=$3
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null || exit 1
for file in etc/default/qsrv lib/systemd/system/qsrv.service lib/systemd/system/qsrv-engine.socket \
  lib/systemd/system/qsrv-engine@.service; do
  [ -f "$prefix/$file" ] || { echo "missing: $file (not under the prefix)"; exit 1; }
done
"$check_tree" "$prefix" "$version"
