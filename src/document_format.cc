#include "document_format.h"

#include <cstddef>

namespace {

bool ends_with_ignoring_case(std::string_view name, std::string_view suffix) {
  if (name.size() < suffix.size()) return false;
  name.remove_prefix(name.size() - suffix.size());
  for (size_t i = 0; i < suffix.size(); ++i) {
    char c = name[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

}  // namespace

bool parse_format(std::string_view word, Format &format) {
  if (word == "text")
    format = Format::text;
  else if (word == "markdown")
    format = Format::markdown;
  else if (word == "auto")
    format = Format::by_name;
  else
    return false;
  return true;
}

bool name_says_markdown(std::string_view name) {
  for (std::string_view suffix : {".md", ".markdown", ".mdown", ".mkd", ".mkdn"})
    if (ends_with_ignoring_case(name, suffix)) return true;
  return false;
}

Renumber renumber_for(Format format, const char *name) {
  bool markdown = format == Format::markdown || (format == Format::by_name && name && name_says_markdown(name));
  return markdown ? renumber_markdown : renumber_text;
}
