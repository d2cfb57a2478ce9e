#!/bin/sh
# Builds the libFuzzer target in BUILD and runs it for SECONDS seconds,
# starting from fuzz/corpus.  New inputs go to BUILD/corpus, crashes to
# BUILD/findings; the committed corpus is only read.  The target's own
# standard error (the warnings) is closed; libFuzzer's reports still show.
set -eu
build=$1
seconds=$2
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$build/corpus" "$build/findings"
flex -o "$build/044.cc" "$root/src/044.l"
clang++ -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -DRENUMBER_NOTES_NO_MAIN -I"$root/src" -I"$root/tests" \
  "$root/fuzz/fuzz_target.cc" "$build/044.cc" \
  "$root/src/document_io.cc" "$root/src/keyed_hash.cc" "$root/src/report.cc" "$root/src/warnings.cc" \
  -o "$build/fuzz-renumber"
"$build/fuzz-renumber" -max_total_time="$seconds" -max_len=4096 -timeout=10 -close_fd_mask=2 \
  -dict="$root/fuzz/tokens.dict" -artifact_prefix="$build/findings/" -print_final_stats=1 \
  "$build/corpus" "$root/fuzz/corpus"
