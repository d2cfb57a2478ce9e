// renumber_markdown(): one document read whole, planned, written and
// warned about.
#include "document.h"
#include "input.h"
#include "markdown/markdown_document.h"
#include "output.h"

namespace markdown {

MarkdownDocument::MarkdownDocument(std::string_view bytes) : text_(bytes), label_starts_(find_label_starts(bytes)) {
  /* Room for every label at once: growing the list as it fills would
     copy it over and over. */
  occurrences_.reserve(label_starts_.size());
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
