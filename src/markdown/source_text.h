// Text taken out of a document, and where each of its bytes came from.
//
// Most such text is the document's own bytes, a line or lines one after
// another, and is held as a view of them.  Only text that differs, such
// as a line whose tabs are cut into blanks or lines joined from inside
// their containers, is copied: into a buffer of its own, which copies of
// the text share, so that a view of it stays good when the text moves.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "markdown/source_offsets.h"

namespace markdown {

struct SourceText {
  std::string_view text;
  SourceOffsets at;

  // `more`, a view of the bytes `from` holds (or of the document, with
  // `from` null), added at the end of the text: the view grows when it
  // follows the text in the same bytes.  Offsets are the caller's.
  void extend(std::string_view more, const SourceText *from) {
    if (more.empty()) return;
    const std::shared_ptr<std::string> *more_own = from ? &from->own_ : &no_buffer();
    if (text.empty()) {
      text = more;
      own_ = *more_own;
    } else if (own_ == *more_own && text.data() + text.size() == more.data()) {
      text = std::string_view(text.data(), text.size() + more.size());
    } else {
      copy_in(more);
    }
  }
  // `more`, which may be any bytes, copied in at the end.
  void copy_in(std::string_view more) {
    if (own_ && own_.use_count() == 1 && text.data() + text.size() == own_->data() + own_->size()) {
      size_t from = static_cast<size_t>(text.data() - own_->data());
      own_->append(more);
      text = std::string_view(own_->data() + from, text.size() + more.size());
      return;
    }
    // Sized once: a copy that grew by doubling would hold three times
    // the text at its peak.
    auto copy = std::make_shared<std::string>();
    copy->reserve(text.size() + more.size());
    copy->append(text).append(more);
    own_ = std::move(copy);
    text = *own_;
  }
  // Whether the two view the same bytes: both the document's, or one
  // buffer.
  bool shares_bytes_with(const SourceText &other) const { return own_ == other.own_; }

 private:
  static const std::shared_ptr<std::string> &no_buffer() {
    static const std::shared_ptr<std::string> none;
    return none;
  }
  std::shared_ptr<std::string> own_;  // the buffer `text` views, if not the document
};

}  // namespace markdown
