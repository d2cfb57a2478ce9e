/*
 * Matches tag names against lower-case tables, folding only the input's ASCII letters: one test
 * takes a whole name, the other searches a line for openers and may say yes too often.
 */
#include "markdown/line_predicates.h"

namespace markdown {

namespace {

// The names of the tags that start an HTML block of kind 6, as cmark-gfm
// 0.29.0.gfm.6 has them: without "source", which it reads as kind 7.
constexpr char block_tags[][11] = {
    "address",  "article",    "aside",  "base",    "basefont", "blockquote", "body",     "caption",  "center",
    "col",      "colgroup",   "dd",     "details", "dialog",   "dir",        "div",      "dl",       "dt",
    "fieldset", "figcaption", "figure", "footer",  "form",     "frame",      "frameset", "h1",       "h2",
    "h3",       "h4",         "h5",     "h6",      "head",     "header",     "hr",       "html",     "iframe",
    "legend",   "li",         "link",   "main",    "menu",     "menuitem",   "nav",      "noframes", "ol",
    "optgroup", "option",     "p",      "param",   "section",  "summary",    "table",    "tbody",    "td",
    "tfoot",    "th",         "thead",  "title",   "tr",       "track",      "ul"};

// Only the input passes through here, so a table entry with a capital letter would match nothing.
char folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool is_block_tag_name(std::string_view name) {
  for (std::string_view tag : block_tags) {
    // Equal sizes keep the index below within both strings and rule out prefixes: "tab" does not
    // match "table". An empty name matches no entry.
    if (name.size() != tag.size()) continue;
    size_t i = 0;
    while (i < name.size() && folded(name[i]) == tag[i]) ++i;
    if (i == name.size()) return true;
  }
  return false;
}

bool may_open_html_run(std::string_view text) {
  static constexpr std::string_view verbatim[] = {"pre", "script", "style", "textarea"};
  // Resuming one byte past each "<" lets "<<pre" match at its second one.
  for (size_t lt = text.find('<'); lt != std::string_view::npos; lt = text.find('<', lt + 1)) {
    std::string_view rest = text.substr(lt + 1);
    if (!rest.empty() && (rest[0] == '!' || rest[0] == '?')) return true;
    for (std::string_view tag : verbatim) {
      size_t i = 0;
      while (i < tag.size() && i < rest.size() && folded(rest[i]) == tag[i]) ++i;
      // Nothing checks the byte after the name, so "<preface" counts as well, while "</pre" and a
      // cut-off "<scr" do not.
      if (i == tag.size()) return true;
    }
  }
  return false;
}

}  // namespace markdown
