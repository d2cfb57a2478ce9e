// What a client asks about a document: its formatting, and where its
// notes and citations are.
#include <string>

#include "lsp/edits.h"
#include "lsp/session.h"

namespace lsp {

namespace {

std::string_view without_line_end(std::string_view s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// A code action of our kind is wanted: no kinds are asked for, or one
// that ours falls under, as "source" or "source.fixAll" do.
bool kind_wanted(const json &params) {
  if (!params.contains("context") || !params["context"].contains("only")) return true;
  std::string ours = fix_all_kind;
  for (const json &kind : params["context"]["only"]) {
    std::string k = kind.get<std::string>();
    if (ours.compare(0, k.size(), k) == 0 && (ours.size() == k.size() || ours[k.size()] == '.')) return true;
  }
  return false;
}

}  // namespace

json Session::edits(Document &doc) {
  const Analysis &a = analysis(doc);
  if (a.error != 0) throw RequestError{request_failed, std::string("cannot renumber: ") + strerror(a.error)};
  const LineMap &lines = this->lines(doc);
  json result = json::array();
  for (const Edit &e : line_edits(doc.text, a.output))
    result.push_back({{"range", range(lines, e.start, e.end)}, {"newText", e.text}});
  return result;
}

json Session::formatting(const json &params) { return edits(open_document(params)); }

json Session::code_action(const json &params) {
  Document &doc = open_document(params);
  json actions = json::array();
  if (!kind_wanted(params)) return actions;
  json changes = edits(doc);
  if (changes.empty()) return actions;
  std::string uri = params["textDocument"]["uri"];
  actions.push_back({{"title", "Renumber notes"}, {"kind", fix_all_kind}, {"edit", {{"changes", {{uri, changes}}}}}});
  return actions;
}

// The citation or note marker under the cursor, if any.
struct Session::Target {
  const NoteIndex::Citation *citation = nullptr;
  const NoteIndex::Note *note = nullptr;
  const std::string *key = nullptr;
};

Session::Target Session::target(Document &doc, const json &params) {
  const Analysis &a = analysis(doc);
  const LineMap &lines = this->lines(doc);
  size_t at = lines.offset(position_in(params.at("position")));
  Target t;
  t.citation = a.index.citation_at(at);
  if (!t.citation) t.note = a.index.note_at(at);
  t.key = t.citation ? &t.citation->key : t.note ? &t.note->key : nullptr;
  return t;
}

json Session::hover(const json &params) {
  Document &doc = open_document(params);
  Target t = target(doc, params);
  if (!t.key) return nullptr;
  const Analysis &a = analysis(doc);
  std::string text;
  size_t start = t.citation ? t.citation->start : t.note->start, end = t.citation ? t.citation->end : t.note->end;
  if (t.citation) {
    for (const NoteIndex::Note &n : a.index.notes)
      if (n.key == *t.key)
        text +=
            std::string(text.empty() ? "" : "\n\n") +
            std::string(without_line_end(std::string_view(doc.text).substr(n.text_start, n.text_end - n.text_start)));
    if (text.empty()) text = "No note for " + doc.text.substr(start, end - start);
    if (!t.citation->left_alone.empty()) text += "\n\nLeft alone: " + t.citation->left_alone;
  } else {
    size_t cited = 0;
    for (const NoteIndex::Citation &c : a.index.citations) cited += c.key == *t.key;
    text = cited == 0 ? "Not cited" : "Cited " + std::to_string(cited) + (cited == 1 ? " time" : " times");
  }
  const LineMap &lines = this->lines(doc);
  return {{"contents", {{"kind", "plaintext"}, {"value", text}}}, {"range", range(lines, start, end)}};
}

// The notes of what the cursor is on, and with `citations` every citation
// of them, in the order of the text.
json Session::locations(const json &params, bool notes, bool citations) {
  Document &doc = open_document(params);
  Target t = target(doc, params);
  json out = json::array();
  if (!t.key) return out;
  const LineMap &lines = this->lines(doc);
  const NoteIndex &index = analysis(doc).index;
  std::string uri = params["textDocument"]["uri"];
  if (notes)
    for (const NoteIndex::Note &n : index.notes)
      if (n.key == *t.key) out.push_back({{"uri", uri}, {"range", range(lines, n.start, n.end)}});
  if (citations)
    for (const NoteIndex::Citation &c : index.citations)
      if (c.key == *t.key) out.push_back({{"uri", uri}, {"range", range(lines, c.start, c.end)}});
  return out;
}

json Session::definition(const json &params) { return locations(params, true, false); }

json Session::references(const json &params) {
  bool declarations = params.contains("context") && params["context"].value("includeDeclaration", false);
  return locations(params, declarations, true);
}

}  // namespace lsp
