#!/bin/sh
# The benchmark: renumber-notes against cat, side by side, on generated
# documents of every kind, each in several interleaved rounds.  Prints the
# table and the targets, writes bench/results.md, bench/scaling.tsv and the
# plot bench/scaling.png.
#
#   sh bench/run.sh BUILD      (ROUNDS=5 by default, SCALE_ROUNDS=3)
#
# With BEFORE set to another build of the program, the Markdown documents
# are also run with it, in the same interleaved rounds, side by side.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
program=$(cd "$1" && pwd)/renumber-notes
rounds=${ROUNDS:-5}
scale_rounds=${SCALE_ROUNDS:-3}
mib=1048576

sh "$root/tools/install-deps.sh" gnuplot-nox

before=${BEFORE:-}
before_name=${BEFORE_NAME:-$before}
# Outputs and tools on tmpfs, so that writing costs no disk; documents on
# the disk's file system, as users keep them, read once before they are
# timed.
base=/dev/shm
[ -d "$base" ] || base=${TMPDIR:-/tmp}
work=$(mktemp -d "$base/renumber-notes-bench.XXXXXX")
docs=$(mktemp -d "$(cd "$1" && pwd)/bench-docs.XXXXXX")
trap 'rm -rf "$work" "$docs"' EXIT
g++ -O2 -std=c++17 -o "$work/gen" "$root/bench/gen.cc"
g++ -O2 -std=c++17 -o "$work/timeit" "$root/bench/timeit.cc"
g++ -O2 -std=c++17 -o "$work/repeat" "$root/bench/repeat.cc"
flex -o "$work/floor.cc" "$root/bench/floor.l"
g++ -O2 -std=c++17 -o "$work/floor" "$work/floor.cc"

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# Noise on a shared machine only ever adds time: each command's fastest
# round is its time.
fastest() { sort -n | head -n 1; }

# make_doc KIND MIB: the document, on the disk.  "markdown-real" is the
# real documents of the tests, one after another, up to the size.
make_doc() {
  doc="$docs/doc"
  if [ "$1" = markdown-real ]; then
    : > "$doc"
    while [ "$(wc -c < "$doc")" -lt $(($2 * mib)) ]; do
      for f in "$root"/tests/markdown-real/*.md; do cat "$f"; echo; done >> "$doc"
    done
    truncate -s $(($2 * mib)) "$doc"
  else
    "$work/gen" "$1" $(($2 * mib)) 1 > "$doc"
  fi
  cat "$doc" > /dev/null
}

# timed FILE PROGRAM [OPTION]: one run on the document, appending "seconds
# rss_kib" to FILE.  Each run writes a fresh output, so that none pays for
# truncating another's.
timed() {
  out="$work/out.$$.$(date +%s%N)"
  t=$1
  shift
  "$work/timeit" -i "$doc" "$out" "$@" 2> /dev/null >> "$t"
  rm -f "$out"
}

# measure KIND MIB ROUNDS [PROGRAM [OPTION]]: one line
# "kind mib cat_s filter_s filter_rss_kib bytes".
measure() {
  run=${4:-$program}
  option=${5:-}
  make_doc "$1" "$2"
  : > "$work/cat.t"
  : > "$work/filter.t"
  i=0
  while [ $i -lt "$3" ]; do
    timed "$work/cat.t" cat
    timed "$work/filter.t" "$run" $option
    i=$((i + 1))
  done
  size=$(wc -c < "$doc")
  cat_s=$(cut -d' ' -f1 "$work/cat.t" | fastest)
  filter_s=$(cut -d' ' -f1 "$work/filter.t" | fastest)
  rss=$(cut -d' ' -f2 "$work/filter.t" | sort -n | tail -1)
  rm -f "$doc"
  echo "$1 $2 $cat_s $filter_s $rss $size"
}

# side_by_side KIND MIB ROUNDS OPTION: cat, the version before and this
# one in the same interleaved rounds; one line "kind mib cat_s before_s
# now_s before_rss_kib now_rss_kib".
side_by_side() {
  make_doc "$1" "$2"
  : > "$work/cat.t"
  : > "$work/before.t"
  : > "$work/now.t"
  i=0
  while [ $i -lt "$3" ]; do
    timed "$work/cat.t" cat
    timed "$work/before.t" "$before" $4
    timed "$work/now.t" "$program" $4
    i=$((i + 1))
  done
  echo "$1 $2 $(cut -d' ' -f1 "$work/cat.t" | fastest) $(cut -d' ' -f1 "$work/before.t" | fastest)" \
    "$(cut -d' ' -f1 "$work/now.t" | fastest) $(cut -d' ' -f2 "$work/before.t" | sort -n | tail -1)" \
    "$(cut -d' ' -f2 "$work/now.t" | sort -n | tail -1)"
  rm -f "$doc"
}

shapes="note-line note-line-open body-line open-digits huge-token bracket-one"
kinds="prose dense notes $shapes"

echo "bench: measuring the table ($rounds rounds each)..." >&2
: > "$work/table"
for kind in prose dense notes; do measure $kind 100 "$rounds" >> "$work/table"; done
measure prose 100 "$rounds" "$work/floor" | sed 's/^prose/flex-loop-alone/' > "$work/floor.table"
for kind in prose $shapes; do measure $kind 32 "$rounds" >> "$work/table"; done
for kind in body-line note-line; do measure $kind 64 "$rounds" >> "$work/table"; done
measure prose 100 "$rounds" "$program" --warn | sed 's/^prose/prose-warn/' >> "$work/table"
for kind in crafted random-numbers; do measure $kind 32 "$rounds" >> "$work/table"; done
for size in 8 32; do measure markdown $size "$rounds" "$program" --markdown >> "$work/table"; done
measure markdown-real 32 "$rounds" "$program" --markdown >> "$work/table"
: > "$work/before.table"
if [ -n "$before" ]; then
  echo "bench: Markdown against the version before..." >&2
  for kind in markdown markdown-real; do side_by_side $kind 32 "$rounds" --markdown >> "$work/before.table"; done
fi
# Documents that warn every few bytes, with warnings and without.
for kind in stray-tokens repeated-notes near-markers; do
  measure $kind 50 "$rounds" >> "$work/table"
  measure $kind 50 "$rounds" "$program" --warn | sed "s/^$kind/$kind-warn/" >> "$work/table"
done

# Instructions a byte, which repeat from run to run where times do not.
: > "$work/ipb"
if command -v valgrind > /dev/null 2>&1; then
  echo "bench: counting instructions..." >&2
  for kind in prose dense notes markdown markdown-real; do
    option=
    case $kind in markdown*) option=--markdown ;; esac
    make_doc $kind 8
    refs=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$program" $option "$doc" 2>&1 > /dev/null |
      awk '/refs:/ { gsub(",", "", $4); print $4 }')
    echo "$kind $(echo "$refs $(wc -c < "$doc")" | awk '{ printf "%.1f", $1 / $2 }')" >> "$work/ipb"
  done
  rm -f "$doc"
fi

# Many small files in one process, against one process a file; and the
# start-up of one small document, against cat's.
echo "bench: many small files and start-up..." >&2
mkdir "$work/many"
"$work/gen" small-files 10000 "$work/many"
now() { date +%s.%N; }
: > "$work/many.t"
i=0
while [ $i -lt 3 ]; do
  t0=$(now)
  "$program" --check "$work/many"/*.txt > /dev/null 2>&1 || [ $? -eq 1 ]
  t1=$(now)
  ls "$work/many"/*.txt | xargs -n1 "$program" --check > /dev/null 2>&1 || [ $? -eq 123 ]
  t2=$(now)
  echo "$t0 $t1 $t2" | awk '{ print $2 - $1, $3 - $2 }' >> "$work/many.t"
  i=$((i + 1))
done
rm -rf "$work/many"
many_one=$(cut -d' ' -f1 "$work/many.t" | median)
many_each=$(cut -d' ' -f2 "$work/many.t" | median)
"$work/gen" small 2048 1 > "$work/small.txt"
: > "$work/startup.t"
i=0
while [ $i -lt 5 ]; do
  c=$("$work/repeat" 1000 cat "$work/small.txt")
  f=$("$work/repeat" 1000 "$program" "$work/small.txt")
  echo "$c $f" >> "$work/startup.t"
  i=$((i + 1))
done
# Milliseconds a run.
start_cat=$(cut -d' ' -f1 "$work/startup.t" | median)
start_filter=$(cut -d' ' -f2 "$work/startup.t" | median)

# The language server: from a change to its diagnostics, on a document of
# 1 MiB of each format.
echo "bench: the language server..." >&2
make_doc prose 1
lsp_text=$(python3 "$root/bench/lsp_latency.py" "$program" "$doc" plaintext)
make_doc markdown-real 1
lsp_markdown=$(python3 "$root/bench/lsp_latency.py" "$program" "$doc" markdown)
rm -f "$doc"

echo "bench: measuring the scaling series ($scale_rounds rounds each)..." >&2
: > "$work/scaling"
for kind in $kinds; do
  for size in 1 2 4 8 16 32 64; do measure $kind $size "$scale_rounds" >> "$work/scaling"; done
done

cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
cores=$(nproc)
memory=$(awk '/^MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo)

{
  echo "Machine: $cpu, $cores cores, $memory; $(uname -sr); documents on the disk, outputs on tmpfs."
  echo "Each document is a file on the disk's file system, read once before it is timed, and read on"
  echo "standard input from the page cache, as cat reads it; each run writes a fresh output file on"
  echo "tmpfs. Fastest of $rounds interleaved rounds of each command; peak RSS is the largest of them."
  echo "Instructions a byte are callgrind's count on the same kind at 8 MiB. markdown-real is the real"
  echo "documents of the tests, one after another."
  echo
  echo "| document | size | cat | renumber-notes | MiB/s | × cat | peak RSS | instructions a byte |"
  echo "|---|---|---|---|---|---|---|---|"
  awk 'FILENAME ~ /ipb$/ { ipb[$1] = $2; next }
       { printf "| %s | %d MiB | %.3f s | %.3f s | %.0f | %.1f | %.1f MiB | %s |\n",
         $1, $2, $3, $4, $6 / 1048576 / $4, $4 / $3, $5 / 1024, ($1 in ipb) ? ipb[$1] : "" }' "$work/ipb" "$work/table"
  if [ -s "$work/before.table" ]; then
    echo
    echo "Markdown against the version before ($before_name), in the same rounds:"
    echo
    echo "| document | size | cat | before | × cat | now | × cat | now against before | peak RSS before | now |"
    echo "|---|---|---|---|---|---|---|---|---|---|"
    awk '{ printf "| %s | %d MiB | %.3f s | %.3f s | %.1f | %.3f s | %.1f | %.2f× | %.1f MiB | %.1f MiB |\n",
           $1, $2, $3, $4, $4 / $3, $5, $5 / $3, $5 / $4, $6 / 1024, $7 / 1024 }' "$work/before.table"
  fi
  echo
  echo "| workload | cat | renumber-notes | × cat |"
  echo "|---|---|---|---|"
  echo "$start_cat $start_filter" | awk '{ printf "| start-up: a 2 KiB document, a run (median of 5 rounds of 1000) | %.2f ms | %.2f ms | %.2f |\n", $1, $2, $2 / $1 }'
  echo
  echo "| language server, from a change to its diagnostics (21 changes by range) | median | slowest |"
  echo "|---|---|---|"
  echo "$lsp_text" | awk '{ printf "| prose, 1 MiB | %.1f ms | %.1f ms |\n", $1, $2 }'
  echo "$lsp_markdown" | awk '{ printf "| markdown-real, 1 MiB | %.1f ms | %.1f ms |\n", $1, $2 }'
  echo
  echo "| workload | one process | a process a file (xargs -n1) | speed-up |"
  echo "|---|---|---|---|"
  echo "$many_one $many_each" | awk '{ printf "| --check over 10,000 documents of 1 to 4 KiB (median of 3 rounds) | %.3f s | %.3f s | %.0f× |\n", $1, $2, $2 / $1 }'
  echo
  echo "The floor: a scanner with the same tables, reads and runs of text that"
  echo "does nothing but match (bench/floor.l), on the same prose:"
  echo
  echo "| scanner | size | cat | time | MiB/s | × cat |"
  echo "|---|---|---|---|---|---|"
  awk '{ printf "| %s | %d MiB | %.3f s | %.3f s | %.0f | %.1f |\n",
         $1, $2, $3, $4, $6 / 1048576 / $4, $4 / $3 }' "$work/floor.table"
  echo
  echo "| target | bar | measured | |"
  echo "|---|---|---|---|"
  awk -v shapes="$shapes" -v many_a="$many_one" -v many_b="$many_each" \
      -v lsp_text="${lsp_text%% *}" -v lsp_markdown="${lsp_markdown%% *}" \
      -v start_c="$start_cat" -v start_f="$start_filter" '
    FILENAME ~ /table$/ { t[$1 "@" $2] = $4; c[$1 "@" $2] = $3; rss[$1 "@" $2] = $5 * 1024; size[$1 "@" $2] = $6 }
    FILENAME ~ /scaling$/ { s[$1 "@" $2] = $4 }

    function row(name, bar, value, ok) { printf "| %s | %s | %s | %s |\n", name, bar, value, ok ? "met" : "MISSED" }
    END {
      r = t["prose@100"] / c["prose@100"]
      row("prose, 100 MiB, time against cat", "at most 3× (goal 2×)", sprintf("%.1f×", r), r <= 3)
      r = t["notes@100"] / c["notes@100"]
      row("notes, 100 MiB, time against cat", "at most 4× (goal 3×)", sprintf("%.1f×", r), r <= 4)
      r = t["dense@100"] / c["dense@100"]
      row("dense, 100 MiB, time against cat", "at most 8× (goal 6×)", sprintf("%.1f×", r), r <= 8)
      n = split(shapes, k, " ")
      for (i = 1; i <= n; i++) {
        g = s[k[i] "@64"] / s[k[i] "@16"]
        row(k[i] ": 64 MiB against 16 MiB", "at most 5.5×", sprintf("%.1f×", g), g <= 5.5)
      }
      for (i = 1; i <= n; i++) {
        p = t[k[i] "@32"] / t["prose@32"]
        row(k[i] ", 32 MiB, against prose of 32 MiB", "at most 3×", sprintf("%.1f×", p), p <= 3)
      }
      row("prose, 100 MiB, peak RSS", "16 MiB or less", sprintf("%.1f MiB", rss["prose@100"] / 1048576), rss["prose@100"] <= 16 * 1048576)
      row("body line, 64 MiB, peak RSS", "16 MiB or less", sprintf("%.1f MiB", rss["body-line@64"] / 1048576), rss["body-line@64"] <= 16 * 1048576)
      h = rss["notes@100"] / size["notes@100"]
      row("notes, 100 MiB held, peak RSS", "at most 1.5× the note section", sprintf("%.2f×", h), h <= 1.5)
      l = rss["note-line@64"] / size["note-line@64"]
      row("note line, 64 MiB, peak RSS", "at most 3× its size", sprintf("%.2f×", l), l <= 3)
      w = t["prose-warn@100"] / t["prose@100"]
      row("prose, 100 MiB, with --warn against without", "at most 1.1×", sprintf("%.2f×", w), w <= 1.1)
      m = t["markdown@32"] / c["markdown@32"]
      row("markdown, 32 MiB, time against cat", "at most 8× (goal 5×)", sprintf("%.1f×", m), m <= 8)
      g = t["markdown@32"] / t["markdown@8"]
      row("markdown: 32 MiB against 8 MiB", "at most 5.5× (linear)", sprintf("%.1f×", g), g <= 5.5)
      m = t["markdown-real@32"] / c["markdown-real@32"]
      row("markdown-real, 32 MiB, time against cat", "at most 6×", sprintf("%.1f×", m), m <= 6)
      mr = rss["markdown@32"] / size["markdown@32"]
      row("markdown, 32 MiB, peak RSS", "at most 2× the document", sprintf("%.2f×", mr), mr <= 2)
      mr = rss["markdown-real@32"] / size["markdown-real@32"]
      row("markdown-real, 32 MiB, peak RSS", "at most 2× the document", sprintf("%.2f×", mr), mr <= 2)
      split("stray-tokens repeated-notes near-markers", hostile, " ")
      for (i = 1; i <= 3; i++) {
        h = hostile[i]
        wr = rss[h "-warn@50"] / size[h "-warn@50"]
        row(h ", 50 MiB, peak RSS with --warn", "at most 3× the document, or no more than without",
            sprintf("%.2f× (%.2f× without)", wr, rss[h "@50"] / size[h "@50"]),
            wr <= 3 || rss[h "-warn@50"] <= rss[h "@50"] * 1.05)
        wt = t[h "-warn@50"] / t[h "@50"]
        row(h ", 50 MiB, time with --warn against without", "at most 1.25×", sprintf("%.2f×", wt), wt <= 1.25)
      }
      x = t["crafted@32"] / t["random-numbers@32"]
      row("crafted collisions, 32 MiB, against random numbers", "at most 2×", sprintf("%.2f×", x), x <= 2)
      row("--check over 10,000 small files, against a process a file", "at least 10× faster (goal 20×)",
          sprintf("%.0f×", many_b / many_a), many_b / many_a >= 10)
      row("language server, 1 MiB of prose, change to diagnostics", "at most 20 ms", sprintf("%.1f ms", lsp_text), lsp_text <= 20)
      row("language server, 1 MiB of Markdown, change to diagnostics", "at most 20 ms", sprintf("%.1f ms", lsp_markdown),
          lsp_markdown <= 20)
      row("start-up on a 2 KiB document, against cat", "goal: no slower (at most 1.1×, for noise)",
          sprintf("%.2f×", start_f / start_c), start_f / start_c <= 1.1)
    }' "$work/table" "$work/scaling"
} > "$root/bench/results.md"

awk 'BEGIN { print "kind\tMiB\tcat_s\tfilter_s\tpeak_rss_KiB" } { print $1 "\t" $2 "\t" $3 "\t" $4 "\t" $5 }' \
  "$work/scaling" > "$root/bench/scaling.tsv"

# One curve a kind, time against size; a straight line of slope 1 on
# these log scales is linear time.
plot=""
for kind in $kinds; do
  awk -v k="$kind" '$1 == k { print $2, $4 }' "$work/scaling" > "$work/plot-$kind"
  plot="$plot${plot:+, }'$work/plot-$kind' using 1:2 with linespoints title '$kind'"
done
awk '$1 == "prose" { print $2, $3 }' "$work/scaling" > "$work/plot-cat"
plot="$plot, '$work/plot-cat' using 1:2 with linespoints dashtype 2 title 'cat (prose)'"
gnuplot <<GNUPLOT
set terminal pngcairo size 900,600
set output '$root/bench/scaling.png'
set title 'renumber-notes: time against size'
set xlabel 'document size (MiB)'
set ylabel 'fastest wall time (s)'
set logscale xy
set key left top
set grid
plot $plot
GNUPLOT

cat "$root/bench/results.md"
echo "bench: wrote bench/results.md, bench/scaling.tsv and bench/scaling.png" >&2
