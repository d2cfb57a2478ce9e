// What would change, as `diff -u --label NAME --label NAME` shows it.
#pragma once

#include <string>
#include <string_view>

// The unified diff from `before` to `after` with 3 lines of context, under
// the header lines "--- LABEL" and "+++ LABEL"; empty when the texts are
// the same.  A last line without a newline is marked as diff marks it.
std::string unified_diff(std::string_view before, std::string_view after, std::string_view label);
