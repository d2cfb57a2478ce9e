#!/bin/sh
# The completions installed under SHARE (a prefix's share directory) work
# as bash-completion and zsh load them: bash-completion finds its file
# through XDG_DATA_DIRS, as it finds /usr/local/share and /usr/share, and
# completes an option and the argument of --format; compinit finds the
# zsh file on $fpath in ZSH_DIR and binds it to the command.
set -eu
share=$1 zsh_dir=$2
bash_file="$share/bash-completion/completions/renumber-notes"
test -f "$bash_file" || { echo "completion-test: no $bash_file" >&2; exit 1; }
test -f "$zsh_dir/_renumber-notes" || { echo "completion-test: no $zsh_dir/_renumber-notes" >&2; exit 1; }

got=$(XDG_DATA_DIRS="$share" bash -c '
  . /usr/share/bash-completion/bash_completion
  __load_completion renumber-notes || exit 1
  complete() { COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
               COMPREPLY=(); _renumber_notes renumber-notes "${COMP_WORDS[COMP_CWORD]}"; echo "${COMPREPLY[*]}"; }
  complete renumber-notes --di
  complete renumber-notes --format=ma
  complete renumber-notes --format a')
expected="--diff
markdown
auto"
if [ "$got" != "$expected" ]; then
  echo "completion-test: bash completed" >&2
  echo "$got" >&2
  exit 1
fi

zsh -n "$zsh_dir/_renumber-notes"
bound=$(HOME=/nonexistent zsh -f -c "fpath=('$zsh_dir' \$fpath); autoload -Uz compinit; compinit -u -D; print -r -- \${_comps[renumber-notes]}")
if [ "$bound" != _renumber-notes ]; then
  echo "completion-test: zsh binds renumber-notes to '$bound'" >&2
  exit 1
fi
