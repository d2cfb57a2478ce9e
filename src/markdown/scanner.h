// The flex scanner of the Markdown mode, as a class of its own beside the
// plain-text one: it feeds the document's text to the rules and hands
// what they find, by offset, to the document.
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>

// Inside the scanner flex has included this already, with the name given.
#ifndef yyFlexLexer
#define yyFlexLexer mdFlexLexer
#include <FlexLexer.h>
#undef yyFlexLexer
#endif

#include "markdown/markdown_document.h"

class MarkdownScanner : public mdFlexLexer {
 public:
  explicit MarkdownScanner(markdown::MarkdownDocument &document)
      : document_(document), fed_(document.text().scan_start()) {}
  int yylex() override;

 private:
  friend class mdFlexLexer;  // which refills the buffer
  // Copies the next bytes of the text into `buf`, which lies in the
  // scanner's buffer `whole`.
  int feed(char *buf, int max, const char *whole) {
    const markdown::Text &text = document_.text();
    buffer_start_ = whole;
    buffer_base_ = fed_ - static_cast<size_t>(buf - whole);
    size_t n = std::min(static_cast<size_t>(max), text.size() - fed_);
    memcpy(buf, text.data() + fed_, n);
    fed_ += n;
    return static_cast<int>(n);
  }
  // The offset in the text of a byte of the scanner's buffer.
  size_t at(const char *p) const { return buffer_base_ + static_cast<size_t>(p - buffer_start_); }
  size_t length() const { return static_cast<size_t>(yyleng); }
  // Text needs nothing done with it: the scan only classes lines and
  // finds labels, and the output is written from the text afterwards.
  static void pass_over(const char *, size_t) {}

  markdown::MarkdownDocument &document_;
  size_t fed_;              // bytes of the text handed to the scanner
  size_t buffer_base_ = 0;  // the offset of the scanner buffer's start
  const char *buffer_start_ = nullptr;
};
