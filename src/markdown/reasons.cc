/*
 * Expands reasons.def into a constant table in the same order as the enum, so a reason's value is
 * its index.
 */
#include "markdown/reasons.h"

#include <cstddef>

namespace markdown {

namespace {

constexpr Reach occurrence = Reach::occurrence, construct = Reach::construct, group = Reach::group,
                document = Reach::document;

constexpr ReasonInfo table[] = {
#define REASON(name, reach, warning, text) {Reason::name, text, reach, warning},
#include "markdown/reasons.def"
#undef REASON
};

static_assert(sizeof table / sizeof table[0] == static_cast<size_t>(Reason::count_), "a reason without its entry");

}  // namespace

// `why` must be a listed reason; count_ would index one past the end.
const ReasonInfo &info(Reason why) { return table[static_cast<size_t>(why)]; }

}  // namespace markdown
