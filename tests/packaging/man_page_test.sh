#!/usr/bin/env bash
# A manual page renders without a warning, its OPTIONS list the very options that the built
# program's --help shows (none missing, none that the program does not have), and it speaks only of
# what the package holds: no folder or file of the source tree, nor the browser build's page.
# Usage: man_page_test.sh PROGRAM PAGE SOURCE_DIR
set -uo pipefail
program=$1 page=$2 source_dir=$3
for tool in groff man; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is missing (scripts/setup installs it)"
    exit 77
  fi
done
failed=0

warnings=$( { groff -man -ww -z "$page"; MANWIDTH=80 man --warnings -l "$page" >/dev/null; } 2>&1)
if [ -n "$warnings" ]; then
  echo "$page: rendering warns:"
  echo "$warnings"
  failed=1
fi

if ! help=$("$program" --help); then
  echo "$program --help failed"
  exit 1
fi
from_help=$(grep -o -- '--[a-z][a-z0-9-]*' <<<"$help" | sort -u)
# The options a page documents: the tag lines (after .TP) of its OPTIONS section.
from_page=$(awk '/^\.SH /{in_options = ($2 == "OPTIONS")} in_options && tag {print} {tag = ($0 ~ /^\.TP/)}' \
  "$page" | grep -o -- '\\-\\-[a-z0-9]*\(\\-[a-z0-9]*\)*' | sed 's/\\-/-/g' | sort -u)
if [ -z "$from_page" ]; then
  echo "$page: its OPTIONS section lists no option"
  failed=1
fi
missing=$(comm -23 <(echo "$from_help") <(echo "$from_page"))
extra=$(comm -13 <(echo "$from_help") <(echo "$from_page"))
if [ -n "$missing" ]; then
  echo "$page lacks what $(basename "$program") --help lists:" $missing
  failed=1
fi
if [ -n "$extra" ]; then
  echo "$page documents what $(basename "$program") --help does not list:" $extra
  failed=1
fi
# The page as a reader sees it, words joined again where a line broke them.
text=$(MANWIDTH=1000 man -l "$page" 2>/dev/null | col -b)
for entry in "$source_dir"/*/ xjclient.html; do
  name=$(basename "$entry")
  [ -d "$entry" ] && name="$name/"
  # A path such as /usr/share/xjclient/ is the installed tree's, not the source's.
  if grep -qE "(^|[^/[:alnum:]_.-])$(sed 's/[.]/[.]/g' <<<"$name")" <<<"$text"; then
    echo "$page speaks of $name, which the package does not hold:"
    grep -nE "(^|[^/[:alnum:]_.-])$(sed 's/[.]/[.]/g' <<<"$name")" <<<"$text" | head -3
    failed=1
  fi
done
exit $failed
