#include "lsp/positions.h"

#include <algorithm>
#include <cstring>

namespace lsp {

namespace {

// The length of the UTF-8 sequence that `lead` begins, or 1 for a byte
// that begins none, which counts as one character, as a decoder that puts
// U+FFFD in its place counts it.
size_t sequence_length(std::string_view text, size_t at) {
  unsigned char lead = static_cast<unsigned char>(text[at]);
  size_t n = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 1;
  if (at + n > text.size()) return 1;
  for (size_t i = 1; i < n; ++i)
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 1;
  return n;
}

}  // namespace

// Line ends are found with memchr, a text being read anew after every
// change; a text with no "\r" at all, the usual one, is searched for
// "\n" alone.
LineMap::LineMap(std::string_view text, Encoding encoding) : text_(text), encoding_(encoding) {
  starts_.push_back(0);
  const char *begin = text.data(), *end = begin + text.size();
  bool has_cr = memchr(begin, '\r', text.size()) != nullptr;
  for (const char *p = begin; p < end;) {
    const char *nl = static_cast<const char *>(memchr(p, '\n', static_cast<size_t>(end - p)));
    const char *line_end = nl ? nl : end;
    for (const char *cr = p; has_cr && cr < line_end; ++cr)
      if (*cr == '\r' && cr + 1 != nl) starts_.push_back(static_cast<size_t>(cr + 1 - begin));
    if (!nl) break;
    starts_.push_back(static_cast<size_t>(nl + 1 - begin));
    p = nl + 1;
  }
}

size_t LineMap::line_end(size_t line) const {
  size_t end = line + 1 < starts_.size() ? starts_[line + 1] : text_.size();
  size_t start = starts_[line];
  if (end > start && text_[end - 1] == '\n') --end;
  if (end > start && text_[end - 1] == '\r') --end;
  return end;
}

uint64_t LineMap::units(size_t from, size_t to) const {
  if (encoding_ == Encoding::utf8) return to - from;
  uint64_t n = 0;
  for (size_t at = from; at < to;) {
    size_t len = sequence_length(text_, at);
    n += len == 4 ? 2 : 1;  // past U+FFFF, a surrogate pair
    at += len;
  }
  return n;
}

LinePosition LineMap::position(size_t offset) const {
  offset = std::min(offset, text_.size());
  size_t line = static_cast<size_t>(std::upper_bound(starts_.begin(), starts_.end(), offset) - starts_.begin()) - 1;
  return {line, units(starts_[line], std::min(offset, std::max(line_end(line), starts_[line])))};
}

size_t LineMap::offset(LinePosition at) const {
  if (at.line >= starts_.size()) return text_.size();
  size_t line = static_cast<size_t>(at.line);
  size_t p = starts_[line], end = line_end(line);
  for (uint64_t n = 0; p < end && n < at.character;) {
    size_t len = sequence_length(text_, p);
    n += encoding_ == Encoding::utf8 ? len : len == 4 ? 2 : 1;
    p += len;
  }
  return p;
}

}  // namespace lsp
