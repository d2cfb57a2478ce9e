#!/bin/sh
# vscode-jsonrpc against the server: run-vscode-jsonrpc.sh PROGRAM WORKDIR.
# The library, pinned by package-lock.json, is installed into WORKDIR once
# and again whenever the lock changes.
set -eu
program=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
command -v node >/dev/null && command -v npm >/dev/null ||
  { echo "run-vscode-jsonrpc: node and npm are needed (make test installs them)" >&2; exit 1; }
mkdir -p "$work"
if ! cmp -s "$here/package-lock.json" "$work/package-lock.json" || [ ! -d "$work/node_modules/vscode-jsonrpc" ]; then
  cp "$here/package.json" "$here/package-lock.json" "$work/"
  (cd "$work" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
fi
cp "$here/vscode_jsonrpc_test.js" "$work/"
cd "$work" && timeout 120 node vscode_jsonrpc_test.js "$program"
