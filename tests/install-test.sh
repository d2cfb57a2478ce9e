#!/bin/sh
# Installs the build in BUILD into a scratch prefix and checks the layout:
# the program, its page, and the completions in the directories under the
# prefix that bash-completion and zsh search for a /usr/local install.
set -eu
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$1" --prefix "$prefix" >/dev/null
test -x "$prefix/bin/renumber-notes"
test -f "$prefix/share/man/man1/renumber-notes.1"
printf 'x [4]\n' | "$prefix/bin/renumber-notes" | grep -qx 'x \[1\]'
zsh -f -c 'print -l $fpath' | grep -qx /usr/local/share/zsh/site-functions
sh "$(dirname "$0")/completion-test.sh" "$prefix/share" "$prefix/share/zsh/site-functions"
