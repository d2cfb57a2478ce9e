#!/bin/sh
# Neovim's LSP client against the server: run-neovim.sh PROGRAM.
set -eu
program=$1
here=$(cd "$(dirname "$0")" && pwd)
command -v nvim >/dev/null || { echo "run-neovim: nvim is not installed (make test installs it)" >&2; exit 1; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
printf 'é [2] and [1] and [3]\n@footnote:\n[1] one\n[2] two\n' > "$dir/doc.txt"
printf 'é Text[^2] and[^1][^3].\n\n[^1]: one\n[^2]: two\n' > "$dir/doc.md"
cd "$dir"
RENUMBER_NOTES=$program DOC_DIR=$dir timeout 120 nvim --headless --clean -c "luafile $here/nvim_test.lua"
