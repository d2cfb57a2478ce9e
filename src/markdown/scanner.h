// The flex scanner of the Markdown mode, as a class of its own beside the
// plain-text one: it feeds a document's bytes to the rules and lists the
// offset of every "[^" they find.
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <vector>

// Inside the scanner flex has included this already, with the name given.
#ifndef yyFlexLexer
#define yyFlexLexer mdFlexLexer
#include <FlexLexer.h>
#undef yyFlexLexer
#endif

#include "markdown/label_starts.h"

class MarkdownScanner : public mdFlexLexer {
 public:
  MarkdownScanner(std::string_view bytes, std::vector<size_t> &starts) : bytes_(bytes), starts_(starts) {}
  int yylex() override;

 private:
  friend class mdFlexLexer;  // which refills the buffer
  // Copies the next bytes of the document into `buf`, which lies in the
  // scanner's buffer `whole`.
  int feed(char *buf, int max, const char *whole) {
    buffer_start_ = whole;
    buffer_base_ = fed_ - static_cast<size_t>(buf - whole);
    size_t n = std::min(static_cast<size_t>(max), bytes_.size() - fed_);
    memcpy(buf, bytes_.data() + fed_, n);
    fed_ += n;
    return static_cast<int>(n);
  }
  void found(const char *p) { starts_.push_back(buffer_base_ + static_cast<size_t>(p - buffer_start_)); }
  // The text between labels: nothing is done with it.
  static void pass_over(const char *, size_t) {}

  std::string_view bytes_;
  std::vector<size_t> &starts_;
  size_t fed_ = 0;          // bytes of the document handed to the scanner
  size_t buffer_base_ = 0;  // the offset of the scanner buffer's start
  const char *buffer_start_ = nullptr;
};
