#include "markdown/labels.h"

#include "markdown/line_predicates.h"

namespace markdown {

bool Labels::is_numeric(std::string_view text) { return is_numeric_label(text); }

}  // namespace markdown
