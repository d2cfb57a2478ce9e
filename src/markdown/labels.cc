#include "markdown/labels.h"

#include <algorithm>

#include "markdown/line_predicates.h"

namespace markdown {

namespace {

// The value of a label written as a number of up to 9 digits, without a
// leading zero: the labels that one number stands for.
bool plain_number(std::string_view text, uint64_t *value) {
  if (text.empty() || text.size() > 9 || (text[0] == '0' && text.size() > 1)) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  *value = v;
  return true;
}

}  // namespace

const char *name_of(Renderer r) {
  switch (r) {
    case Renderer::cmark_gfm: return "cmark-gfm";
    case Renderer::pandoc: return "pandoc";
    case Renderer::either: break;
  }
  return "a renderer";
}

Label &Labels::operator[](std::string_view text) {
  uint64_t number;
  if (plain_number(text, &number)) {
    if (number < by_number_.size() && by_number_[number]) return *by_number_[number];
    // Found by text while the array was too small for it.
    if (!by_text_.empty()) {
      auto it = by_text_.find(text);
      if (it != by_text_.end()) return *it->second;
    }
    if (fits_array(number)) {
      by_number_[number] = &add(text);
      return *by_number_[number];
    }
  }
  auto [it, fresh] = by_text_.try_emplace(text, nullptr);
  if (fresh) it->second = &add(text);
  return *it->second;
}

Label &Labels::add(std::string_view text) {
  Label &l = all_.emplace_back();
  l.text = text;
  l.numeric = is_numeric_label(text);
  return l;
}

bool Labels::fits_array(uint64_t number) {
  if (number < by_number_.size()) return true;
  uint64_t most = std::max<uint64_t>(4096, 8 * (all_.size() + 1));
  if (number >= most) return false;
  by_number_.resize(
      static_cast<size_t>(std::min<uint64_t>(most, std::max<uint64_t>(number + 1, 2 * by_number_.size()))));
  return true;
}

}  // namespace markdown
