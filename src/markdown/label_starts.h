// Where each "[^" of a Markdown document stands: the tokens that every
// label starts with, found in one pass for the readers and the plan.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace markdown {

// The offset of every "[^" in `bytes`, in order.  A "[^" inside another
// ("[^[^") is listed too.
std::vector<size_t> find_label_starts(std::string_view bytes);

}  // namespace markdown
