#!/bin/sh
# Checks the Debian package built in BUILD: the program and its manual page
# are in it, where dpkg will install them, and nothing else is.
set -eu
deb=$(ls "$1"/renumber-notes_*.deb)
contents=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $NF }')
expected="./usr/bin/renumber-notes
./usr/share/man/man1/renumber-notes.1"
if [ "$contents" != "$expected" ]; then
  echo "package-check: unexpected contents of $deb:" >&2
  echo "$contents" >&2
  exit 1
fi
dpkg-deb -f "$deb" Package Version Depends
echo "package-check: $deb holds the program and its manual page"
