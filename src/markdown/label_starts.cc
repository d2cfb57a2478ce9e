#include "markdown/label_starts.h"

#include <algorithm>

#include "background_call.h"
#include "markdown/scanner.h"

namespace markdown {

namespace {

std::vector<size_t> scan(std::string_view bytes) {
  std::vector<size_t> starts;
  MarkdownScanner scanner(bytes, starts);
  while (scanner.yylex() != 0) {
  }
  return starts;
}

}  // namespace

/* Nothing but the two bytes of a "[^" makes it one, so a large document
   is scanned in pieces side by side, each with the byte after its end,
   where a "[^" may end that starts on its last byte. */
std::vector<size_t> find_label_starts(std::string_view bytes, size_t pieces) {
  pieces = std::min(pieces, bytes.size());
  if (pieces <= 1) return scan(bytes);
  std::vector<std::vector<size_t>> found(pieces);
  in_parallel(pieces, [&](size_t p) {
    auto [from, to] = piece_of(bytes.size(), pieces, p);
    found[p] = scan(bytes.substr(from, to - from + 1));
    while (!found[p].empty() && found[p].back() + from >= to) found[p].pop_back();
    for (size_t &at : found[p]) at += from;
  });
  std::vector<size_t> starts;
  size_t total = 0;
  for (const auto &f : found) total += f.size();
  starts.reserve(total);
  for (const auto &f : found) starts.insert(starts.end(), f.begin(), f.end());
  return starts;
}

std::vector<size_t> find_label_starts(std::string_view bytes) {
  constexpr size_t piece_bytes = 1 << 20;
  return find_label_starts(bytes, pieces_for(bytes.size(), piece_bytes));
}

}  // namespace markdown
