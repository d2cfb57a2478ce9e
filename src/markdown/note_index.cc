// The document's labels for an editor: every reference and definition,
// and why a label keeps its digits.
#include <algorithm>
#include <cctype>
#include <string>

#include "markdown/markdown_document.h"
#include "note_index.h"

namespace markdown {

namespace {

// Both renderers match labels without regard to case.
std::string key_of(std::string_view label) {
  std::string key(label);
  for (char &c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

}  // namespace

std::string MarkdownDocument::why_left_alone(const Label &l) const {
  if (!l.numeric) return "a named label, which is never renumbered";
  if (l.pinned != Reason::none) return why_pinned(l);
  if (l.definitions == 0) return "it has no definition";
  if (!l.renumbered()) return "one of its definitions stands where definitions are not renumbered";
  return "";
}

void MarkdownDocument::index(NoteIndex &out) {
  text_.index_lines();
  for (const Block &b : blocks_) {
    // The block's own definition is the first "[^" of its first line,
    // after any indentation.
    size_t marker = text_.substr(b.start, b.end - b.start).find("[^");
    size_t at = marker == std::string_view::npos ? b.start : b.start + marker;
    out.notes.push_back({at, at + b.entry->text.size() + 3, b.start, b.end, key_of(b.entry->text)});
  }
  for (const Occurrence &o : occurrences_) {
    if (o.role == Role::definition) {
      bool in_block =
          std::any_of(out.notes.begin(), out.notes.end(), [&](const NoteIndex::Note &n) { return n.start == o.at; });
      if (in_block) continue;
      // A definition in a container: its line is all there is of it here.
      size_t eol = text_.substr(o.at).find('\n');
      size_t line_end = eol == std::string_view::npos ? text_.size() : o.at + eol + 1;
      out.notes.push_back({o.at, o.at + o.len, o.at, line_end, key_of(o.label->text)});
      continue;
    }
    if (o.role != Role::live && o.role != Role::pinned) continue;
    std::string why = o.role == Role::pinned || !o.label->renumbered() ? why_left_alone(*o.label) : "";
    if (why.empty() && !o.label->renumbered()) why = "it is not renumbered";
    out.citations.push_back({o.at, o.at + o.len, key_of(o.label->text), why});
  }
  std::sort(out.notes.begin(), out.notes.end(),
            [](const NoteIndex::Note &a, const NoteIndex::Note &b) { return a.start < b.start; });
}

}  // namespace markdown
