// Fenced code: where one opens, what its opening makes uncertain, and
// where it closes.
#include "markdown/inline_resolution.h"
#include "markdown/markdown_document.h"

namespace markdown {

/* The fence opening at `start` (its marks `len` bytes from there) has a
   closing line with the same indent, which closes it in a list item for
   both renderers. */
bool MarkdownDocument::closes_at_its_indent(size_t start, size_t len) const {
  size_t indent = 0;
  while (text_[start + indent] == ' ') ++indent;
  char mark = text_[start + len - 1];
  for (size_t at = text_.line_end(start); at < text_.size(); at = text_.line_end(at)) {
    size_t closing = closing_fence_indent(text_.line_at(at), mark, len - indent);
    if (closing != std::string_view::npos) return closing == indent;
  }
  return false;
}

/* A run of at most `longest` backticks from `from` up to the next blank
   line: what an open run of the paragraph before a fence may pair with
   for pandoc, which reads the paragraph's code span on over the fence's
   line.  A run pairs only with one of its own length, or, tried again
   from its second backtick, a shorter one. */
bool MarkdownDocument::pairs_past(size_t from, size_t longest) const {
  if (longest == 0) return false;  // no run is open: nothing to pair
  for (size_t at = from; at < text_.size();) {
    size_t end = text_.line_end(at);
    std::string_view line = trim_eol(text_.substr(at, end - at));
    if (at > from && line.find_first_not_of(" \t") == std::string_view::npos) return false;
    for (size_t k = 0; k < line.size();) {
      if (line[k] != '`') {
        ++k;
        continue;
      }
      size_t run = line.find_first_not_of('`', k);
      run = (run == std::string_view::npos ? line.size() : run) - k;
      if (run <= longest) return true;
      k += run;
    }
    at = end;
  }
  return false;
}

/* What a fence line makes uncertain, fence or not. */
void MarkdownDocument::note_fence_regions(size_t start, size_t len) {
  Region &until_end = regions_.until_end;
  /* Indented while a list item may be open, it may open in the item, and a
     closing fence less indented than the item's content then does not
     close it for cmark-gfm, which reads code to the end. */
  if (text_[start] == ' ' && containers_.list_item_open && !until_end.is_open() && !closes_at_its_indent(start, len))
    until_end.open(Reason::fence_in_list_item, start);
}

/* The longest backtick run of the paragraph that pairs with none.  The
   paragraph's reading lends its room: it is read again when it closes. */
size_t MarkdownDocument::open_code_run() {
  pair_code_spans(text_, para_.marks, reading_.spans);
  return reading_.spans.open_run;
}

bool MarkdownDocument::opens_fence(size_t start, size_t len) {
  std::string_view line = text_.line_at(start);
  char mark = text_[start + len - 1];
  note_fence_regions(start, len);
  if (!is_fence_opening(line)) return false;
  Region &until_end = regions_.until_end;
  bool lazy = block_.open && !block_.blank && (prev_ == Prev::definition || prev_ == Prev::lazy);
  /* pandoc lets a backtick fence interrupt a paragraph, but not a tilde
     one, which it reads as the paragraph's text; and a backtick fence
     right after a paragraph with backticks may close a code span of it. */
  if (para_.open && !until_end.is_open() && (mark == '~' || para_.pinned_tick || pairs_past(start, open_code_run())))
    until_end.open(Reason::fence_after_paragraph, start);
  /* Code for one renderer, text for the other: nothing after it is
     certain.  Right after a definition with no text on its line, pandoc
     reads the fence line into the note as text. */
  if (regions_.raw.is_open() || regions_.until_blank.is_open() || regions_.yaml || lazy || until_end.is_open() ||
      block_.empty) {
    until_end.open(Reason::fence_read_apart, start);
    if (lazy) blocks_.back().lazy = blocks_.back().has_fence = blocks_.back().uncertain = true;
  }
  begin_line(LineKind::text, start);
  close_paragraph();
  prev_ = Prev::other;
  if (block_.open) end_block_group();
  size_t indent = 0;
  while (text_[start + indent] == ' ') ++indent;
  fence_ = {mark, len - indent, occurrences_.size(),
            line.substr(len).find("[^") != std::string_view::npos ? text_.line_end(start) : 0};
  para_.open = false;
  return true;
}

bool MarkdownDocument::closes_fence(size_t start, size_t len) {
  std::string_view t = trim_eol(text_.substr(start, len));
  if (closing_fence_indent(t, fence_.mark, fence_.length) == std::string_view::npos) return false;
  for (size_t i = fence_.first; i < occurrences_.size(); ++i)
    if (occurrences_[i].role == Role::in_fence) occurrences_[i].role = Role::dead;
  fence_.mark = 0;
  prev_ = Prev::other;
  return true;
}

}  // namespace markdown
