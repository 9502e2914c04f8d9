#!/usr/bin/env bash
# scripts/package gives xjclient_VERSION_ARCH.deb, which lintian accepts without an error, whose
# control data, service and settings are in place, and whose tree, unpacked (never installed) into
# a scratch folder, works from anywhere.
# Usage: package_test.sh SOURCE_DIR PACKAGE_BUILD_DIR VERSION CHECK_TREE
set -uo pipefail
source_dir=$1 build=$2 version=$3 check_tree=$4
for tool in dpkg-deb dpkg-shlibdeps lintian; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is missing (scripts/setup installs it)"
    exit 77
  fi
done
XJ_SKIP_SETUP=1 "$source_dir/scripts/package" "$build" >"$build.log" 2>&1 || { cat "$build.log"; exit 1; }
deb=$build/package/xjclient_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { echo "no $deb"; ls "$build/package"; exit 1; }
failed=0
fail() { echo "$*"; failed=1; }

report=$(lintian --display-info --tag-display-limit 0 "$deb" 2>&1 | grep -v '^running with root privileges')
echo "lintian: ${report:-no tags}"
grep -q '^E: ' <<<"$report" && fail "lintian reports errors"

depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libsdl2 libpng16; do
  grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done
[ -n "$(dpkg-deb -f "$deb" Description)" ] || fail "no Description"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles >"$work/conffiles" 2>/dev/null
grep -qx /etc/default/qsrv "$work/conffiles" || fail "/etc/default/qsrv is not a conffile"
dpkg-deb -x "$deb" "$work/root" || exit 1
for file in etc/default/qsrv lib/systemd/system/qsrv.service lib/systemd/system/qsrv-engine.socket \
  lib/systemd/system/qsrv-engine@.service; do
  [ -f "$work/root/$file" ] || fail "missing: /$file"
done
# Installed but not enabled: nothing in the package links the unit into a target.
[ -z "$(find "$work/root" -path '*wants*')" ] || fail "the package enables a unit"
"$check_tree" "$work/root/usr" "$version" || failed=1
exit $failed
