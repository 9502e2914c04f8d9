#!/usr/bin/env bash
# The project's licence is said the same way in both places: LICENSE at the top of the tree, and
# the package's copyright file, whose "Files: *" paragraph names it and whose stand-alone licence
# paragraph holds the same text (Debian's format indents it, "." for an empty line).
# Usage: licence_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
licence=$source_dir/LICENSE copyright=$source_dir/packaging/copyright
failed=0
fail() { echo "$*"; failed=1; }

[ -f "$licence" ] || { echo "no LICENSE"; exit 1; }
head -1 "$licence" | grep -qx 'MIT License' || fail "LICENSE is not the MIT licence"
holder=$(sed -n 's/^Copyright (c) \(.*\)$/\1/p' "$licence")
[ -n "$holder" ] || fail "LICENSE names no copyright holder"

# The "Files: *" paragraph: up to the first empty line.
everything=$(awk '/^Files: \*$/ {p = 1} p && /^$/ {exit} p' "$copyright")
[ -n "$everything" ] || fail "the copyright file has no Files: * paragraph"
grep -qx "Copyright: $holder" <<<"$everything" ||
  fail "Files: * does not say the copyright of LICENSE ($holder): $everything"
grep -qx 'License: Expat' <<<"$everything" || fail "Files: * is not under Expat (MIT): $everything"

# The Expat paragraph's text, unindented, against LICENSE's text after its copyright line.
# A stand-alone paragraph begins with its License line.
stated=$(awk 'p && /^[^ ]/ {exit} p; /^License: Expat$/ && previous == "" {p = 1} {previous = $0}' "$copyright" |
  sed 's/^ //; s/^\.$//')
[ -n "$stated" ] || fail "the copyright file has no stand-alone Expat paragraph"
expected=$(sed '1,/^Copyright (c)/d' "$licence" | sed '/./,$!d')
[ "$stated" = "$expected" ] || fail "the Expat text differs from LICENSE: $(diff <(echo "$expected") <(echo "$stated"))"
exit $failed
