// The renumbered document: every label with a new number rewritten, and
// each group of definitions that sorts written in the order of its new
// numbers.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

#include "markdown/markdown_document.h"
#include "output.h"

namespace markdown {

void MarkdownDocument::write_range(Output &out, const Edits &edits, size_t from, size_t to) const {
  auto it =
      std::lower_bound(edits.begin(), edits.end(), from, [](const Occurrence *o, size_t pos) { return o->at < pos; });
  auto pad = std::lower_bound(pads_.begin(), pads_.end(), from, [](const Pad &p, size_t pos) { return p.at < pos; });
  static const std::string blanks(64, ' ');
  for (;;) {
    size_t label = it != edits.end() && (*it)->at < to ? (*it)->at : SIZE_MAX;
    size_t blank = pad != pads_.end() && pad->at < to ? pad->at : SIZE_MAX;
    if (label == SIZE_MAX && blank == SIZE_MAX) break;
    if (label <= blank) {
      const Occurrence &o = **it++;
      out.write(text_.data() + from, o.at + 2 - from);
      const std::string &fresh = o.label->fresh;
      out.write(fresh.data(), fresh.size());
      from = o.at + o.len - 1;
    } else {
      out.write(text_.data() + from, pad->at - from);
      for (size_t n = pad->blanks; n > 0; n -= std::min(n, blanks.size()))
        out.write(blanks.data(), std::min(n, blanks.size()));
      from = pad->at;
      ++pad;
    }
  }
  out.write(text_.data() + from, to - from);
}

/* Blocks sort by new number, and a numeric label that keeps its digits by
   its own number; named labels come last. */
long MarkdownDocument::sort_key(const Block &b) const {
  if (!b.entry->numeric) return LONG_MAX;
  const Label &l = *b.entry;
  if (!l.fresh.empty()) return std::stol(l.fresh);
  std::string_view digits = l.text;
  return !digits.empty() && digits.size() <= 18 ? std::stol(std::string(digits)) : LONG_MAX - 1;
}

bool MarkdownDocument::in_sorted_order(const Group &g) const {
  for (size_t i = g.first; i < g.last; ++i)
    if (sort_key(blocks_[i + 1]) < sort_key(blocks_[i])) return false;
  return true;
}

void MarkdownDocument::write_group(Output &out, const Edits &edits, const Group &g) const {
  std::vector<std::pair<long, size_t>> keyed;  // each block's key, found once
  for (size_t i = g.first; i <= g.last; ++i) keyed.emplace_back(sort_key(blocks_[i]), i);
  std::stable_sort(keyed.begin(), keyed.end(), [](const std::pair<long, size_t> &a, const std::pair<long, size_t> &b) {
    return a.first < b.first;
  });
  std::vector<size_t> order;
  for (const auto &k : keyed) order.push_back(k.second);
  bool final_newline = text_.size() > 0 && text_[text_.size() - 1] == '\n';
  std::string_view newline = text_.newline_of(blocks_[g.first].start);
  for (size_t slot = 0; slot < order.size(); ++slot) {
    const Block &b = blocks_[order[slot]];
    size_t here = g.first + slot;
    /* Each block is written without its line end, which goes with the
       slot: none at the very end of an input that ended without one. */
    size_t end = b.end;
    if (end > b.start && text_[end - 1] == '\n') end -= end - 1 > b.start && text_[end - 2] == '\r' ? 2 : 1;
    write_range(out, edits, b.start, end);
    if (blocks_[here].end != text_.size() || final_newline) {
      if (end < b.end)
        write_range(out, edits, end, b.end);
      else
        out.write(newline.data(), newline.size());
    }
    if (slot + 1 < order.size()) write_range(out, edits, blocks_[here].end, blocks_[here + 1].start);
  }
}

void MarkdownDocument::write(Output &out) const {
  Edits edits;
  edits.reserve(occurrences_.size());
  for (const Occurrence &o : occurrences_)
    if ((o.role == Role::live || o.role == Role::definition) && !o.label->fresh.empty()) edits.push_back(&o);
  size_t from = 0;
  for (const Group &g : groups_) {
    if (g.last == g.first || unsorted_because(g) != Reason::none) continue;
    write_range(out, edits, from, blocks_[g.first].start);
    write_group(out, edits, g);
    from = blocks_[g.last].end;
  }
  write_range(out, edits, from, text_.size());
}

}  // namespace markdown
