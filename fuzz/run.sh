#!/bin/sh
# Builds the libFuzzer targets in BUILD, the plain-text scanner and the
# Markdown one, and runs both side by side for SECONDS seconds, starting
# from their committed corpora.  New inputs go to BUILD/corpus-*, crashes
# to BUILD/findings-*; the committed corpora are only read.  The targets'
# own standard error (the warnings) is closed; libFuzzer's reports still
# show.
set -eu
build=$1
seconds=$2
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$build"
flex -o "$build/044.cc" "$root/src/044.l"
flex -o "$build/markdown.cc" "$root/src/markdown.l"
sources="$build/044.cc $build/markdown.cc $root/src/document_io.cc $root/src/keyed_hash.cc
  $root/src/report.cc $root/src/warnings.cc"
for target in text markdown; do
  case $target in
    text) main=fuzz_target.cc ;;
    markdown) main=fuzz_markdown.cc ;;
  esac
  # shellcheck disable=SC2086
  clang++ -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
    -DRENUMBER_NOTES_NO_MAIN -I"$root/src" -I"$root/tests" \
    "$root/fuzz/$main" $sources -o "$build/fuzz-$target"
done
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
run markdown corpus-markdown markdown.dict &
markdown=$!
status=0
wait $text || status=1
wait $markdown || status=1
for target in text markdown; do
  echo "== fuzz-$target"
  tail -n 8 "$build/fuzz-$target.log"
done
exit $status
