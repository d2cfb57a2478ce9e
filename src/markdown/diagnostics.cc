// The warnings about a document, once it is planned: references without a
// definition, definitions without a reference or given twice, labels left
// alone and groups that keep their order.
#include <string>
#include <unordered_set>

#include "markdown/markdown_document.h"
#include "warnings.h"

namespace markdown {

void MarkdownDocument::warn_about_references(Warnings &warnings) const {
  std::unordered_set<const Label *> warned;
  for (const Occurrence &o : occurrences_) {
    /* Where a reader is unsure, the label may as well be a definition. */
    if ((o.role != Role::live && o.role != Role::pinned && !o.unresolved) || o.uncertain) continue;
    const Label &l = *o.label;
    if (l.definitions == 0 && warned.insert(&l).second)
      warnings.warn(
          undefined_reference, text_.position(o.at),
          "reference [^" + shown(text_.substr(o.at + 2, o.len - 3)) + "] has no definition; it shows as text");
  }
}

void MarkdownDocument::warn_about_label(Warnings &warnings, std::string_view text, const Label &l) const {
  if (l.definitions > 0 && l.first_reference == SIZE_MAX && !l.referenced_across_return)
    warnings.warn(unreferenced, text_.position(l.first_definition),
                  "footnote [^" + shown(text) + "] is defined but never referenced; it is not shown");
  if (l.definitions > 1) {
    warnings.warn(
        defined_again, text_.position(l.second_definition),
        "footnote [^" + shown(text) + "] is defined again; pandoc shows the last definition, GitHub the first");
    warnings.note(text_.position(l.first_definition), "first defined here");
  }
  /* A label without a definition is renumbered nowhere anyway. */
  if (l.pinned != Reason::none && l.numeric && l.definitions > 0) {
    warnings.warn(info(l.pinned).warning, text_.position(l.pinned_at),
                  "label [^" + shown(text) + "] is left alone everywhere: " + why_pinned(l));
  }
}

/* The reason, said of the renderer that gives it, after the construct
   that raised it where a reader names one: "a code span on line 3 holds
   it, and pandoc shows it as code, ...". */
std::string MarkdownDocument::why_pinned(const Label &l) const {
  std::string why = text_of(l.pinned);
  static constexpr std::string_view either = "a renderer";
  if (size_t at = why.find(either); l.pinned_by != Renderer::either && at != std::string::npos)
    why.replace(at, either.size(), name_of(l.pinned_by));
  if (!l.cause) return why;
  std::string what = text_of(l.cause.what);
  if (l.cause.at != SIZE_MAX) what += " on line " + std::to_string(text_.position(l.cause.at).line);
  return what + " holds it, and " + why;
}

/* The reason, and where it stands: the construct a reader doubts, the
   line after the group, or the definition that gives it. */
std::string MarkdownDocument::why_unsorted(const Group &g) const {
  size_t i;
  Reason why = unsorted_because(g, &i);
  const Block &b = blocks_[i];
  auto line_of = [&](size_t at) { return "line " + std::to_string(text_.position(at).line); };
  std::string where;
  if (why == Reason::before_text)
    where = line_of(b.end);
  else if (why == Reason::line_read_apart && b.doubt)
    where = std::string(text_of(b.doubt.what)) + ", " + line_of(b.doubt.at);
  else
    where = "[^" + shown(b.entry->text) + "], " + line_of(b.start);
  return std::string(text_of(why)) + " (" + where + ")";
}

void MarkdownDocument::gather_warnings(Warnings &warnings) {
  text_.index_lines();
  warn_about_references(warnings);
  for (const Label &l : labels_) warn_about_label(warnings, l.text, l);
  for (const Group &g : groups_) {
    /* Order kept is order found: worth a word only where sorting would
       have moved something. */
    if (g.last == g.first || in_sorted_order(g)) continue;
    Reason why = unsorted_because(g);
    if (why != Reason::none)
      warnings.warn(info(why).warning, text_.position(blocks_[g.first].start),
                    "these definitions keep their order: " + why_unsorted(g));
  }
}

}  // namespace markdown
