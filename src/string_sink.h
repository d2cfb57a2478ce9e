// A document's output gathered in memory, for callers that work on the
// whole of it: a diff, or an editor's edits.
#pragma once

#include <string>

#include "output.h"

class StringSink final : public ByteSink {
 public:
  int take(const char *p, size_t n) override {
    text.append(p, n);
    return 0;
  }

  std::string text;
};
