#include "markdown/label_starts.h"

#include "markdown/scanner.h"

namespace markdown {

std::vector<size_t> find_label_starts(std::string_view bytes) {
  std::vector<size_t> starts;
  MarkdownScanner scanner(bytes, starts);
  while (scanner.yylex() != 0) {
  }
  return starts;
}

}  // namespace markdown
