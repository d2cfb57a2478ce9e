// What the CommonMark reader (or, with --reader=pandoc, the pandoc
// reader) finds in each document named, one JSON object a line, for
// tools/shadow_agreement.py and tools/pandoc_agreement.py to hold against
// what the renderer makes of it.  Not installed: the program does not
// need it.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "document.h"
#include "markdown/commonmark_reader.h"
#include "markdown/pandoc_reader.h"

namespace {

nlohmann::json commonmark_findings(const std::string &bytes) {
  using namespace markdown::commonmark;
  Reading r = read(bytes);
  nlohmann::json out;
  out["definitions"] = nlohmann::json::array();
  for (const Definition &d : r.definitions)
    out["definitions"].push_back({{"label", std::string(d.label)},
                                  {"key", label_key(d.label)},
                                  {"at", d.at},
                                  {"start", d.start},
                                  {"end", d.end},
                                  {"counts", d.counts}});
  out["occurrences"] = nlohmann::json::array();
  for (const LabelOccurrence &o : r.occurrences)
    out["occurrences"].push_back(
        {{"at", o.at}, {"end", o.end()}, {"key", std::string(o.key())}, {"seen", seen_name(o.seen)}});
  out["link_definitions"] = r.link_definitions;
  return out;
}

nlohmann::json pandoc_findings(const std::string &bytes) {
  using namespace markdown::pandoc;
  Reading r = read(bytes, Notes::listed);
  nlohmann::json out;
  out["definitions"] = nlohmann::json::array();
  for (const Definition &d : r.definitions)
    out["definitions"].push_back(
        {{"label", std::string(d.label)}, {"at", d.at}, {"start", d.start}, {"end", d.end}, {"counts", d.counts}});
  out["occurrences"] = nlohmann::json::array();
  for (const LabelOccurrence &o : r.occurrences)
    out["occurrences"].push_back({{"at", o.at},
                                  {"end", o.end},
                                  {"label", std::string(bytes.substr(o.at + 2, o.end - o.at - 3))},
                                  {"seen", seen_name(o.seen)}});
  // Each note pandoc makes, in the order of the text: the definition it
  // shows (null for an inline note), and whether it is in the metadata.
  out["notes"] = nlohmann::json::array();
  for (const NoteMark &n : r.notes)
    out["notes"].push_back(
        {{"at", n.at},
         {"definition", n.definition == std::string::npos ? nlohmann::json(nullptr) : nlohmann::json(n.definition)},
         {"metadata", n.metadata}});
  // What the reader is not sure of, from where each doubt begins, and
  // the construct that raises it.
  out["unsure"] = nlohmann::json::array();
  for (const markdown::Region &u : r.unsure) out["unsure"].push_back({u.from, u.to, markdown::text_of(u.what)});
  return out;
}

}  // namespace

int main(int argc, char **argv) {
  bool pandoc = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--reader=pandoc") == 0) {
      pandoc = true;
      continue;
    }
    if (std::strcmp(argv[i], "--reader=commonmark") == 0) continue;
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::cerr << "markdown-shadow: cannot read " << argv[i] << "\n";
      return 2;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    nlohmann::json out = pandoc ? pandoc_findings(bytes) : commonmark_findings(bytes);
    out["file"] = argv[i];
    std::cout << out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  }
  return 0;
}
