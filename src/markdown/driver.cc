// renumber_markdown(): one document read whole, scanned, planned, written
// and warned about.
#include "document.h"
#include "input.h"
#include "markdown/markdown_document.h"
#include "markdown/scanner.h"
#include "output.h"

namespace markdown {

MarkdownDocument::MarkdownDocument(std::string_view bytes) : text_(bytes) {
  /* A carriage return alone ends a line for cmark-gfm but not for pandoc,
     so the two may see different blocks anywhere after it. */
  if (text_.has_lone_carriage_return()) open_region(regions_.until_end, Reason::lone_carriage_return);
  /* Room for every "[^" at once: growing the list as it fills would copy
     it over and over. */
  size_t labels_seen = 0;
  for (size_t at = bytes.find("[^"); at != std::string_view::npos; at = bytes.find("[^", at + 2)) ++labels_seen;
  occurrences_.reserve(labels_seen);
}

}  // namespace markdown

DocumentResult renumber_markdown(const DocumentJob &job) {
  Output output(job.to);
  Input input(job.in_fd, job.to.compare, output, job.read_digest);
  DocumentResult result;
  /* Made afresh for each document, and given back after it: a document too
     large for memory leaves the next one its room. */
  markdown::MarkdownDocument document(input.read_whole());
  if (input.error() == 0 && output.error() == 0) {
    {
      MarkdownScanner scanner(document);
      while (scanner.yylex() != 0) {
      }
    }
    document.end_scan();
    document.plan();
    document.write(output);
  }
  result.write_error = output.finish();
  result.read_error = input.error();
  result.changed = job.to.compare && !job.to.compare->same();
  if (job.warnings && result.read_error == 0) document.gather_warnings(*job.warnings);
  if (job.index && result.read_error == 0) document.index(*job.index);
  return result;
}
