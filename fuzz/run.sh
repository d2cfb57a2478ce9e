#!/bin/sh
# Builds the libFuzzer targets in BUILD, the plain-text scanner, the
# Markdown one and the language server, and runs them side by side for
# SECONDS seconds, starting from the committed corpora and, for Markdown,
# the documents of the test table.  New inputs go to BUILD/corpus-*, crashes
# to BUILD/findings-*; the committed corpora are only read.  The targets'
# own standard error (the warnings) is closed; libFuzzer's reports still
# show.
set -eu
build=$1
seconds=$2
root=$(cd "$(dirname "$0")/.." && pwd)
# The targets are the library and an entry point each, built by CMake
# with clang, libFuzzer, ASan and UBSan; the tests are not needed here.
CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DRENUMBER_NOTES_FUZZ=ON -DRENUMBER_NOTES_TESTS=OFF ${CMAKE_FLAGS:-} > /dev/null
cmake --build "$build" --target fuzz-text fuzz-markdown fuzz-lsp -j "${JOBS:-$(nproc 2>/dev/null || echo 2)}"
run() {
  target=$1
  corpus=$2
  dict=$3
  mkdir -p "$build/corpus-$target" "$build/findings-$target"
  "$build/fuzz-$target" -max_total_time="$seconds" -max_len=4096 -timeout=10 -close_fd_mask=2 \
    -dict="$root/fuzz/$dict" -artifact_prefix="$build/findings-$target/" -print_final_stats=1 \
    "$build/corpus-$target" "$root/fuzz/$corpus" > "$build/fuzz-$target.log" 2>&1
}
run text corpus tokens.dict &
text=$!
run markdown ../tests/markdown markdown.dict &
markdown=$!
run lsp corpus-lsp lsp.dict &
lsp=$!
status=0
wait $text || status=1
wait $markdown || status=1
wait $lsp || status=1
for target in text markdown lsp; do
  echo "== fuzz-$target"
  tail -n 8 "$build/fuzz-$target.log"
done
exit $status
