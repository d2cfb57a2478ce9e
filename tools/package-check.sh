#!/bin/sh
# Checks the Debian package built in BUILD: the program, its manual page
# and its shell completions are in it, where dpkg will install them, and
# nothing else is; the completions' directories are those that this
# system's bash-completion and zsh search, and from the unpacked package
# they load and complete.
set -eu
deb=$(ls "$1"/renumber-notes_*.deb)
contents=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $NF }')
bash_dir=/usr/share/bash-completion/completions
zsh_dir=/usr/share/zsh/vendor-completions
expected="./usr/bin/renumber-notes
.$bash_dir/renumber-notes
./usr/share/man/man1/renumber-notes.1
.$zsh_dir/_renumber-notes"
if [ "$contents" != "$expected" ]; then
  echo "package-check: unexpected contents of $deb:" >&2
  echo "$contents" >&2
  exit 1
fi
looked_in=$(pkg-config --variable=completionsdir bash-completion)
if [ "$looked_in" != "$bash_dir" ]; then
  echo "package-check: bash-completion looks in $looked_in, not $bash_dir" >&2
  exit 1
fi
if ! zsh -f -c 'print -l $fpath' | grep -qx "$zsh_dir"; then
  echo "package-check: $zsh_dir is not on zsh's \$fpath" >&2
  exit 1
fi
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
sh "$(dirname "$0")/../tests/completion-test.sh" "$root/usr/share" "$root$zsh_dir"
dpkg-deb -f "$deb" Package Version Depends
echo "package-check: $deb holds the program, its manual page and its completions"
