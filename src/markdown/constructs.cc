#include "markdown/constructs.h"

namespace markdown {

namespace {

constexpr const char *texts[] = {
#define CONSTRUCT(name, text) text,
#include "markdown/constructs.def"
#undef CONSTRUCT
};

static_assert(sizeof texts / sizeof texts[0] == static_cast<size_t>(Construct::count_), "a construct without its text");

}  // namespace

const char *text_of(Construct c) { return texts[static_cast<size_t>(c)]; }

}  // namespace markdown
