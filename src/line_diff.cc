#include "line_diff.h"

#include <cstddef>
#include <unordered_map>

namespace {

// A snake: a diagonal run of equal lines from (x0, y0) to (x1, y1), old
// line x against new line y, relative to the corner of the part compared.
struct Snake {
  ptrdiff_t x0, y0, x1, y1;
};

// One comparison.  The two arrays of furthest-reaching x by diagonal are
// the only memory it needs beyond the script, and they serve every part
// of the divide and conquer in turn, since each part is done with them by
// the time it recurses.
class Myers {
 public:
  Myers(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b, std::vector<bool> &deleted,
        std::vector<bool> &inserted)
      : a_(a.data()),
        b_(b.data()),
        deleted_(deleted),
        inserted_(inserted),
        centre_(static_cast<ptrdiff_t>(a.size() + b.size()) + 1),
        forward_(2 * static_cast<size_t>(centre_) + 1),
        backward_(2 * static_cast<size_t>(centre_) + 1) {}

  void compare(ptrdiff_t alo, ptrdiff_t ahi, ptrdiff_t blo, ptrdiff_t bhi);

 private:
  // The furthest-reaching point of diagonal k from those of its
  // neighbours on the last round; -1 where no path of that length stays
  // inside the n by m grid.
  static ptrdiff_t step(const ptrdiff_t *v, ptrdiff_t k, ptrdiff_t lo, ptrdiff_t hi, ptrdiff_t n, ptrdiff_t m);
  Snake middle_snake(ptrdiff_t alo, ptrdiff_t ahi, ptrdiff_t blo, ptrdiff_t bhi);

  const uint32_t *a_, *b_;
  std::vector<bool> &deleted_, &inserted_;
  ptrdiff_t centre_;  // index of diagonal 0
  std::vector<ptrdiff_t> forward_, backward_;
};

ptrdiff_t Myers::step(const ptrdiff_t *v, ptrdiff_t k, ptrdiff_t lo, ptrdiff_t hi, ptrdiff_t n, ptrdiff_t m) {
  ptrdiff_t down = -1, right = -1;
  if (k + 1 <= hi && v[k + 1] >= 0 && v[k + 1] - k <= m) down = v[k + 1];
  if (k - 1 >= lo && v[k - 1] >= 0 && v[k - 1] < n) right = v[k - 1] + 1;
  return down > right ? down : right;
}

// The middle snake of an optimal path: the paths from both corners grow
// one edit a round until they overlap on a diagonal.  The diagonals are
// kept within the grid, so that no path that has left it can seem to
// meet the other.
Snake Myers::middle_snake(ptrdiff_t alo, ptrdiff_t ahi, ptrdiff_t blo, ptrdiff_t bhi) {
  const ptrdiff_t n = ahi - alo, m = bhi - blo, delta = n - m;
  const bool odd = (delta & 1) != 0;
  ptrdiff_t *vf = forward_.data() + centre_, *vb = backward_.data() + centre_;
  ptrdiff_t flo = 0, fhi = -1, rlo = 0, rhi = -1;  // the diagonals of the last round
  for (ptrdiff_t d = 0;; ++d) {
    ptrdiff_t lo = -d, hi = d;
    while (lo < -m) lo += 2;
    while (hi > n) hi -= 2;
    for (ptrdiff_t k = lo; k <= hi; k += 2) {
      ptrdiff_t x = d == 0 ? 0 : step(vf, k, flo, fhi, n, m);
      vf[k] = x;
      if (x < 0) continue;
      ptrdiff_t y = x - k, x0 = x, y0 = y;
      while (x < n && y < m && a_[alo + x] == b_[blo + y]) ++x, ++y;
      vf[k] = x;
      ptrdiff_t r = delta - k;
      if (odd && r >= rlo && r <= rhi && vb[r] >= 0 && x + vb[r] >= n) return {x0, y0, x, y};
    }
    flo = lo, fhi = hi;
    for (ptrdiff_t k = lo; k <= hi; k += 2) {
      ptrdiff_t x = d == 0 ? 0 : step(vb, k, rlo, rhi, n, m);
      vb[k] = x;
      if (x < 0) continue;
      ptrdiff_t y = x - k, x0 = x, y0 = y;
      while (x < n && y < m && a_[ahi - 1 - x] == b_[bhi - 1 - y]) ++x, ++y;
      vb[k] = x;
      ptrdiff_t f = delta - k;
      if (!odd && f >= flo && f <= fhi && vf[f] >= 0 && x + vf[f] >= n) return {n - x, m - y, n - x0, m - y0};
    }
    rlo = lo, rhi = hi;
  }
}

// The parts before and after the middle snake each need at most half the
// edits of the whole, so the recursion is only log D deep.
void Myers::compare(ptrdiff_t alo, ptrdiff_t ahi, ptrdiff_t blo, ptrdiff_t bhi) {
  while (alo < ahi && blo < bhi && a_[alo] == b_[blo]) ++alo, ++blo;
  while (alo < ahi && blo < bhi && a_[ahi - 1] == b_[bhi - 1]) --ahi, --bhi;
  if (alo == ahi || blo == bhi) {
    for (ptrdiff_t i = alo; i < ahi; ++i) deleted_[static_cast<size_t>(i)] = true;
    for (ptrdiff_t j = blo; j < bhi; ++j) inserted_[static_cast<size_t>(j)] = true;
    return;
  }
  Snake s = middle_snake(alo, ahi, blo, bhi);
  compare(alo, alo + s.x0, blo, blo + s.y0);
  compare(alo + s.x1, ahi, blo + s.y1, bhi);
}

// A line that the other side lacks is in no common subsequence, so it is
// an edit whatever the rest does.  Left out before the search, it costs
// nothing there; and a document whose renumbered lines are all new, as
// when every line cites a note, comes down to the lines it kept.
struct Shared {
  std::vector<uint32_t> a, b;
  std::vector<size_t> a_at, b_at;  // their indices in the whole sequences
};

Shared shared_lines(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b, EditScript &script) {
  std::unordered_map<uint32_t, unsigned> seen;  // bit 1: in a, bit 2: in b
  for (uint32_t line : a) seen[line] |= 1;
  for (uint32_t line : b) seen[line] |= 2;
  Shared shared;
  for (size_t i = 0; i < a.size(); ++i) {
    if (seen[a[i]] == 3) {
      shared.a.push_back(a[i]);
      shared.a_at.push_back(i);
    } else {
      script.deleted[i] = true;
    }
  }
  for (size_t j = 0; j < b.size(); ++j) {
    if (seen[b[j]] == 3) {
      shared.b.push_back(b[j]);
      shared.b_at.push_back(j);
    } else {
      script.inserted[j] = true;
    }
  }
  return shared;
}

// Moves each run of edits on one side down past the equal lines after
// it, for as long as the line leaving its top equals the one it takes in
// at its bottom: the script keeps its length and stays a valid one.
void slide_down(const std::vector<uint32_t> &lines, std::vector<bool> &edited) {
  size_t n = lines.size();
  for (size_t start = 0; start < n;) {
    if (!edited[start]) {
      ++start;
      continue;
    }
    size_t end = start;
    while (end < n && edited[end]) ++end;
    while (end < n && lines[start] == lines[end]) {
      edited[start++] = false;
      edited[end++] = true;
      while (end < n && edited[end]) ++end;
    }
    start = end;
  }
}

}  // namespace

EditScript diff_sequences(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b) {
  EditScript script;
  script.deleted.assign(a.size(), false);
  script.inserted.assign(b.size(), false);
  Shared shared = shared_lines(a, b, script);
  std::vector<bool> deleted(shared.a.size()), inserted(shared.b.size());
  Myers(shared.a, shared.b, deleted, inserted)
      .compare(0, static_cast<ptrdiff_t>(shared.a.size()), 0, static_cast<ptrdiff_t>(shared.b.size()));
  for (size_t i = 0; i < deleted.size(); ++i)
    if (deleted[i]) script.deleted[shared.a_at[i]] = true;
  for (size_t j = 0; j < inserted.size(); ++j)
    if (inserted[j]) script.inserted[shared.b_at[j]] = true;
  slide_down(a, script.deleted);
  slide_down(b, script.inserted);
  return script;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    end = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(at, end - at));
    at = end;
  }
  return lines;
}

NumberedLines number_lines(const std::vector<std::string_view> &a, const std::vector<std::string_view> &b) {
  std::unordered_map<std::string_view, uint32_t> numbers;
  numbers.reserve(a.size() + b.size());
  NumberedLines numbered;
  numbered.a.reserve(a.size());
  numbered.b.reserve(b.size());
  auto number = [&](std::string_view line) {
    return numbers.try_emplace(line, static_cast<uint32_t>(numbers.size())).first->second;
  };
  for (std::string_view line : a) numbered.a.push_back(number(line));
  for (std::string_view line : b) numbered.b.push_back(number(line));
  return numbered;
}
