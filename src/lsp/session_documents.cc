// The documents a client has open: their text as it changes, and their
// diagnostics.
#include <string>

#include "lsp/session.h"

namespace lsp {

namespace {

constexpr int severity_warning = 2;

}  // namespace

// A position's line and character are whole numbers from 0; anything else
// is refused before it is converted, as a fraction or a number past 64
// bits could not be.
LinePosition position_in(const json &position) {
  auto number = [&](const char *key) {
    const json &n = position.at(key);
    if (!n.is_number_unsigned() && !(n.is_number_integer() && n.get<int64_t>() >= 0))
      throw RequestError{invalid_params, std::string("a position's ") + key + " is not a whole number from 0"};
    return n.get<uint64_t>();
  };
  return {number("line"), number("character")};
}

void Session::did_open(const json &params) {
  const json &item = params.at("textDocument");
  Document &doc = documents_[item.at("uri").get<std::string>()];
  doc = Document();
  doc.text = item.at("text").get<std::string>();
  doc.markdown =
      reading_ == Reading::by_language ? item.value("languageId", "") == "markdown" : reading_ == Reading::markdown;
}

// Each change replaces a range, or the whole text when it has none.
void Session::did_change(const json &params) {
  Document &doc = open_document(params);
  for (const json &change : params.at("contentChanges")) {
    std::string text = change.at("text").get<std::string>();
    if (!change.contains("range")) {
      doc.text = std::move(text);
      continue;
    }
    const json &r = change.at("range");
    size_t start = lines(doc).offset(position_in(r.at("start")));
    size_t end = lines(doc).offset(position_in(r.at("end")));
    if (end < start) throw RequestError{invalid_params, "a range that ends before it starts"};
    doc.text.replace(start, end - start, text);
    doc.lines.reset();
  }
  doc.lines.reset();
  doc.analysed = false;
  doc.published = false;
}

void Session::did_close(const json &params) {
  std::string uri = params.at("textDocument").at("uri").get<std::string>();
  if (documents_.erase(uri) == 0) return;
  send_({{"jsonrpc", "2.0"},
         {"method", "textDocument/publishDiagnostics"},
         {"params", {{"uri", uri}, {"diagnostics", json::array()}}}});
}

Session::Document &Session::open_document(const json &params) {
  std::string uri = params.at("textDocument").at("uri").get<std::string>();
  auto found = documents_.find(uri);
  if (found == documents_.end()) throw RequestError{invalid_params, "document not open: " + uri};
  return found->second;
}

const LineMap &Session::lines(Document &doc) {
  if (!doc.lines) doc.lines = std::make_unique<LineMap>(doc.text, encoding_);
  return *doc.lines;
}

const Analysis &Session::analysis(Document &doc) {
  if (!doc.analysed) {
    doc.analysis = analyse(doc.text, doc.markdown);
    doc.analysed = true;
  }
  return doc.analysis;
}

json Session::range(const LineMap &lines, size_t start, size_t end) const {
  LinePosition a = lines.position(start), b = lines.position(end);
  return {{"start", {{"line", a.line}, {"character", a.character}}},
          {"end", {{"line", b.line}, {"character", b.character}}}};
}

void Session::publish_changed() {
  for (auto &[uri, doc] : documents_)
    if (!doc.published) publish(uri, doc);
}

// A warning covers the citation or note it is about, and otherwise the
// rest of its line.
void Session::publish(const std::string &uri, Document &doc) {
  const Analysis &a = analysis(doc);
  const LineMap &lines = this->lines(doc);
  auto extent = [&](size_t at) -> size_t {
    if (const NoteIndex::Citation *c = a.index.citation_at(at); c && c->start == at) return c->end;
    if (const NoteIndex::Note *n = a.index.note_at(at); n && n->start == at) return n->end;
    size_t eol = doc.text.find_first_of("\r\n", at);
    return eol == std::string::npos ? doc.text.size() : eol;
  };
  json diagnostics = json::array();
  for (const Warning &w : a.warnings) {
    json d = {{"range", range(lines, w.at, extent(w.at))},
              {"severity", severity_warning},
              {"source", "renumber-notes"},
              {"message", w.message}};
    for (const Warning::Note &note : w.notes)
      d["relatedInformation"].push_back(
          {{"location", {{"uri", uri}, {"range", range(lines, note.at, extent(note.at))}}}, {"message", note.message}});
    diagnostics.push_back(std::move(d));
  }
  send_({{"jsonrpc", "2.0"},
         {"method", "textDocument/publishDiagnostics"},
         {"params", {{"uri", uri}, {"diagnostics", std::move(diagnostics)}}}});
  doc.published = true;
}

}  // namespace lsp
