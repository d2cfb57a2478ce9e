#include "lsp/analysis.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

#include "document.h"
#include "memory_file.h"
#include "string_sink.h"
#include "unique_fd.h"
#include "warnings.h"

namespace lsp {

namespace {

// The program counts lines by "\n" and columns in bytes, from 1.
class ProgramLines {
 public:
  explicit ProgramLines(std::string_view text) : size_(text.size()) {
    starts_.push_back(0);
    for (const char *p = text.data(), *end = p + text.size();;) {
      p = static_cast<const char *>(memchr(p, '\n', static_cast<size_t>(end - p)));
      if (!p) break;
      starts_.push_back(static_cast<size_t>(++p - text.data()));
    }
  }
  size_t offset(Position at) const {
    if (at.line == 0 || at.line > starts_.size()) return size_;
    return std::min(size_, starts_[static_cast<size_t>(at.line - 1)] + static_cast<size_t>(at.column - 1));
  }

 private:
  size_t size_;
  std::vector<size_t> starts_;
};

}  // namespace

Analysis analyse(std::string_view text, bool markdown) {
  Analysis result;
  UniqueFd in(memory_file(text));
  if (in.get() < 0) {
    result.error = errno;
    return result;
  }
  StringSink sink;
  sink.text.reserve(text.size() + text.size() / 8);
  Warnings warnings;
  DocumentJob job;
  job.in_fd = in.get();
  job.to = Destination{-1, false, nullptr, &sink};
  job.warnings = &warnings;
  job.index = &result.index;
  DocumentResult done = (markdown ? renumber_markdown : renumber_text)(job);
  result.error = done.read_error ? done.read_error : done.write_error;
  result.output = std::move(sink.text);
  ProgramLines lines(text);
  for (const Warnings::Entry *entry : warnings.listed()) {
    Warning w{lines.offset(entry->at), entry->message, {}};
    for (const Warnings::Note &note : entry->notes) w.notes.push_back({lines.offset(note.at), note.message});
    result.warnings.push_back(std::move(w));
  }
  return result;
}

}  // namespace lsp
