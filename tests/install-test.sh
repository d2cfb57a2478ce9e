#!/bin/sh
# Installs the build in BUILD into a scratch prefix and checks the layout.
set -eu
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$1" --prefix "$prefix" >/dev/null
test -x "$prefix/bin/renumber-notes"
test -f "$prefix/share/man/man1/renumber-notes.1"
printf 'x [4]\n' | "$prefix/bin/renumber-notes" | grep -qx 'x \[1\]'
